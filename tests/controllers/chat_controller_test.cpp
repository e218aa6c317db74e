// The chat controller of the open conversation against fakes of its services, with the real
// message cache on a temporary folder and the real hub where the hub matters.
#include "chat_fakes.h"
#include "controllers/chat_controller.h"
#include "controllers/main_controller.h"
#include "controllers/message_status_cache.h"
#include "core/business_exception.h"
#include "core/loading_indicator.h"
#include "core/network_exception.h"
#include "l10n/app_translations.h"
#include "live/message_cache_service.h"
#include "support/api_fakes.h"
#include "support/ci.h"
#include "support/log_capture.h"
#include "support/manual_timers.h"
#include "support/sanitizer.h"
#include "support/small_disk.h"
#include "support/task_runner.h"
#include "utils/async.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

#include <gtest/gtest.h>

namespace korva {
namespace {

using namespace test;
using namespace std::chrono_literals;
using L1 = QLatin1String;

// What the fakes answer comes at once; the bound is for a loaded machine under the sanitizers.
constexpr auto kChatAnswerWait = std::chrono::milliseconds(2s) * kSanitizerSlowdown;

const QString kCustomer = QStringLiteral("cust-1");
const QString kRequest = QStringLiteral("req-1");

QString cacheConversation() {
    return kProjectA + QLatin1Char('_') + kCustomer;
}

ContactsModelPtr customer(const QString& recipient = kCustomer, const QString& request = kRequest) {
    auto r = std::make_shared<ContactsModel>();
    r->recipient = recipient;
    r->conversWith = request;
    r->recipientFullname = QStringLiteral("Customer One");
    return r;
}

QJsonObject messageJson(const QString& id, const QString& sender, const QString& text, qint64 timestamp,
                        std::optional<qint64> status = std::nullopt, const QString& recipient = kCustomer) {
    QJsonObject o{{QStringLiteral("message_id"), id},
                  {QStringLiteral("sender"), sender},
                  {QStringLiteral("recipient"), recipient},
                  {QStringLiteral("text"), text},
                  {QStringLiteral("type"), QStringLiteral("text")},
                  {QStringLiteral("timestamp"), timestamp}};
    if (status)
        o.insert(QStringLiteral("status"), *status);
    return o;
}

MessageModelPtr message(const QString& id, const QString& sender, const QString& text, qint64 timestamp,
                        std::optional<qint64> status = std::nullopt) {
    return MessageModel::fromJson(messageJson(id, sender, text, timestamp, status));
}

QStringList ids(const MessageListModel& list) {
    QStringList out;
    for (const auto& m : list.items())
        out.append(m->messageId.value_or(m->id.value_or(QStringLiteral("?"))));
    return out;
}

class ChatTest : public ::testing::Test {
protected:
    void SetUp() override {
        signIn();
        MainController::setFreshLoginFlag(false);
        ASSERT_TRUE(dir.isValid());
        api = std::make_shared<FakeChatApi>();
        broker = std::make_shared<FakeChatBroker>();
        feed = std::make_shared<FakeChatRequestFeed::State>();
        timing.quoteRetry = 20ms;
        timing.deliveryLimit = 300ms;
        timing.jumpDelay = 10ms;
    }
    void TearDown() override {
        for (const auto& c : controllers)
            c->close();
        // Unanswered calls end, so no waiting work outlives the test (and its folder).
        api->failPending();
        if (hubApi) {
            failPending(hubApi->aiHostCalls);
            failPending(hubApi->archivedCalls);
        }
        QList<std::weak_ptr<ChatController>> gone;
        for (const auto& c : controllers)
            gone.append(c);
        controllers.clear();
        EXPECT_TRUE(waitUntil(
            [&] {
                return std::all_of(gone.cbegin(), gone.cend(), [](const auto& w) { return w.expired(); });
            },
            3s));
        if (hub) {
            DependencyRegistry::instance().remove<MainController>();
            hub.reset();
        }
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }

    template <typename T> static void failPending(Endpoint<T>& endpoint) {
        for (const auto& c : endpoint.pending())
            c->fail(std::runtime_error("test over"));
    }

    ChatContext context() {
        ChatContext c;
        c.api = api;
        c.broker = broker;
        auto state = feed;
        c.makeRequestFeed = [state] { return std::make_unique<FakeChatRequestFeed>(state); };
        c.hub = [this] { return hub; };
        c.updateBadge = [this](qint64 n) { badges.append(n); };
        c.sendFailed = [this](const MessageModelPtr& m) { failedSends.append(m); };
        c.cacheFolder = dir.path();
        c.timing = timing;
        return c;
    }
    std::shared_ptr<ChatController> make() {
        auto controller = std::make_shared<ChatController>(context());
        controller->init();
        controllers.append(controller);
        return controller;
    }

    // A started hub on fakes, registered as the main route does, connected once.
    void startHub(bool answerAiHost = true) {
        hubApi = std::make_shared<DeferredApi>();
        hubApi->ensureImTokenCalls.answer = [](const QStringList&) { return true; };
        hubBroker = std::make_shared<FakeBroker>();
        shell = std::make_shared<RecordingShell>();
        hub = DependencyRegistry::instance().put<MainController>(
            std::make_shared<MainController>(WorkspaceContext{hubApi, hubBroker, shell, {}}));
        ASSERT_TRUE(waitUntil([&] { return hub->isStarted(); }, kChatAnswerWait));
        hubBroker->fireConnected();
        QCoreApplication::processEvents();
        for (const auto& c : hubApi->aiHostCalls.pending())
            if (answerAiHost)
                c->resolve({});
        for (const auto& c : hubApi->archivedCalls.pending())
            c->resolve({});
    }

    // Opens the conversation and answers its first page.
    void open(const std::shared_ptr<ChatController>& chat, QList<MessageModelPtr> page = {},
              ContactsModelPtr contact = customer()) {
        auto done = std::make_shared<bool>(false);
        spawn(loadAndMark(chat, contact, done));
        ASSERT_TRUE(waitUntil([&] { return api->pages.pending().size() == 1; }, kChatAnswerWait));
        api->pages.pending().first()->resolve(std::move(page));
        // The whole load: a cached list ends isLoading before the merged page is shown.
        ASSERT_TRUE(waitUntil([&] { return *done; }, kChatAnswerWait));
    }
    static QCoro::Task<void> loadAndMark(std::shared_ptr<ChatController> chat, ContactsModelPtr contact,
                                         std::shared_ptr<bool> done) {
        auto loading = chat->loadForContact(std::move(contact));
        co_await loading;
        *done = true;
    }

    void seedCache(QList<MessageModelPtr> messages) {
        MessageCacheService cache(dir.path());
        runTask(cache.merge(kAgentUserId, cacheConversation(), std::move(messages)));
    }

    QList<MessageModelPtr> readCache() {
        MessageCacheService cache(dir.path());
        return runTask(cache.load(kAgentUserId, cacheConversation(), 500));
    }

