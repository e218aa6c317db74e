#include "business/conversation_service.h"

#include "business_fixture.h"
#include "network/http_exchange.h"
#include "support/large_conversation_list.h"
#include "support/sanitizer.h"
#include "support/stall_probe.h"
#include "support/threaded_answer_server.h"

using namespace korva;
using namespace korva::test;

namespace {

QByteArray conversationList(qsizetype size, int* rows) {
    return largeConversationList(size, QStringLiteral("p1"), rows);
}

} // namespace

class LargeAnswerTest : public BusinessFixture {};

// The largest answer the client takes, a conversation list just under the cap, is decoded and
// turned into rows off the UI thread: the event loop never stays away long. The answer comes
// from a server on its own thread so that only the client's work counts.
TEST_F(LargeAnswerTest, LargestAllowedListLeavesTheUiThreadFree) {
    int rows = 0;
    ThreadedAnswerServer server(conversationList(kMaxAnswerBytes, &rows));
    ASSERT_TRUE(server.start());
    HttpTimeouts timeouts = relaxed();
    timeouts.receiveGet = std::chrono::seconds(20);
    ConversationService service(client(timeouts, server.baseUrl()));

    const qint64 peakBefore = peakResidentKiB();
    std::optional<QList<ContactsModelPtr>> entries;
    qint64 stall = 0;
    {
        UiStallProbe probe;
        entries = runTask(service.getConversations(QStringLiteral("p1"), QStringLiteral("u1")),
                          std::chrono::seconds(60));
        stall = probe.longestMs();
    }
    ASSERT_EQ(entries->size(), rows);
    EXPECT_EQ(*entries->last()->recipient, QStringLiteral("support-group-p1-%1").arg(rows - 1));
    EXPECT_EQ(*entries->last()->timestamp, 1700000000000 + rows - 1);
    std::printf("largest allowed answer: %lld bytes, %d rows; longest UI-thread stall %lld ms; "
                "peak resident %lld MiB (%lld MiB before)\n",
                static_cast<long long>(kMaxAnswerBytes), rows, static_cast<long long>(stall),
                static_cast<long long>(peakResidentKiB() / 1024), static_cast<long long>(peakBefore / 1024));
    RecordProperty("ui_stall_ms", static_cast<int>(stall));
    // About 50 ms is the goal; the bound leaves room for a busy machine, and sits far below
    // the seconds that a decode or a model build on the UI thread takes.
    EXPECT_LT(stall, 150 * kSanitizerSlowdown);
}
