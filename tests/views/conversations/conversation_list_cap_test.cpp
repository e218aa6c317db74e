// The agent's list through the real client: the list pane over the real store, whose list comes
// from the real conversation service and HTTP client over TLS, from a server on its own thread.
#include "list_pane_fixture.h"

#include "business/conversation_service.h"
#include "kit/test_ca.h"
#include "network/api_provider.h"
#include "network/http_diagnostic_file.h"
#include "support/api_fakes.h"
#include "support/large_conversation_list.h"
#include "support/threaded_answer_server.h"
#include "views/main/pane_parts.h"

#include <QTemporaryDir>
#include <QTest>

namespace korva {
namespace {

using namespace test;
using Area = ConversationListPane::Area;

// The workspace's calls as the fakes answer them, but the active list from a real client.
class ServedListApi : public DeferredApi {
public:
    std::shared_ptr<ConversationService> service;

    QCoro::Task<QList<ContactsModelPtr>> getConversations(QString p, QString u) override {
        return service->getConversations(std::move(p), std::move(u));
    }
};

class ListCapTest : public ListPaneFixture {
protected:
    void SetUp() override {
        ListPaneFixture::SetUp();
        // Loopback never goes through a proxy the environment may name.
        qputenv("no_proxy", "127.0.0.1,localhost");
        qputenv("NO_PROXY", "127.0.0.1,localhost");
        TestCa::trustInThisProcess();
        ASSERT_TRUE(diagDir.isValid());
        served->ensureImTokenCalls.answer = [](const QStringList&) { return true; };
        api = served;
        context.api = served;
        tokens->authToken = QStringLiteral("JWT login-1");
        tokens->imToken = QStringLiteral("im-token-1");
    }
    // A client whose list cap is `listCap`; every other answer is capped far lower.
    std::shared_ptr<ConversationService> serviceCappedAt(qint64 listCap, const QString& baseUrl) {
        ApiProvider::Options options;
        options.baseUrl = baseUrl;
        options.maxAnswerBytes = 64 * 1024;
        options.maxListAnswerBytes = listCap;
        options.diagnostics = std::make_shared<HttpDiagnosticFile>(diagDir.path());
        return std::make_shared<ConversationService>(ApiProvider::create(tokens, {}, {}, options));
    }

    std::shared_ptr<ServedListApi> served = std::make_shared<ServedListApi>();
    std::shared_ptr<MemoryTokenStorage> tokens = std::make_shared<MemoryTokenStorage>();
    QTemporaryDir diagDir;
};

// A list past the client's list cap says why it cannot be shown and what to do, in the
// language of the moment; never "Operation failed", which no retry would mend. Once the list
// fits the cap, the retry shows it.
TEST_F(ListCapTest, AListPastItsCapSaysSoAndOneWithinIsShown) {
    constexpr qint64 listCap = 512 * 1024;
    int rows = 0;
    const QByteArray body = largeConversationList(listCap + 64 * 1024, kProjectA, &rows);
    ASSERT_GT(body.size(), listCap);
    ThreadedAnswerServer server(body);
    ASSERT_TRUE(server.start());

    served->service = serviceCappedAt(listCap, server.baseUrl());
    startWorkspace({});
    ASSERT_TRUE(waitUntil([&] { return store->activeError(); }, std::chrono::seconds(20)));
    EXPECT_TRUE(store->activeListTooLarge());
    EXPECT_EQ(pane->area(), Area::failure);
    const QString words = AppTranslations::tr(QStringLiteral("desktopListTooLarge"));
    EXPECT_EQ(pane->areaTitle(), words);
    EXPECT_NE(words, AppTranslations::tr(QStringLiteral("operation_failed")));
    EXPECT_TRUE(words.contains(QStringLiteral("administrator")));

    served->service = serviceCappedAt(body.size(), server.baseUrl());
    auto* retry = pane->findChild<PaneButton*>(QStringLiteral("desktop_list_retry"));
    ASSERT_TRUE(retry);
    QTest::mouseClick(retry, Qt::LeftButton);
    ASSERT_TRUE(
        waitUntil([&] { return store->activeConversations().count() == rows; }, std::chrono::seconds(20)));
    EXPECT_FALSE(store->activeError());
    EXPECT_FALSE(store->activeListTooLarge());
    ASSERT_TRUE(waitUntil([&] { return pane->area() == Area::rows; }, std::chrono::seconds(5)));
    EXPECT_EQ(pane->model()->rowCount(), rows);

    // The retry's favourites and archive, answered so that nothing is left waiting.
    ASSERT_TRUE(waitUntil([&] { return !api->archivedCalls.pending().isEmpty(); }));
    for (const auto& c : api->favoriteCalls.pending())
        c->resolve({});
    for (const auto& c : api->archivedCalls.pending())
        c->resolve({});
    QCoreApplication::processEvents();
    for (const auto& c : api->channelCalls.pending())
        c->resolve({QStringLiteral("whatsapp"), std::nullopt});
    QCoreApplication::processEvents();
}

} // namespace
} // namespace korva