    QTemporaryDir dir;
    // The controller's own timers (retries, debounce, delivery limit, jumps) run on it.
    ManualTimers clock;
    ChatTiming timing;
    std::shared_ptr<FakeChatApi> api;
    std::shared_ptr<FakeChatBroker> broker;
    std::shared_ptr<FakeChatRequestFeed::State> feed;
    QList<qint64> badges;
    QList<MessageModelPtr> failedSends; // what the list was told of
    QList<std::shared_ptr<ChatController>> controllers;
    std::shared_ptr<MainController> hub;
    std::shared_ptr<DeferredApi> hubApi;
    std::shared_ptr<FakeBroker> hubBroker;
    std::shared_ptr<RecordingShell> shell;
};

// ----- Lifecycle -----

// One handler and one topic at start; close releases exactly those, whatever opened later.
TEST_F(ChatTest, CloseReleasesWhatStartTook) {
    auto chat = make();
    ASSERT_EQ(broker->handlers.size(), 1u);
    EXPECT_EQ(broker->handlers.begin()->second.conversWith, QString());
    const QString topic =
        QStringLiteral("apps/didoduvu/users/") + kAgentImId + QStringLiteral("/messages//clientadded");
    EXPECT_EQ(broker->subscribed, QStringList{topic});
    const int handlerId = broker->handlers.begin()->first;

    open(chat);
    EXPECT_EQ(chat->recipient(), kCustomer);
    chat->close();
    EXPECT_EQ(broker->removed, QList<int>{handlerId});
    EXPECT_EQ(broker->unsubscribed, QStringList{topic}); // not the topic of the open recipient
    EXPECT_FALSE(chat->canSendMessages());

    // Every operation is a no-op now.
    const int pagesBefore = api->pages.count();
    runTask(chat->loadForContact(customer(QStringLiteral("other"))));
    runTask(chat->fetchMessages(kProjectA, kRequest));
    chat->clearCurrentConversation();
    EXPECT_EQ(api->pages.count(), pagesBefore);
    EXPECT_EQ(chat->recipient(), kCustomer);
}

// Reopening the same conversation keeps the composer text; another one empties it; an
// answer for the first conversation that comes after the switch is dropped.
TEST_F(ChatTest, ReopenKeepsTextAndStaleAnswersAreDropped) {
    auto chat = make();
    open(chat);
    chat->composerDocument()->setPlainText(QStringLiteral("draft"));
    EXPECT_EQ(chat->inputText(), L1("draft"));
    open(chat);
    EXPECT_EQ(chat->inputText(), L1("draft"));
    EXPECT_EQ(chat->composerDocument()->toPlainText(), L1("draft"));

    spawn(chat->loadForContact(customer(QStringLiteral("cust-2"), QStringLiteral("req-2"))));
    ASSERT_TRUE(waitUntil([&] { return api->pages.pending().size() == 1; }));
    const auto first = api->pages.pending().first();
    EXPECT_EQ(chat->inputText(), QString());
    spawn(chat->loadForContact(customer(QStringLiteral("cust-3"), QStringLiteral("req-3"))));
    ASSERT_TRUE(waitUntil([&] { return api->pages.pending().size() == 2; }));
    first->resolve({message(QStringLiteral("late"), QStringLiteral("cust-2"), QStringLiteral("x"), 5)});
    EXPECT_TRUE(chat->messages().isEmpty());
    api->pages.pending().first()->resolve({});
    EXPECT_TRUE(waitUntil([&] { return !chat->isLoading(); }));
    EXPECT_TRUE(chat->isEmptyConversation());
    EXPECT_EQ(chat->recipient(), L1("cust-3"));
}

// A history page that comes after the agent's session changed (another sign-in, another
// project, another IM id) is not shown; one that comes after the same session was written
// again is.
TEST_F(ChatTest, PageAfterASessionChangeIsDropped) {
    struct Case {
        const char* name;
        std::function<void()> change;
        bool shown;
    };
    const QList<Case> cases{
        {"another sign-in", [] { StorageService::saveToken(QStringLiteral("JWT login-2")); }, false},
        {"another project", [] { StorageService::saveSelectedProject(membership(kProjectB)); }, false},
        {"another IM id", [] { StorageService::saveImUserId(QStringLiteral("im-other")); }, false},
        {"the same sign-in again", [] { StorageService::saveToken(QStringLiteral("JWT login-1")); }, true},
        {"the same project again", [] { StorageService::saveSelectedProject(membership(kProjectA)); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        signIn();
        auto chat = make();
        spawn(chat->loadForContact(customer()));
        ASSERT_TRUE(waitUntil([&] { return api->pages.pending().size() == 1; }, kChatAnswerWait));
        c.change();
        api->pages.pending().first()->resolve(
            {message(QStringLiteral("m1"), kCustomer, QStringLiteral("hi"), 5)});
        if (c.shown)
            EXPECT_TRUE(waitUntil([&] { return !chat->isLoading(); }, kChatAnswerWait));
        else
            QTest::qWait(150); // time for a load that wrongly went on to show the page
        EXPECT_EQ(ids(chat->messages()), c.shown ? QStringList{QStringLiteral("m1")} : QStringList{});
        EXPECT_EQ(chat->isLoading(), !c.shown);
        chat->close();
    }
}

// The view's input field works on the controller's document: typing is the composer text,
// and the controller's changes show in the field.
TEST_F(ChatTest, InputFieldAttachesTheComposerDocument) {
    auto chat = make();
    open(chat);
    QPlainTextEdit field;
    field.setDocument(chat->composerDocument());
    ASSERT_EQ(field.document(), chat->composerDocument());
    field.show();
    QTest::keyClicks(&field, QStringLiteral("hi <b>"));
    EXPECT_EQ(chat->inputText(), L1("hi <b>"));
    chat->sendMessage();
    EXPECT_EQ(field.toPlainText(), QString());
    EXPECT_EQ(broker->publishes.at(0).text, L1("hi <b>"));
}

// The send permission, in its order of rules.
TEST_F(ChatTest, CanSendMessagesTable) {
    auto chat = make();
    EXPECT_FALSE(chat->canSendMessages()); // no conversation
    struct Case {
        std::optional<qint64> status;
        QStringList participants;
        bool expected;
    };
    const QList<Case> cases = {
        {std::nullopt, {}, true},  {100, {kAgentImId}, false},
        {300, {}, true},           {200, {QStringLiteral("someone")}, false},
        {200, {kAgentImId}, true},
    };
    for (const Case& c : cases) {
        auto contact = customer();
        contact->requestStatus = c.status;
        contact->participants = c.participants;
        spawn(chat->loadForContact(contact));
        QCoreApplication::processEvents();
        EXPECT_EQ(chat->canSendMessages(), c.expected) << (c.status ? *c.status : -1);
        for (const auto& p : api->pages.pending())
            p->resolve({});
    }
}

// Opening clears the conversation's unread count in the hub and the store, then sends the
// remaining total as badge, before the history arrives.
TEST_F(ChatTest, OpeningClearsUnreadCount) {
    startHub();
    hub->unreadCounts()->increment(kCustomer);
    hub->unreadCounts()->increment(QStringLiteral("other"));
    hub->unreadCounts()->increment(QStringLiteral("other"));
    StorageService::incrementUnreadCount(kProjectA, kCustomer);
    auto chat = make();
    spawn(chat->loadForContact(customer()));
    QCoreApplication::processEvents();
    EXPECT_EQ(hub->openConversationKeyText(), kCustomer);
    EXPECT_FALSE(hub->unreadCounts()->contains(kCustomer));
    EXPECT_EQ(badges, QList<qint64>{2});
    EXPECT_FALSE(StorageService::loadUnreadMap(kProjectA).contains(kCustomer));
    ASSERT_TRUE(waitUntil([&] { return api->pages.pending().size() == 1; }));
    api->pages.pending().first()->resolve({});
    chat->close();
    EXPECT_EQ(hub->openConversationKeyText(), QString());
}

// ----- History -----

// The cached list shows first; the server's page is merged and replaces it; the merged
// result is in the cache.
TEST_F(ChatTest, CacheFirstThenMergedServerPage) {
    seedCache({message(QStringLiteral("m1"), kCustomer, QStringLiteral("one"), 1000),
               message(QStringLiteral("m2"), kCustomer, QStringLiteral("two"), 2000)});
    auto chat = make();
    spawn(chat->loadForContact(customer()));
    ASSERT_TRUE(waitUntil([&] { return chat->messages().count() == 2; }, kChatAnswerWait));
    EXPECT_FALSE(chat->isLoading());
    EXPECT_EQ(ids(chat->messages()), (QStringList{QStringLiteral("m2"), QStringLiteral("m1")}));
    ASSERT_EQ(api->pages.pending().size(), 1);
    EXPECT_EQ(api->pages.last()->args.at(0), kRequest);
    EXPECT_EQ(api->pages.last()->args.at(2), kAgentUserId);

    QJsonObject system =
        messageJson(QStringLiteral("s1"), QStringLiteral("system"), QStringLiteral("x"), 4000);
    api->pages.last()->resolve({message(QStringLiteral("m3"), kCustomer, QStringLiteral("three"), 3000),
                                message(QStringLiteral("m2"), kCustomer, QStringLiteral("two"), 2000, 250),
                                MessageModel::fromJson(system)});
    ASSERT_TRUE(waitUntil([&] { return chat->messages().count() == 3; }, kChatAnswerWait));
    EXPECT_EQ(ids(chat->messages()),
              (QStringList{QStringLiteral("m3"), QStringLiteral("m2"), QStringLiteral("m1")}));
    EXPECT_EQ(chat->messages().find(QStringLiteral("m2"))->status, 250);
    EXPECT_FALSE(chat->isEmptyConversation());
    EXPECT_TRUE(chat->hasMoreHistory());
    EXPECT_EQ(readCache().size(), 3);
}

// A failed first load with nothing shown says so; with a cached list it stays silent.
TEST_F(ChatTest, FailedLoadShowsErrorOnlyWithoutCache) {
    auto chat = make();
    spawn(chat->loadForContact(customer()));
    ASSERT_TRUE(waitUntil([&] { return api->pages.pending().size() == 1; }));
    api->pages.last()->fail(
        NetworkException(NetworkErrorType::noConnection, QStringLiteral("network_no_connection")));
    ASSERT_TRUE(waitUntil([&] { return !chat->isLoading(); }));
    EXPECT_EQ(chat->loadError(), AppTranslations::tr(QStringLiteral("networkError")));

    seedCache({message(QStringLiteral("m1"), kCustomer, QStringLiteral("one"), 1000)});
    chat->requestRetryLoad();
    ASSERT_TRUE(waitUntil([&] { return api->pages.pending().size() == 1; }));
    EXPECT_FALSE(chat->hasLoadError());
    ASSERT_TRUE(waitUntil([&] { return chat->messages().count() == 1; }));
    api->pages.last()->fail(
        NetworkException(NetworkErrorType::noConnection, QStringLiteral("network_no_connection")));
    QCoreApplication::processEvents();
    EXPECT_FALSE(chat->hasLoadError());
    EXPECT_EQ(chat->messages().count(), 1);
}

// Rows that arrive while the list is being replaced stay: a failed send made while the
// server page was awaited is still there after the merged list came.
TEST_F(ChatTest, RowsArrivingDuringReplacementStay) {
    seedCache({message(QStringLiteral("m1"), kCustomer, QStringLiteral("one"), 1000)});
    auto chat = make();
    spawn(chat->loadForContact(customer()));
    ASSERT_TRUE(waitUntil([&] { return chat->messages().count() == 1; }, kChatAnswerWait));
    broker->publishError = QStringLiteral("未连接");
    chat->changeInputText(QStringLiteral("typed while loading"));
    chat->sendMessage();
    ASSERT_EQ(chat->messages().count(), 2);
    const MessageModelPtr failed = chat->messages().at(0);
    EXPECT_EQ(failed->status, ContactsModel::kFailedSendStatus);
    EXPECT_EQ(failedSends, QList<MessageModelPtr>{failed}) << "the list is told";

    api->pages.last()->resolve({message(QStringLiteral("m2"), kCustomer, QStringLiteral("two"), 2000),
                                message(QStringLiteral("m1"), kCustomer, QStringLiteral("one"), 1000)});
    ASSERT_TRUE(waitUntil([&] { return chat->messages().contains(QStringLiteral("m2")); }, kChatAnswerWait));
    EXPECT_EQ(chat->messages().count(), 3);
    EXPECT_EQ(chat->messages().at(0), failed);
    EXPECT_EQ(failed->text, L1("typed while loading"));
}

// A page of older history fetched while the merge of the first page runs stays at the end.
TEST_F(ChatTest, PageFetchedDuringTheMergeStaysAtTheEnd) {
    seedCache({message(QStringLiteral("m5"), kCustomer, QStringLiteral("5"), 5000)});
    auto chat = make();
    spawn(chat->loadForContact(customer()));
    ASSERT_TRUE(
        waitUntil([&] { return chat->messages().count() == 1 && !chat->isLoading(); }, kChatAnswerWait));
    const auto first = api->pages.last();
    chat->requestOlderMessages();
    ASSERT_EQ(api->pages.pending().size(), 2);
    // Not storable (no id), so the merged list cannot bring it back.
    auto old = std::make_shared<MessageModel>();
    old->text = QStringLiteral("old");
    old->timestamp = 1000;
    old->recipient = kCustomer;
    api->pages.last()->resolve({old});
    ASSERT_EQ(chat->messages().count(), 2);
    first->resolve({message(QStringLiteral("m6"), kCustomer, QStringLiteral("6"), 6000),
                    message(QStringLiteral("m5"), kCustomer, QStringLiteral("5"), 5000)});
    ASSERT_TRUE(waitUntil([&] { return chat->messages().contains(QStringLiteral("m6")); }, kChatAnswerWait));
    ASSERT_EQ(chat->messages().count(), 3);
    EXPECT_EQ(chat->messages().at(0)->messageId, L1("m6"));
    EXPECT_EQ(chat->messages().at(2), old);
}

// A translation on screen survives the list's replacement.
TEST_F(ChatTest, TranslationSurvivesReplacement) {
    seedCache({message(QStringLiteral("m1"), kCustomer, QStringLiteral("hola"), 1000)});
    auto chat = make();
    spawn(chat->loadForContact(customer()));
    ASSERT_TRUE(waitUntil([&] { return chat->messages().count() == 1; }, kChatAnswerWait));
    chat->messages().at(0)->translatedText = QStringLiteral("hello");
    chat->messages().at(0)->translatedTo = QStringLiteral("en");
    api->pages.last()->resolve({message(QStringLiteral("m1"), kCustomer, QStringLiteral("hola"), 1000, 1)});
    ASSERT_TRUE(waitUntil([&] { return chat->messages().at(0)->status == 1; }, kChatAnswerWait));
    EXPECT_EQ(chat->messages().at(0)->translatedText, L1("hello"));
    EXPECT_EQ(chat->messages().at(0)->translatedTo, L1("en"));
}

// An own history message without status shows the last status recorded for it, also in a
// new controller (a restart).
TEST_F(ChatTest, OwnStatusBackfilledFromStatusCache) {
    {
        auto first = make();
        open(first);
        broker->deliver(messageJson(QStringLiteral("own1"), kAgentImId, QStringLiteral("hi"), 10, 250),
                        kCustomer);
        QCoreApplication::processEvents();
        first->close();
    }
    auto chat = make();
    open(chat, {message(QStringLiteral("own1"), kAgentImId, QStringLiteral("hi"), 10),
                message(QStringLiteral("c1"), kCustomer, QStringLiteral("yo"), 5)});
    ASSERT_EQ(chat->messages().count(), 2);
    EXPECT_EQ(chat->messages().find(QStringLiteral("own1"))->status, 250);
    EXPECT_FALSE(chat->messages().find(QStringLiteral("c1"))->status);
}

// Paging: the oldest message's time, appended as one page, refused while loading, an empty
// page ends the history; a list too short to scroll still pages.
TEST_F(ChatTest, PagingOlderHistory) {
    auto chat = make();
    spawn(chat->loadForContact(customer()));
    ASSERT_TRUE(waitUntil([&] { return api->pages.pending().size() == 1; }));
    chat->requestOlderMessages(); // while loading: nothing
    QCoreApplication::processEvents();
    EXPECT_EQ(api->pages.count(), 1);
    api->pages.last()->resolve({message(QStringLiteral("m5"), kCustomer, QStringLiteral("5"), 5000)});
    ASSERT_TRUE(waitUntil([&] { return !chat->isLoading(); }));

    QSignalSpy resets(chat->messageModel(), &QAbstractItemModel::modelReset);
    QSignalSpy inserts(chat->messageModel(), &QAbstractItemModel::rowsInserted);
    chat->requestOlderMessages();
    ASSERT_TRUE(waitUntil([&] { return api->pages.pending().size() == 1; }));
    EXPECT_EQ(api->pages.last()->args.at(1), L1("5000"));
    EXPECT_TRUE(chat->isLoadingMore());
    api->pages.last()->resolve({message(QStringLiteral("m3"), kCustomer, QStringLiteral("3"), 3000),
                                message(QStringLiteral("m4"), kCustomer, QStringLiteral("4"), 4000),
                                message(QStringLiteral("m5"), kCustomer, QStringLiteral("5"), 5000)});
    ASSERT_TRUE(waitUntil([&] { return !chat->isLoadingMore(); }));
    EXPECT_EQ(ids(chat->messages()),
              (QStringList{QStringLiteral("m5"), QStringLiteral("m4"), QStringLiteral("m3")}));
    EXPECT_EQ(resets.count(), 0);
    ASSERT_EQ(inserts.count(), 1);
    EXPECT_EQ(inserts.at(0).at(1).toInt(), 1);
    EXPECT_EQ(inserts.at(0).at(2).toInt(), 2);

    chat->requestOlderMessages();
    ASSERT_TRUE(waitUntil([&] { return api->pages.pending().size() == 1; }));
    EXPECT_EQ(api->pages.last()->args.at(1), L1("3000"));
    api->pages.last()->resolve({});
    ASSERT_TRUE(waitUntil([&] { return !chat->isLoadingMore(); }));
    EXPECT_FALSE(chat->hasMoreHistory());
    const int count = api->pages.count();
    chat->requestOlderMessages();
    QCoreApplication::processEvents();
    EXPECT_EQ(api->pages.count(), count);
}

// A waiting support request loads from the request feed, ignores the broker, and shows the
// error on a feed failure.
TEST_F(ChatTest, WaitingRequestUsesTheRequestFeed) {
    auto chat = make();
    auto contact = customer(QString(), QStringLiteral("support-group-x"));
    contact->requestStatus = 100;
    spawn(chat->loadForContact(contact));
    ASSERT_TRUE(waitUntil([&] { return feed->starts == 1; }));
    EXPECT_EQ(feed->lastArgs,
              (QStringList{kProjectA, QStringLiteral("support-group-x"), QStringLiteral("JWT login-1")}));
    EXPECT_TRUE(chat->isLoading());
    EXPECT_FALSE(chat->hasMoreHistory());
    EXPECT_EQ(api->pages.count(), 0);
    feed->onSnapshot({message(QStringLiteral("r1"), QStringLiteral("c"), QStringLiteral("a"), 1),
                      message(QStringLiteral("r2"), QStringLiteral("c"), QStringLiteral("b"), 2)});
    EXPECT_EQ(ids(chat->messages()), (QStringList{QStringLiteral("r2"), QStringLiteral("r1")}));
    EXPECT_FALSE(chat->isLoading());

    QJsonObject live =
        messageJson(QStringLiteral("live"), QStringLiteral("c"), QStringLiteral("x"), 9, {}, QString());
    broker->deliver(live, QString());
    EXPECT_EQ(chat->messages().count(), 2);
    feed->onFail();
    EXPECT_EQ(chat->loadError(), AppTranslations::tr(QStringLiteral("networkError")));
}

// ----- Live messages -----

// A live message goes in at the top (one insertion, no reset), is acknowledged and cached; a
// second arrival of the same message by the other road changes nothing.
TEST_F(ChatTest, LiveMessageInsertedAckedAndCached) {
    startHub();
    auto chat = make();
    open(chat);
    QSignalSpy resets(chat->messageModel(), &QAbstractItemModel::modelReset);
    QSignalSpy inserts(chat->messageModel(), &QAbstractItemModel::rowsInserted);
    QSignalSpy changes(chat->messageModel(), &QAbstractItemModel::dataChanged);
    LogCapture log;
    const QJsonObject malformed{{QStringLiteral("message_id"), QStringLiteral("bad")},
                                {QStringLiteral("text"), 5}};
    broker->deliver(
        QJsonObject{
            {QStringLiteral("messages"),
             QJsonArray{malformed, messageJson(QStringLiteral("n1"), kCustomer, QStringLiteral("new"), 50),
                        QStringLiteral("not an object")}}},
        kCustomer);
    // The malformed message is skipped and logged; the next one of the event still counts.
    ASSERT_EQ(chat->messages().count(), 1);
    EXPECT_EQ(log.records().size(), 1);
    ASSERT_EQ(broker->acks.size(), 1);
    EXPECT_EQ(broker->acks[0].messageId, L1("n1"));
    EXPECT_EQ(broker->acks[0].conversWith, kCustomer);
    EXPECT_EQ(inserts.count(), 1);

    hubBroker->deliver(MqttCallbackType::messageAdded,
                       messageJson(QStringLiteral("n1"), kCustomer, QStringLiteral("new"), 50), kCustomer);
    EXPECT_EQ(chat->messages().count(), 1);
    EXPECT_EQ(changes.count(), 0);
    EXPECT_EQ(resets.count(), 0);
    ASSERT_TRUE(waitUntil([&] { return readCache().size() == 1; }, kChatAnswerWait));
}

// A customer who writes faster than the cache merges (each merge rewrites the stored run):
// what comes while a merge runs is stored by the next one, all of it, so the cache never
// falls behind the conversation by more than one merge.
TEST_F(ChatTest, ABurstOfLiveMessagesIsStoredByAFewMerges) {
    seedCache({message(QStringLiteral("m0"), kCustomer, QStringLiteral("0"), 10)});
    auto chat = make();
    open(chat, {message(QStringLiteral("m0"), kCustomer, QStringLiteral("0"), 10)});
    ASSERT_TRUE(waitUntil([&] { return !chat->isLoading(); }, kChatAnswerWait));
    QTest::qWait(50); // the page's own merge is over
    const int before = chat->cacheMergesStartedForTesting();
    constexpr int kBurst = 40;
    for (int i = 1; i <= kBurst; ++i)
        broker->deliver(messageJson(QStringLiteral("m%1").arg(i), kCustomer, QString::number(i), 10 + i),
                        kCustomer);
    ASSERT_EQ(chat->messages().count(), kBurst + 1);
    ASSERT_TRUE(waitUntil([&] { return readCache().size() == kBurst + 1; }, kChatAnswerWait));
    // The first message's merge, then one for those that came while it ran (a few more when the
    // event loop turns between two messages); one merge per message without the join.
    const int merges = chat->cacheMergesStartedForTesting() - before;
    EXPECT_GE(merges, 1);
    EXPECT_LE(merges, kBurst / 4);
}

// Status updates raise the tick and never lower it; the same status writes nothing.
TEST_F(ChatTest, StatusNeverGoesBack) {
    auto chat = make();
    open(chat);
    const auto deliver = [&](std::optional<qint64> status) {
        broker->deliver(messageJson(QStringLiteral("own"), kAgentImId, QStringLiteral("t"), 10, status),
                        kCustomer);
    };
    deliver(0);
    ASSERT_EQ(chat->messages().count(), 1);
    QSignalSpy changes(chat->messageModel(), &QAbstractItemModel::dataChanged);
    struct Step {
        std::optional<qint64> incoming;
        qint64 shown;
        int changeSignals;
    };
    const QList<Step> steps = {{1, 1, 1}, {250, 250, 2}, {1, 250, 2}, {250, 250, 2}, {std::nullopt, 250, 2}};
    for (const Step& s : steps) {
        deliver(s.incoming);
        EXPECT_EQ(chat->messages().at(0)->status, s.shown);
        EXPECT_EQ(changes.count(), s.changeSignals);
    }
    EXPECT_EQ(chat->messages().count(), 1);
}

// The filters: other project (by attribute, and by ticket id for a 24-hex project), system,
// another recipient. System messages are never acknowledged by the broker service itself.
TEST_F(ChatTest, LiveMessageFilters) {
    auto chat = make();
    open(chat);
    QJsonObject otherProject = messageJson(QStringLiteral("a"), kCustomer, QStringLiteral("x"), 1);
    otherProject.insert(QStringLiteral("attributes"), QJsonObject{{QStringLiteral("projectId"), kProjectB}});
    QJsonObject ticket = messageJson(QStringLiteral("b"), kCustomer, QStringLiteral("x"), 1);
    ticket.insert(QStringLiteral("conversWith"),
                  QStringLiteral("support-group-") + kProjectB + QStringLiteral("-abc"));
    QJsonObject system = messageJson(QStringLiteral("c"), QStringLiteral("system"), QStringLiteral("x"), 1);
    QJsonObject elsewhere = messageJson(QStringLiteral("d"), QStringLiteral("z"), QStringLiteral("x"), 1, {},
                                        QStringLiteral("z"));
    QJsonObject sameProject = messageJson(QStringLiteral("e"), kCustomer, QStringLiteral("x"), 1);
    sameProject.insert(QStringLiteral("attributes"), QJsonObject{{QStringLiteral("projectId"), kProjectA}});
    for (const auto& payload : {otherProject, ticket, system, elsewhere, sameProject})
        broker->deliver(payload, kCustomer);
    EXPECT_EQ(ids(chat->messages()), QStringList{QStringLiteral("e")});
}

// A quote of an id that is not shown pulls older pages, 5 at most; the search ends once a
// page brings the message, and right away without more history.
TEST_F(ChatTest, QuoteResolutionPullsPages) {
    auto chat = make();
    open(chat, {message(QStringLiteral("m9"), kCustomer, QStringLiteral("x"), 9000)});
    QJsonObject quoting = messageJson(QStringLiteral("q1"), kCustomer, QStringLiteral("re"), 10000);
    quoting.insert(QStringLiteral("metadata"),
                   QJsonObject{{QStringLiteral("context"),
                                QJsonObject{{QStringLiteral("message_id"), QStringLiteral("gone")}}}});
    broker->deliver(quoting, kCustomer);
    // Five attempts, each answered with a page that lacks the quoted message.
    for (int attempt = 0; attempt < 5; ++attempt) {
        clock.advance(timing.quoteRetry - 1ms);
        EXPECT_TRUE(api->pages.pending().isEmpty()) << attempt;
        clock.advance(1ms);
        ASSERT_TRUE(waitUntil([&] { return api->pages.pending().size() == 1; }, kChatAnswerWait)) << attempt;
        api->pages.last()->resolve({message(QStringLiteral("old") + QString::number(attempt), kCustomer,
                                            QStringLiteral("o"), 8000 - attempt)});
    }
    clock.advance(150ms);
    EXPECT_EQ(api->pages.count(), 6); // the first load and five pages

    // A quoted id found by its WhatsApp echo id resolves without any page.
    QJsonObject echoed = messageJson(QStringLiteral("w1"), kCustomer, QStringLiteral("w"), 11000);
    echoed.insert(QStringLiteral("attributes"),
                  QJsonObject{{QStringLiteral("whatsapp_message_echo_id"), QStringLiteral("wamid.1")}});
    broker->deliver(echoed, kCustomer);
    QJsonObject quotingEcho = messageJson(QStringLiteral("q2"), kCustomer, QStringLiteral("re"), 12000);
    quotingEcho.insert(QStringLiteral("metadata"),
                       QJsonObject{{QStringLiteral("context"),
                                    QJsonObject{{QStringLiteral("message_id"), QStringLiteral("wamid.1")}}}});
    broker->deliver(quotingEcho, kCustomer);
    clock.advance(100ms);
    EXPECT_EQ(api->pages.count(), 6);
    EXPECT_EQ(chat->findMessage(QStringLiteral("wamid.1")), chat->messages().find(QStringLiteral("w1")));
}

// A delivery record is taken over once: a new one (the first, or one that differs) is
// announced and cached; an identical repeat changes nothing and writes nothing.
TEST_F(ChatTest, DeliveryRecordAnnouncedOnceAndCached) {
    auto chat = make();
    open(chat);
    const auto withRecord = [](const QString& recordStatus) {
        QJsonObject o = messageJson(QStringLiteral("own"), kAgentImId, QStringLiteral("t"), 10, 1);
        if (!recordStatus.isEmpty())
            o.insert(QStringLiteral("metadata"),
                     QJsonObject{{QStringLiteral("message_resource"),
                                  QJsonObject{{QStringLiteral("status"), recordStatus},
                                              {QStringLiteral("message_id"), QStringLiteral("wamid.own")}}}});
        return o;
    };
    broker->deliver(withRecord(QString()), kCustomer);
    ASSERT_EQ(chat->messages().count(), 1);
    const MessageModelPtr shown = chat->messages().at(0);
    QSignalSpy changes(chat->messageModel(), &QAbstractItemModel::dataChanged);
    struct Step {
        QString record;
        bool failed;
        int changeSignals;
    };
    const QList<Step> steps = {
        {QStringLiteral("failed"), true, 1},     // the first record, on a message without metadata
        {QStringLiteral("failed"), true, 1},     // the same again
        {QStringLiteral("delivered"), false, 2}, // another one
        {QStringLiteral("delivered"), false, 2}, {QStringLiteral("failed"), true, 3},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.record.toStdString() + " " + std::to_string(s.changeSignals));
        broker->deliver(withRecord(s.record), kCustomer);
        EXPECT_EQ(chat->messages().count(), 1);
        EXPECT_EQ(shown->isFailed(), s.failed);
        EXPECT_EQ(changes.count(), s.changeSignals);
    }
    // The cache learns the last record.
    EXPECT_TRUE(waitUntil(
        [&] {
            const auto cached = readCache();
            return cached.size() == 1 && cached.at(0)->isFailed();
        },
        2s));
}

// The fault cases (ctest -L faults).
class ChatFaultTest : public ChatTest {};

// A message cache on a full disk: the conversation goes on showing what arrives, the agent is
// told once for the whole run of failed writes, and once there is space the writes go through.
TEST_F(ChatFaultTest, AFullDiskTellsTheAgentOnceAndTheConversationGoesOn) {
    SmallDisk disk(4 * 1024 * 1024);
    if (!disk.mounted())
        KORVA_CANNOT_RUN(disk.skipReason().toStdString());
    auto overlay = std::make_shared<RecordingIndicator>();
    LoadingIndicator::setInstance(overlay);
    const std::shared_ptr<void> restore(nullptr, [](void*) { LoadingIndicator::setInstance(nullptr); });
    ChatContext c = context();
    c.cacheFolder = disk.path() + QStringLiteral("/databases");
    auto chat = std::make_shared<ChatController>(c);
    chat->init();
    controllers.append(chat);
    const auto cached = [&] {
        MessageCacheService cache(c.cacheFolder);
        return runTask(cache.load(kAgentUserId, cacheConversation(), 500)).size();
    };
    open(chat, {message(QStringLiteral("m1"), kCustomer, QStringLiteral("one"), 1000)});
    ASSERT_TRUE(waitUntil([&] { return cached() == 1; }, kChatAnswerWait));

    disk.fill(0);
    const QString big(300000, QLatin1Char('b'));
    for (int i = 1; i <= 3; ++i)
        broker->deliver(messageJson(QStringLiteral("n%1").arg(i), kCustomer, big, 1000 + i), kCustomer);
    EXPECT_EQ(chat->messages().count(), 4);
    const QString notice = AppTranslations::tr(QStringLiteral("desktopLocalSaveFailed"));
    EXPECT_TRUE(waitUntil([&] { return !overlay->toasts().isEmpty(); }, 5s));
    QTest::qWait(200); // the other two writes fail too, silently
    EXPECT_EQ(overlay->toasts(), QStringList{notice});
    EXPECT_EQ(cached(), 1);

    disk.release();
    broker->deliver(messageJson(QStringLiteral("n4"), kCustomer, QStringLiteral("four"), 2000), kCustomer);
    EXPECT_TRUE(waitUntil([&] { return cached() == 2; }, 5s));
    EXPECT_EQ(overlay->toasts().size(), 1);
}

// A status update that arrives while the load merges the server page into the cache is
// kept when the merged list replaces the rows: a read tick never goes back to sent.
TEST_F(ChatTest, StatusUpdateDuringTheMergeIsKept) {
    seedCache({message(QStringLiteral("own1"), kAgentImId, QStringLiteral("hi"), 1000, 1)});
    auto chat = make();
    auto done = std::make_shared<bool>(false);
    spawn(loadAndMark(chat, customer(), done));
    ASSERT_TRUE(
        waitUntil([&] { return chat->messages().count() == 1 && !chat->isLoading(); }, kChatAnswerWait));
    api->pages.last()->resolve({message(QStringLiteral("own1"), kAgentImId, QStringLiteral("hi"), 1000, 1)});
    // The merge now runs on the cache's thread.
    broker->deliver(messageJson(QStringLiteral("own1"), kAgentImId, QStringLiteral("hi"), 1000, 250),
                    kCustomer);
    ASSERT_TRUE(waitUntil([&] { return *done; }, kChatAnswerWait));
    ASSERT_EQ(chat->messages().count(), 1);
    EXPECT_EQ(chat->messages().at(0)->status, 250);
    EXPECT_TRUE(waitUntil([&] { return readCache().size() == 1 && readCache().at(0)->status == 250; },
                          kChatAnswerWait));
}

// The cache never holds a run with a hole: a newest page that does not reach the cached
// messages replaces them (on screen and on disk), and paging goes on from the page's oldest
// message; after a failed load, live messages are not stored above an old cached run.
TEST_F(ChatTest, NoHoleBetweenTheCacheAndTheNewestPage) {
    seedCache({message(QStringLiteral("m1"), kCustomer, QStringLiteral("1"), 1000),
               message(QStringLiteral("m2"), kCustomer, QStringLiteral("2"), 2000)});
    auto chat = make();
    auto done = std::make_shared<bool>(false);
    spawn(loadAndMark(chat, customer(), done));
    ASSERT_TRUE(waitUntil([&] { return chat->messages().count() == 2; }, kChatAnswerWait));
    api->pages.last()->resolve({message(QStringLiteral("m21"), kCustomer, QStringLiteral("21"), 21000),
                                message(QStringLiteral("m20"), kCustomer, QStringLiteral("20"), 20000)});
    ASSERT_TRUE(waitUntil([&] { return *done; }, kChatAnswerWait));
    EXPECT_EQ(ids(chat->messages()), (QStringList{QStringLiteral("m21"), QStringLiteral("m20")}));
    QStringList cached;
    for (const auto& m : readCache())
        cached << *m->messageId;
    EXPECT_EQ(cached, (QStringList{QStringLiteral("m21"), QStringLiteral("m20")}));
    chat->requestOlderMessages();
    ASSERT_TRUE(waitUntil([&] { return api->pages.pending().size() == 1; }, kChatAnswerWait));
    EXPECT_EQ(api->pages.last()->args.at(1), L1("20000"));
    api->pages.last()->resolve({message(QStringLiteral("m19"), kCustomer, QStringLiteral("19"), 19000)});
    ASSERT_TRUE(waitUntil([&] { return readCache().size() == 3; }, kChatAnswerWait));

    // A page that reaches the cache joins it: nothing is dropped.
    auto again = make();
    done = std::make_shared<bool>(false);
    spawn(loadAndMark(again, customer(), done));
    ASSERT_TRUE(waitUntil([&] { return again->messages().count() == 3; }, kChatAnswerWait));
    api->pages.last()->resolve({message(QStringLiteral("m22"), kCustomer, QStringLiteral("22"), 22000),
                                message(QStringLiteral("m21"), kCustomer, QStringLiteral("21"), 21000)});
    ASSERT_TRUE(waitUntil([&] { return *done; }, kChatAnswerWait));
    EXPECT_EQ(again->messages().count(), 4);
    EXPECT_TRUE(waitUntil([&] { return readCache().size() == 4; }, kChatAnswerWait));

    // The newest page failed: a live message is shown but not stored above the old run.
    chat->close();
    again->close();
    auto offline = make();
    done = std::make_shared<bool>(false);
    spawn(loadAndMark(offline, customer(), done));
    ASSERT_TRUE(waitUntil([&] { return offline->messages().count() == 4; }, kChatAnswerWait));
    api->pages.last()->fail(
        NetworkException(NetworkErrorType::noConnection, QStringLiteral("network_no_connection")));
    ASSERT_TRUE(waitUntil([&] { return *done; }, kChatAnswerWait));
    broker->deliver(messageJson(QStringLiteral("m90"), kCustomer, QStringLiteral("90"), 90000), kCustomer);
    EXPECT_EQ(offline->messages().at(0)->messageId, L1("m90"));
    QTest::qWait(150);
    EXPECT_EQ(readCache().size(), 4);

    // An older page asked for while the newest page was awaited belongs to the run that the
    // newest page replaced: neither shown nor stored.
    offline->close();
    auto paging = make();
    done = std::make_shared<bool>(false);
    spawn(loadAndMark(paging, customer(), done));
    ASSERT_TRUE(
        waitUntil([&] { return paging->messages().count() == 4 && !paging->isLoading(); }, kChatAnswerWait));
    const auto newest = api->pages.last();
    paging->requestOlderMessages();
    ASSERT_EQ(api->pages.pending().size(), 2);
    const auto older = api->pages.last();
    EXPECT_EQ(older->args.at(1), L1("19000"));
    newest->resolve({message(QStringLiteral("m99"), kCustomer, QStringLiteral("99"), 99000)});
    ASSERT_TRUE(waitUntil([&] { return *done; }, kChatAnswerWait));
    older->resolve({message(QStringLiteral("m18"), kCustomer, QStringLiteral("18"), 18000)});
    ASSERT_TRUE(waitUntil([&] { return !paging->isLoadingMore(); }, kChatAnswerWait));
    EXPECT_EQ(ids(paging->messages()), QStringList{QStringLiteral("m99")});
    QTest::qWait(100);
    EXPECT_EQ(readCache().size(), 1);
    paging->requestOlderMessages();
    ASSERT_TRUE(waitUntil([&] { return api->pages.pending().size() == 1; }, kChatAnswerWait));
    EXPECT_EQ(api->pages.last()->args.at(1), L1("99000"));
}

// After a logout or a sign-in again (another login or the same one), nothing of the session
// is left on disk: cache writes still queued when the session was wiped do not run, and the
// status map is not written again when the controller closes.
TEST_F(ChatTest, SessionWipeLeavesNothingBehind) {
    const QString folder = dir.path();
    enum class After { logout, anotherSignIn, theSameSignInAgain };
    for (const After after : {After::logout, After::anotherSignIn, After::theSameSignInAgain}) {
        SCOPED_TRACE(after == After::logout          ? "logout"
                     : after == After::anotherSignIn ? "new sign-in"
                                                     : "the same sign-in again");
        signIn();
        StorageService::setMessageCacheClearer([folder]() -> QCoro::Task<void> {
            MessageCacheService cache(folder);
            auto clearing = cache.clearAll();
            co_await std::move(clearing);
        });
        auto chat = make();
        open(chat);
        for (int i = 0; i < 6; ++i)
            broker->deliver(messageJson(QStringLiteral("own") + QString::number(i), kAgentImId,
                                        QStringLiteral("t"), 100 + i, 250),
                            kCustomer);
        ASSERT_EQ(chat->messages().count(), 6);
        runTask(StorageService::clearAll());
        if (after != After::logout) {
            // signIn() writes "JWT login-1".
            StorageService::saveToken(after == After::anotherSignIn ? QStringLiteral("JWT login-2")
                                                                    : QStringLiteral("JWT login-1"));
            UserInfoModel user;
            user.id = kAgentUserId;
            StorageService::saveUserInfo(user);
            StorageService::saveImUserId(kAgentImId);
        }
        QTest::qWait(200);
        chat->close();
        QTest::qWait(50);
        EXPECT_TRUE(readCache().isEmpty());
        EXPECT_FALSE(StorageService::readString(QLatin1String(StorageService::kMsgStatusCache)));
    }
    StorageService::setMessageCacheClearer({});
}

// A translation that ends while the load merges the server page keeps its text and loses
// its spinner; so does one that ends after the list was replaced.
TEST_F(ChatTest, TranslationEndingDuringTheMergeIsKept) {
    for (const bool duringMerge : {true, false}) {
        SCOPED_TRACE(duringMerge ? "during the merge" : "after the load");
        seedCache({message(QStringLiteral("m1"), kCustomer, QStringLiteral("hola"), 1000)});
        auto chat = make();
        auto done = std::make_shared<bool>(false);
        spawn(loadAndMark(chat, customer(), done));
        ASSERT_TRUE(
            waitUntil([&] { return chat->messages().count() == 1 && !chat->isLoading(); }, kChatAnswerWait));
        const auto page = api->pages.last();
        spawn(chat->translateMessageTo(chat->messages().at(0), QStringLiteral("en")));
        ASSERT_EQ(api->translations.pending().size(), 1);
        const auto translation = api->translations.last();
        TranslateModel answer;
        answer.translatedText = QStringLiteral("hello");
        page->resolve({message(QStringLiteral("m1"), kCustomer, QStringLiteral("hola"), 1000, 1)});
        if (duringMerge)
            translation->resolve(answer);
        ASSERT_TRUE(waitUntil([&] { return *done; }, kChatAnswerWait));
        if (!duringMerge)
            translation->resolve(answer);
        ASSERT_EQ(chat->messages().count(), 1);
        EXPECT_EQ(chat->messages().at(0)->translatedText, L1("hello"));
        EXPECT_NE(chat->messages().at(0)->isTranslating, true);
        chat->close();
    }
}

// ----- Sending -----

// A text handed over stays as a temporary message with its clock until the server's copy
// replaces it in place; without a copy it turns failed after the limit and can be resent.
TEST_F(ChatTest, SentTextWaitsForTheServerCopy) {
    auto chat = make();
    open(chat);
    auto quoted = message(QStringLiteral("c1"), kCustomer, QStringLiteral("question"), 5);
    chat->setQuoteMessage(quoted);
    chat->changeInputText(QStringLiteral("answer"));
    QSignalSpy resets(chat->messageModel(), &QAbstractItemModel::modelReset);
    chat->sendMessage();
    ASSERT_EQ(broker->publishes.size(), 1);
    EXPECT_EQ(broker->publishes[0].recipient, kCustomer);
    EXPECT_EQ(broker->publishes[0].text, L1("answer"));
    EXPECT_EQ(broker->publishes[0].metadata, QStringLiteral(R"({"context":{"message_id":"c1"}})"));
    EXPECT_EQ(chat->sentCount(), 1);
    EXPECT_FALSE(chat->isSending());
    EXPECT_EQ(chat->inputText(), QString());
    EXPECT_EQ(chat->composerDocument()->toPlainText(), QString());
    EXPECT_FALSE(chat->hasQuote());
    ASSERT_EQ(chat->messages().count(), 1);
    const MessageModelPtr temp = chat->messages().at(0);
    EXPECT_TRUE(temp->id->startsWith(L1("temp_")));
    EXPECT_EQ(temp->status, 0);
    EXPECT_EQ(temp->recipientFullname, L1("Customer One"));
    EXPECT_EQ(temp->recipient, kCustomer);

    broker->deliver(messageJson(QStringLiteral("srv1"), kAgentImId, QStringLiteral("answer"), 100, 1),
                    kCustomer);
    ASSERT_EQ(chat->messages().count(), 1);
    EXPECT_EQ(chat->messages().at(0), temp); // the same row
    EXPECT_EQ(temp->messageId, L1("srv1"));
    EXPECT_EQ(temp->status, 1);
    EXPECT_EQ(chat->messages().find(QStringLiteral("srv1")), temp);
    EXPECT_EQ(resets.count(), 0);
    clock.advance(400ms);
    EXPECT_EQ(temp->status, 1); // confirmed: never failed by the limit

    // No copy this time: after the limit the newest page is read for it (the copy may have
    // been lost on its way back while the connection looked up), then it fails; not before.
    chat->changeInputText(QStringLiteral("lost"));
    chat->sendMessage();
    const MessageModelPtr lost = chat->messages().at(0);
    EXPECT_EQ(lost->status, 0);
    clock.advance(timing.deliveryLimit - 1ms);
    EXPECT_EQ(lost->status, 0);
    const qsizetype asked = api->pages.pending().size(); // the quote's look-up may wait too
    clock.advance(1ms);
    ASSERT_TRUE(waitUntil([&] { return api->pages.pending().size() == asked + 1; }, kChatAnswerWait))
        << "not looked up";
    EXPECT_EQ(api->pages.pending().last()->args.at(1), QString()) << "not the newest page";
    EXPECT_EQ(lost->status, 0) << "failed before the server was asked";
    api->pages.pending().last()->resolve(
        {message(QStringLiteral("srv1"), kAgentImId, QStringLiteral("answer"), 100)});
    ASSERT_TRUE(waitUntil([&] { return lost->status == ContactsModel::kFailedSendStatus; }, kChatAnswerWait));
    EXPECT_EQ(chat->messages().count(), 2);
    EXPECT_EQ(failedSends, QList<MessageModelPtr>{lost}) << "the list is told, once";

    chat->resendMessage(lost);
    ASSERT_EQ(broker->publishes.size(), 3);
    EXPECT_EQ(broker->publishes[2].text, L1("lost"));
    EXPECT_EQ(broker->publishes[2].type, L1("text"));
    EXPECT_FALSE(broker->publishes[2].metadata);
    EXPECT_EQ(chat->messages().rowOf(lost.get()), -1);
    EXPECT_EQ(chat->messages().count(), 2);
    EXPECT_EQ(chat->sentCount(), 2); // a resend does not count
}

// A sent message is paired with the server's copy by what the server gives back for it
// (the id of a status update that came first), by text and kind only as the last resort
// (normalised, oldest send first): no blank row, no second row, no false failure.
TEST_F(ChatTest, SentMessagePairsWithItsServerCopy) {
    const auto own = [](const QString& id, std::optional<QString> text, std::optional<qint64> status) {
        QJsonObject o{{QStringLiteral("message_id"), id},
                      {QStringLiteral("sender"), kAgentImId},
                      {QStringLiteral("recipient"), kCustomer},
                      {QStringLiteral("timestamp"), 100}};
        if (text) {
            o.insert(QStringLiteral("text"), *text);
            o.insert(QStringLiteral("type"), QStringLiteral("text"));
        }
        if (status)
            o.insert(QStringLiteral("status"), *status);
        return o;
    };
    // The server's copy of what was published last.
    const auto copyOfLastPublish = [&](const QString& id) {
        const auto& sent = broker->publishes.last();
        QJsonObject o = own(id, sent.text, 1);
        o.insert(QStringLiteral("type"), sent.type);
        if (sent.metadata)
            o.insert(QStringLiteral("metadata"), QJsonDocument::fromJson(sent.metadata->toUtf8()).object());
        return o;
    };
    const auto sendText = [](const std::shared_ptr<ChatController>& chat, const QString& text) {
        chat->changeInputText(text);
        chat->sendMessage();
        return chat->messages().at(0);
    };
    // Each case opens the conversation afresh, without the rows of the one before.
    const auto fresh = [&] {
        MessageCacheService cache(dir.path());
        runTask(cache.clearAll());
        auto chat = make();
        open(chat);
        return chat;
    };
    const auto noFailureAfterTheLimit = [&](const QList<MessageModelPtr>& rows) {
        clock.advance(400ms);
        for (const auto& m : rows)
            EXPECT_FALSE(m->isFailed()) << m->messageId.value_or(QString()).toStdString();
    };

    {
        SCOPED_TRACE("a status update without text comes before the copy");
        auto chat = fresh();
        const MessageModelPtr temp = sendText(chat, QStringLiteral("answer"));
        broker->deliver(own(QStringLiteral("srv1"), std::nullopt, 1), kCustomer);
        ASSERT_EQ(chat->messages().count(), 1);
        EXPECT_EQ(temp->status, 1);
        broker->deliver(own(QStringLiteral("srv1"), QStringLiteral("answer"), std::nullopt), kCustomer);
        ASSERT_EQ(chat->messages().count(), 1);
        EXPECT_EQ(chat->messages().at(0), temp);
        EXPECT_EQ(temp->messageId, L1("srv1"));
        EXPECT_EQ(temp->text, L1("answer"));
        EXPECT_EQ(temp->status, 1);
        noFailureAfterTheLimit({temp});
    }
    {
        SCOPED_TRACE("the server trimmed and normalised the text");
        auto chat = fresh();
        const MessageModelPtr temp = sendText(chat, QString::fromUtf8("  cafe\xcc\x81   ok \n"));
        broker->deliver(own(QStringLiteral("srv2"), QString::fromUtf8("caf\xc3\xa9 ok"), 1), kCustomer);
        ASSERT_EQ(chat->messages().count(), 1);
        EXPECT_EQ(temp->messageId, L1("srv2"));
        noFailureAfterTheLimit({temp});
    }
    {
        SCOPED_TRACE("a resent voice message");
        auto chat = fresh();
        QJsonObject voice = messageJson(QStringLiteral("v1"), kAgentImId, QString(), 10, -100);
        voice.insert(QStringLiteral("metadata"),
                     QJsonObject{{QStringLiteral("type"), QStringLiteral("audio")},
                                 {QStringLiteral("src"), QStringLiteral("https://cdn.example/v.ogg")}});
        broker->deliver(voice, kCustomer);
        chat->resendMessage(chat->messages().at(0));
        ASSERT_EQ(chat->messages().count(), 1);
        const MessageModelPtr temp = chat->messages().at(0);
        broker->deliver(copyOfLastPublish(QStringLiteral("srv3")), kCustomer);
        ASSERT_EQ(chat->messages().count(), 1);
        EXPECT_EQ(chat->messages().at(0), temp);
        EXPECT_EQ(temp->messageId, L1("srv3"));
        EXPECT_EQ(temp->resolvedType(), L1("audio"));
        ASSERT_TRUE(temp->metadata);
        EXPECT_EQ(temp->metadata->src, L1("https://cdn.example/v.ogg"));
        noFailureAfterTheLimit({temp});
    }
    {
        SCOPED_TRACE("two equal texts: the oldest send takes the first copy");
        auto chat = fresh();
        const MessageModelPtr first = sendText(chat, QStringLiteral("ok"));
        const MessageModelPtr second = sendText(chat, QStringLiteral("ok"));
        broker->deliver(own(QStringLiteral("a"), QStringLiteral("something else"), 1), kCustomer);
        broker->deliver(own(QStringLiteral("srv4"), QStringLiteral("ok"), 1), kCustomer);
        EXPECT_EQ(first->messageId, L1("srv4"));
        EXPECT_TRUE(second->id->startsWith(L1("temp_")));
        broker->deliver(own(QStringLiteral("srv5"), QStringLiteral("ok"), 1), kCustomer);
        EXPECT_EQ(second->messageId, L1("srv5"));
        EXPECT_EQ(ids(chat->messages()),
                  (QStringList{QStringLiteral("a"), QStringLiteral("srv5"), QStringLiteral("srv4")}));
        noFailureAfterTheLimit({first, second});
    }
}

// A send while disconnected leaves one failed message, an empty composer and no quote.
TEST_F(ChatTest, SendWhileDisconnected) {
    auto chat = make();
    open(chat);
    broker->publishError = QStringLiteral("未连接");
    chat->setQuoteMessage(message(QStringLiteral("c1"), kCustomer, QStringLiteral("q"), 5));
    chat->changeInputText(QStringLiteral("  "));
    LogCapture log;
    chat->sendMessage();
    ASSERT_EQ(chat->messages().count(), 1);
    EXPECT_EQ(chat->messages().at(0)->status, ContactsModel::kFailedSendStatus);
    EXPECT_EQ(chat->messages().at(0)->text, L1("  ")); // blanks are sent as typed
    EXPECT_EQ(chat->sentCount(), 0);
    EXPECT_FALSE(chat->isSending());
    EXPECT_FALSE(chat->hasQuote());
    EXPECT_TRUE(log.contains(QStringLiteral("❌ Chat: MQTT 发送消息失败: 未连接")));

    chat->changeInputText(QString());
    chat->sendMessage(); // empty: nothing
    EXPECT_EQ(broker->publishes.size(), 1);
}

// A media resend republishes the metadata without the old failure record.
TEST_F(ChatTest, MediaResendStripsTheFailureRecord) {
    auto chat = make();
    open(chat);
    QJsonObject failed = messageJson(QStringLiteral("img1"), kAgentImId, QString(), 10, -100);
    failed.insert(QStringLiteral("metadata"),
                  QJsonObject{{QStringLiteral("type"), QStringLiteral("image")},
                              {QStringLiteral("src"), QStringLiteral("https://cdn.example/a.png")},
                              {QStringLiteral("message_resource"),
                               QJsonObject{{QStringLiteral("status"), QStringLiteral("failed")},
                                           {QStringLiteral("status_error"), QStringLiteral("boom")}}}});
    broker->deliver(failed, kCustomer);
    const MessageModelPtr shown = chat->messages().at(0);
    chat->resendMessage(shown);
    ASSERT_EQ(broker->publishes.size(), 1);
    EXPECT_EQ(broker->publishes[0].type, L1("image"));
    ASSERT_TRUE(broker->publishes[0].metadata);
    EXPECT_TRUE(broker->publishes[0].metadata->contains(L1("https://cdn.example/a.png")));
    EXPECT_FALSE(broker->publishes[0].metadata->contains(L1("message_resource")));
    EXPECT_FALSE(broker->publishes[0].metadata->contains(L1("boom")));
    EXPECT_TRUE(shown->metadata->messageResource); // the old message is left as it was
}

TEST_F(ChatTest, QuotedIdPrecedence) {
    const auto make = [](const char* json) {
        return MessageModel::fromJson(QJsonDocument::fromJson(json).object());
    };
    struct Case {
        const char* json;
        std::optional<QString> expected;
    };
    const QList<Case> cases = {
        {R"({"_id":"i","message_id":"m","attributes":{"dire21_message_id":"d","whatsapp_message_echo_id":"e"},
             "metadata":{"message_resource":{"message_id":"r"}}})",
         QStringLiteral("r")},
        {R"({"_id":"i","message_id":"m","attributes":{"dire21_message_id":"d","whatsapp_message_echo_id":"e"}})",
         QStringLiteral("e")},
        {R"({"_id":"i","message_id":"m","attributes":{"dire21_message_id":"d"}})", QStringLiteral("d")},
        {R"({"_id":"i","message_id":"m"})", QStringLiteral("m")},
        {R"({"_id":"i"})", QStringLiteral("i")},
        {R"({"text":"x"})", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ChatController::quotedIdOf(*make(c.json)), c.expected) << c.json;
}

TEST_F(ChatTest, ImageMimeTypes) {
    const QList<std::pair<QString, QString>> cases = {
        {QStringLiteral("a.png"), QStringLiteral("image/png")},
        {QStringLiteral("a.GIF"), QStringLiteral("image/gif")},
        {QStringLiteral("a.webp"), QStringLiteral("image/webp")},
        {QStringLiteral("b.bmp"), QStringLiteral("image/bmp")},
        {QStringLiteral("noext"), QStringLiteral("image/jpeg")},
        {QStringLiteral("a.tiff"), QStringLiteral("image/jpeg")},
    };
    for (const auto& [name, mime] : cases)
        EXPECT_EQ(ChatController::imageMimeType(name), mime) << name.toStdString();
}

// An image upload sends only the file's own name, its decoded size and MIME type, then the
// media message with the quote, which stays set.
TEST_F(ChatTest, ImageUploadThenMediaSend) {
    auto chat = make();
    open(chat);
    const QString path = dir.filePath(QStringLiteral("shot.png"));
    QImage picture(30, 20, QImage::Format_RGB32);
    picture.fill(Qt::red);
    ASSERT_TRUE(picture.save(path));
    chat->setQuoteMessage(message(QStringLiteral("c1"), kCustomer, QStringLiteral("q"), 5));
    api->uploads.answer = [](const QStringList&) {
        UploadImageModel m;
        m.url = QStringLiteral("https://cdn.example/shot.png");
        m.uid = QStringLiteral("u1");
        return m;
    };
    api->mediaSends.answer = [](const QStringList&) { return std::make_shared<MessageModel>(); };
    runTask(chat->uploadImage(path));
    ASSERT_EQ(api->uploads.count(), 1);
    EXPECT_EQ(api->uploads.last()->args.at(0), L1("shot.png"));
    EXPECT_EQ(api->uploads.last()->args.at(1), kAgentUserId);
    ASSERT_EQ(api->mediaSends.count(), 1);
    const QStringList args = api->mediaSends.last()->args;
    EXPECT_EQ(args.at(0), kProjectA);
    EXPECT_EQ(args.at(1), kRequest);
    EXPECT_EQ(args.at(2), L1("image"));
    EXPECT_EQ(
        args.at(3),
        QStringLiteral(
            R"({"name":"shot.png","src":"https://cdn.example/shot.png","type":"image/png","width":30,"height":20,"uid":"u1"})"));
    EXPECT_EQ(args.at(4), QStringLiteral(R"({"message_id":"c1"})"));
    EXPECT_TRUE(chat->hasQuote());
    EXPECT_FALSE(chat->isSending());

    // A video: the name without its folders, no size, "video/mp4".
    const QString video = dir.filePath(QStringLiteral("clip.mp4"));
    QFile file(video);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(1000, 'v'));
    file.close();
    runTask(chat->uploadVideo(video));
    ASSERT_EQ(api->uploads.count(), 2);
    EXPECT_EQ(api->uploads.last()->args.at(0), L1("clip.mp4"));
    EXPECT_EQ(api->uploads.last()->args.at(2), L1("1000"));
    EXPECT_TRUE(api->mediaSends.last()->args.at(3).contains(L1(R"("type":"video/mp4")")));
}

// An upload that fails tells the agent (the failure's own text, or "Upload failed" where there
// is none) and sends nothing: no media message, nothing on the list, the composer free again.
TEST_F(ChatTest, AFailedUploadSaysSoAndSendsNothing) {
    auto overlay = std::make_shared<RecordingIndicator>();
    LoadingIndicator::setInstance(overlay);
    const std::shared_ptr<void> restore(nullptr, [](void*) { LoadingIndicator::setInstance(nullptr); });
    auto chat = make();
    open(chat, {message(QStringLiteral("m1"), kCustomer, QStringLiteral("one"), 1000)});
    const QString picture = dir.filePath(QStringLiteral("shot.png"));
    QImage green(8, 8, QImage::Format_RGB32);
    green.fill(Qt::green);
    ASSERT_TRUE(green.save(picture));
    const QString video = dir.filePath(QStringLiteral("clip.mp4"));
    QFile file(video);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(2000, 'v'));
    file.close();
    const QString uploadFailed = AppTranslations::tr(QStringLiteral("uploadFailed"));
    ASSERT_EQ(uploadFailed, QStringLiteral("Upload failed"));

    struct Row {
        const char* name;
        QString path;
        bool image;
        std::function<void(Call<UploadImageModel>&)> answer; // none: no upload goes out
        QString toast;
    };
    const QList<Row> rows = {
        {"a picture whose upload times out", picture, true,
         [](Call<UploadImageModel>& c) { c.fail(NetworkException::overallTimeout()); },
         AppTranslations::tr(QStringLiteral("network_timeout"))},
        {"a video the server refuses", video, false,
         [](Call<UploadImageModel>& c) { c.fail(ServerException(500, QStringLiteral("File too large"))); },
         QStringLiteral("File too large")},
        {"an answer without the file's address", video, false,
         [](Call<UploadImageModel>& c) { c.resolve(UploadImageModel{}); }, uploadFailed},
        {"a picture that cannot be read", dir.filePath(QStringLiteral("gone.png")), true, nullptr,
         uploadFailed},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        overlay->events.clear();
        const int uploads = api->uploads.count();
        auto done = std::make_shared<bool>(false);
        spawn([](std::shared_ptr<ChatController> c, QString path, bool image,
                 std::shared_ptr<bool> flag) -> QCoro::Task<void> {
            if (image)
                co_await c->uploadImage(path);
            else
                co_await c->uploadVideo(path);
            *flag = true;
        }(chat, row.path, row.image, done));
        if (row.answer) {
            ASSERT_TRUE(waitUntil([&] { return api->uploads.pending().size() == 1; }, kChatAnswerWait));
            EXPECT_TRUE(chat->isSending());
            row.answer(*api->uploads.last());
        }
        ASSERT_TRUE(waitUntil([&] { return *done; }, kChatAnswerWait));
        EXPECT_EQ(api->uploads.count(), uploads + (row.answer ? 1 : 0));
        EXPECT_EQ(overlay->toasts(), QStringList{row.toast});
        EXPECT_EQ(api->mediaSends.count(), 0);
        EXPECT_TRUE(broker->publishes.isEmpty());
        EXPECT_EQ(ids(chat->messages()), QStringList{QStringLiteral("m1")});
        EXPECT_FALSE(chat->isSending());
    }
}

// A session change while an upload runs stops it before the media send.
TEST_F(ChatTest, SessionChangeDuringUploadStopsTheSend) {
    auto chat = make();
    open(chat);
    const QString path = dir.filePath(QStringLiteral("a.jpg"));
    QImage picture(4, 4, QImage::Format_RGB32);
    picture.fill(Qt::blue);
    ASSERT_TRUE(picture.save(path));
    spawn(chat->uploadImage(path));
    ASSERT_TRUE(waitUntil([&] { return api->uploads.pending().size() == 1; }, kChatAnswerWait));
    EXPECT_TRUE(chat->isSending());
    StorageService::saveToken(QStringLiteral("JWT another-session"));
    UploadImageModel uploaded;
    uploaded.url = QStringLiteral("https://cdn.example/a.jpg");
    api->uploads.last()->resolve(uploaded);
    QCoreApplication::processEvents();
    EXPECT_EQ(api->mediaSends.count(), 0);
}

// With no more history a missing quote is given up at the first attempt, without a page.
TEST_F(ChatTest, QuoteGivenUpWithoutMoreHistory) {
    auto chat = make();
    open(chat, {message(QStringLiteral("m1"), kCustomer, QStringLiteral("x"), 1000)});
    chat->requestOlderMessages();
    ASSERT_TRUE(waitUntil([&] { return api->pages.pending().size() == 1; }, kChatAnswerWait));
    api->pages.last()->resolve({});
    ASSERT_TRUE(waitUntil([&] { return !chat->hasMoreHistory(); }, kChatAnswerWait));
    const int pages = api->pages.count();
    QJsonObject quoting = messageJson(QStringLiteral("q1"), kCustomer, QStringLiteral("re"), 2000);
    quoting.insert(QStringLiteral("metadata"),
                   QJsonObject{{QStringLiteral("context"),
                                QJsonObject{{QStringLiteral("message_id"), QStringLiteral("gone")}}}});
    broker->deliver(quoting, kCustomer);
    clock.advance(100ms);
    EXPECT_EQ(api->pages.count(), pages);
}

// scrollToMessage finds the row by any id and asks the view for it.
TEST_F(ChatTest, ScrollToMessageAndFocusJump) {
    auto chat = make();
    open(chat, {message(QStringLiteral("m2"), kCustomer, QStringLiteral("b"), 2),
                message(QStringLiteral("m1"), kCustomer, QStringLiteral("a"), 1)});
    QSignalSpy scrolls(chat.get(), &ChatController::scrollToRowRequested);
    chat->scrollToMessage(QStringLiteral("nope"));
    EXPECT_EQ(scrolls.count(), 0);
    chat->scrollToMessage(QStringLiteral("m1"));
    ASSERT_EQ(scrolls.count(), 1);
    EXPECT_EQ(scrolls.at(0).at(0).toInt(), 1);
    EXPECT_DOUBLE_EQ(scrolls.at(0).at(1).toDouble(), 0.3);
    EXPECT_EQ(scrolls.at(0).at(2).toInt(), 300);
    QSignalSpy jumps(chat.get(), &ChatController::jumpToNewestRequested);
    chat->composerFocusChanged(false);
    chat->composerFocusChanged(true);
    clock.advance(timing.jumpDelay - 1ms);
    EXPECT_EQ(jumps.count(), 0);
    clock.advance(1ms);
    EXPECT_EQ(jumps.count(), 1);
    // Each focus jumps once, a second one before the first has jumped as well.
    chat->composerFocusChanged(true);
    clock.advance(timing.jumpDelay / 2);
    chat->composerFocusChanged(true);
    clock.advance(timing.jumpDelay);
    EXPECT_EQ(jumps.count(), 3);
}

// ----- Translation -----

TEST_F(ChatTest, LanguageComparison) {
    struct Case {
        const char* a;
        const char* b;
        bool same;
    };
    const QList<Case> cases = {{"zh", "zh_CN", true}, {"zh", "zh_TW", false},   {"zh-TW", "zh_TW", true},
                               {"en", "en_US", true}, {"fr", "es_ES", false},   {"zh-Hant", "zh_TW", true},
                               {"es", "es_ES", true}, {"zh_CN", "zh-TW", false}};
    for (const Case& c : cases)
        EXPECT_EQ(ChatController::isSameLanguage(QString::fromLatin1(c.a), QString::fromLatin1(c.b)), c.same)
            << c.a << " " << c.b;
}

// Typing a, 200 ms, b, 500 ms makes one request, for "ab"; its answer fills the preview and
// "Use" takes it with the caret at the end.
TEST_F(ChatTest, InputTranslationDebounceAndUse) {
    auto chat = make();
    open(chat);
    chat->toggleTranslateMode();
    chat->changeInputText(QStringLiteral("a"));
    clock.advance(200ms);
    chat->changeInputText(QStringLiteral("ab"));
    clock.advance(timing.translateDebounce - 1ms);
    EXPECT_EQ(api->inputTranslations.count(), 0);
    clock.advance(1ms);
    ASSERT_TRUE(waitUntil([&] { return api->inputTranslations.count() == 1; }, 1s));
    clock.advance(100ms);
    EXPECT_EQ(api->inputTranslations.count(), 1);
    EXPECT_EQ(api->inputTranslations.last()->args.at(2), L1("ab"));
    EXPECT_TRUE(chat->isTranslatingInput());
    EXPECT_FALSE(chat->canUseTranslation());
    TranslateModel answer;
    answer.translatedText = QStringLiteral("AB");
    answer.detectedSourceLanguage = QStringLiteral("en");
    api->inputTranslations.last()->resolve(answer);
    EXPECT_EQ(chat->translatedInputText(), L1("AB"));
    EXPECT_EQ(chat->detectedSourceLanguage(), L1("en"));
    EXPECT_TRUE(chat->canUseTranslation());
    QSignalSpy caret(chat.get(), &ChatController::composerCursorToEndRequested);
    chat->useTranslation();
    EXPECT_EQ(chat->inputText(), L1("AB"));
    EXPECT_EQ(chat->composerDocument()->toPlainText(), L1("AB"));
    EXPECT_EQ(caret.count(), 1);
    EXPECT_EQ(chat->translatedInputText(), QString());
    chat->useTranslation(); // empty preview: nothing
    EXPECT_EQ(caret.count(), 1);
}

// Answers that no longer belong are dropped: after a conversation switch, and one for text
// that was typed over.
TEST_F(ChatTest, StaleInputTranslationsAreDropped) {
    auto chat = make();
    open(chat);
    chat->changeInputText(QStringLiteral("hello"));
    chat->toggleTranslateMode(); // on with text: at once
    ASSERT_EQ(api->inputTranslations.count(), 1);
    const auto first = api->inputTranslations.last();
    open(chat, {}, customer(QStringLiteral("cust-2"), QStringLiteral("req-2")));
    TranslateModel answer;
    answer.translatedText = QStringLiteral("HELLO");
    first->resolve(answer);
    EXPECT_EQ(chat->translatedInputText(), QString());
    EXPECT_FALSE(chat->canUseTranslation());

    chat->changeInputText(QStringLiteral("one"));
    clock.advance(timing.translateDebounce);
    ASSERT_TRUE(waitUntil([&] { return api->inputTranslations.count() == 2; }, kChatAnswerWait));
    const auto stale = api->inputTranslations.last();
    chat->changeInputText(QStringLiteral("one two"));
    answer.translatedText = QStringLiteral("UNO");
    stale->resolve(answer);
    EXPECT_EQ(chat->translatedInputText(), QString());
    EXPECT_FALSE(chat->canUseTranslation());
    clock.advance(timing.translateDebounce);
    ASSERT_TRUE(waitUntil([&] { return api->inputTranslations.count() == 3; }, kChatAnswerWait));
    EXPECT_EQ(api->inputTranslations.last()->args.at(2), L1("one two"));
}

// A shown message translated on demand; the agent's own messages never automatically.
TEST_F(ChatTest, MessageTranslationAndAutoTranslate) {
    StorageService::saveAutoTranslate(true);
    StorageService::saveTranslateTarget(QStringLiteral("fr"));
    auto chat = make();
    open(chat);
    broker->deliver(messageJson(QStringLiteral("own"), kAgentImId, QStringLiteral("mine"), 1), kCustomer);
    EXPECT_EQ(api->translations.count(), 0);
    broker->deliver(messageJson(QStringLiteral("in"), kCustomer, QStringLiteral("hello"), 2), kCustomer);
    ASSERT_EQ(api->translations.count(), 1);
    EXPECT_EQ(api->translations.last()->args,
              (QStringList{kRequest, QStringLiteral("fr"), QStringLiteral("hello"), QString()}));
    const MessageModelPtr shown = chat->messages().find(QStringLiteral("in"));
    EXPECT_EQ(shown->isTranslating, true);
    TranslateModel answer;
    answer.translatedText = QStringLiteral("bonjour");
    answer.detectedSourceLanguage = QStringLiteral("en");
    api->translations.last()->resolve(answer);
    EXPECT_EQ(shown->translatedText, L1("bonjour"));
    EXPECT_EQ(shown->translatedFrom, L1("en"));
    EXPECT_EQ(shown->translatedTo, L1("fr"));
    EXPECT_EQ(shown->isTranslating, false);

    runTask(chat->setConversationTranslateTarget(QStringLiteral("es")));
    EXPECT_EQ(chat->effectiveTranslateTarget(), L1("es"));
    auto other = make();
    EXPECT_EQ(other->conversationTranslateTargets().value(kCustomer), L1("es"));
}

// ----- Status cache -----

TEST_F(ChatTest, StatusCacheBoundAndCoalesced) {
    MessageStatusCache cache;
    for (int i = 0; i < 2001; ++i)
        cache.set(QStringLiteral("id") + QString::number(i), i);
    EXPECT_EQ(cache.writeCount(), 0); // written once, at the end of the turn
    QCoreApplication::processEvents();
    EXPECT_EQ(cache.writeCount(), 1);
    EXPECT_EQ(cache.size(), 1001);
    EXPECT_EQ(cache.order().first(), L1("id1000"));
    cache.set(QStringLiteral("id1500"), 7); // keeps its place
    cache.flush();
    MessageStatusCache reread;
    reread.load();
    EXPECT_EQ(reread.order(), cache.order());
    EXPECT_EQ(reread.value(QStringLiteral("id1500")), 7);
    EXPECT_FALSE(reread.value(QStringLiteral("id999")));
}

// ----- AI hosting -----

TEST_F(ChatTest, AiHostingFollowsTheHubAndSwitches) {
    startHub(false); // the hub's own first refresh stays unanswered: no confirmed state yet
    auto chat = make();
    auto contact = customer(QStringLiteral("+15550001"), QStringLiteral("req-1"));
    contact->leadId = QStringLiteral("lead-1");
    contact->autoEnableAiChatbot = true;
    spawn(chat->loadForContact(contact));
    ASSERT_TRUE(waitUntil([&] { return !hubApi->aiHostCalls.pending().isEmpty(); }, kChatAnswerWait));
    EXPECT_TRUE(chat->aiHostAvailable());
    EXPECT_TRUE(chat->aiHostEnabled()); // the entry's flag until the hub knows
    EXPECT_FALSE(chat->canToggleAiHost());
    for (const auto& c : hubApi->aiHostCalls.pending())
        c->resolve({QStringLiteral("lead-1")});
    ASSERT_TRUE(waitUntil([&] { return chat->aiHostStatusKnown(); }, kChatAnswerWait));
    EXPECT_TRUE(chat->aiHostEnabled());
    EXPECT_TRUE(chat->canToggleAiHost());
    for (const auto& p : api->pages.pending())
        p->resolve({});

    // A wrong-lead echo: "error_server", nothing changed.
    RecordingOverlay overlay;
    spawn(chat->toggleAiHost());
    ASSERT_EQ(api->aiHostSwitches.count(), 1);
    EXPECT_EQ(api->aiHostSwitches.last()->args,
              (QStringList{QStringLiteral("false"), QStringLiteral("lead-1"), kProjectA, kRequest}));
    EXPECT_TRUE(chat->aiHostToggling());
    AiHostSettingsModel wrong;
    wrong.leadId = QStringLiteral("lead-2");
    wrong.autoEnableAiChatbot = false;
    api->aiHostSwitches.last()->resolve(AiHostToggleResult::applied(wrong));
    EXPECT_FALSE(chat->aiHostToggling());
    EXPECT_TRUE(chat->aiHostEnabled());
    EXPECT_TRUE(overlay.events.contains(QStringLiteral("toast:") +
                                        AppTranslations::tr(QStringLiteral("error_server"))));

    // The echoed state is applied and reported to the hub.
    spawn(chat->toggleAiHost());
    AiHostSettingsModel echo;
    echo.leadId = QStringLiteral("lead-1");
    echo.autoEnableAiChatbot = false;
    api->aiHostSwitches.last()->resolve(AiHostToggleResult::applied(echo));
    EXPECT_FALSE(chat->aiHostEnabled());
    EXPECT_EQ(contact->autoEnableAiChatbot, false);
    EXPECT_EQ(hub->confirmedAiHostStatus(QStringLiteral("lead-1"), kProjectA), false);

    // Not ready: its toast, nothing changed.
    spawn(chat->toggleAiHost());
    api->aiHostSwitches.last()->resolve(AiHostToggleResult::notReadyResult());
    EXPECT_FALSE(chat->aiHostEnabled());
    EXPECT_TRUE(overlay.events.contains(QStringLiteral("toast:") +
                                        AppTranslations::tr(QStringLiteral("aiHostNotReady"))));
}

TEST_F(ChatTest, AiHostingUnavailableCases) {
    startHub();
    auto chat = make();
    // No lead id and not a WhatsApp phone conversation.
    spawn(chat->loadForContact(customer()));
    QCoreApplication::processEvents();
    EXPECT_FALSE(chat->aiHostAvailable());
    EXPECT_FALSE(chat->aiHostStatusKnown());
    // A project of its own that is not the selected one.
    auto contact = customer(QStringLiteral("c9"), QStringLiteral("req-9"));
    contact->leadId = QStringLiteral("lead-9");
    spawn(chat->loadForContact(contact, kProjectB));
    QCoreApplication::processEvents();
    EXPECT_FALSE(chat->aiHostAvailable());
    EXPECT_FALSE(chat->canToggleAiHost());
    for (const auto& p : api->pages.pending())
        p->resolve({});
}

} // namespace
} // namespace korva
