#include "business/conversation_service.h"

#include "business_fixture.h"
#include "core/network_exception.h"
#include "network/http_exchange.h"
#include "network/targets.h"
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

// A whole conversation list past the ordinary cap is taken, up to the list's own cap: the list
// operations page nothing, so a large account's list outgrows every other answer. Every other
// target keeps the ordinary cap. The server gives every request the same answer.
TEST_F(LargeAnswerTest, OnlyListTargetsTakeAnswersPastTheOrdinaryCap) {
    constexpr qsizetype size = kMaxAnswerBytes + 2 * 1024 * 1024;
    static_assert(size < kMaxListAnswerBytes);
    int rows = 0;
    const QByteArray body = conversationList(size, &rows);
    ThreadedAnswerServer server(body);
    ASSERT_TRUE(server.start());
    HttpTimeouts timeouts = relaxed();
    timeouts.receiveGet = std::chrono::seconds(20);
    const auto provider = client(timeouts, server.baseUrl());
    ConversationService service(provider);

    const QList<ContactsModelPtr> entries = runTask(
        service.getConversations(QStringLiteral("p1"), QStringLiteral("u1")), std::chrono::seconds(60));
    ASSERT_EQ(entries.size(), rows);
    EXPECT_EQ(*entries.last()->recipient, QStringLiteral("support-group-p1-%1").arg(rows - 1));

    struct Case {
        const char* name;
        ApiTarget target;
        bool taken;
    };
    const QList<Case> cases = {
        {"archived list", ArchivedConversationListTarget(QStringLiteral("u1"), QStringLiteral("p1")), true},
        {"favourites list", FavoriteConversationListTarget(QStringLiteral("u1"), QStringLiteral("p1")), true},
        {"history page", ChatGetMessagesTarget(QStringLiteral("u1"), QStringLiteral("c1")), false},
        {"project list", ProjectListTarget(), false},
        {"request detail", ConversationDetailTarget(QStringLiteral("p1"), QStringLiteral("r1")), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            const ApiResponse response = runTask(provider->request(c.target), std::chrono::seconds(60));
            EXPECT_TRUE(c.taken) << "taken past the ordinary cap";
            EXPECT_EQ(response.bodyBytes(), body.size());
            EXPECT_EQ(response.object().value(QStringLiteral("result")).toArray().size(), rows);
        } catch (const NetworkException& e) {
            EXPECT_FALSE(c.taken) << e.toString().toStdString();
            EXPECT_TRUE(e.isAnswerTooLarge()) << e.toString().toStdString();
        }
    }
}
