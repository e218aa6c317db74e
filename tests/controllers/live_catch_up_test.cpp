// After the live connection drops and comes back: the hub says so while it is down, fetches
// the conversation list again and merges it; the open conversation merges the newest history
// pages; a text sent before the drop is looked up there before it turns failed.
#include "chat_fakes.h"
#include "controllers/chat_controller.h"
#include "controllers/contacts_controller.h"
#include "controllers/lifecycle_aware_controller.h"
#include "controllers/main_controller.h"
#include "live/message_cache_service.h"
#include "support/manual_timers.h"
#include "support/task_runner.h"
#include "utils/async.h"
#include "workspace_fixture.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace korva {
namespace {

using namespace test;
using namespace std::chrono_literals;
using L1 = QLatin1String;

const QString kLiveCustomer = QStringLiteral("cust-1");
const QString kLiveRequest = QStringLiteral("req-1");

QStringList liveRecipients(const QList<ContactsModelPtr>& rows) {
    QStringList out;
    for (const auto& r : rows)
        out.append(r->recipient.value_or(QStringLiteral("?")));
    return out;
}

MessageModelPtr liveMessage(const QString& id, const QString& sender, const QString& text, qint64 timestamp,
                            std::optional<qint64> status = std::nullopt) {
    QJsonObject o{{QStringLiteral("message_id"), id},
                  {QStringLiteral("sender"), sender},
                  {QStringLiteral("recipient"), kLiveCustomer},
                  {QStringLiteral("text"), text},
                  {QStringLiteral("type"), QStringLiteral("text")},
                  {QStringLiteral("timestamp"), timestamp}};
    if (status)
        o.insert(QStringLiteral("status"), *status);
    return MessageModel::fromJson(o);
}

MessageModelPtr liveFromCustomer(const QString& id, qint64 timestamp) {
    return liveMessage(id, kLiveCustomer, QStringLiteral("text of ") + id, timestamp);
}

QStringList liveIds(const MessageListModel& list) {
    QStringList out;
    for (const auto& m : list.items())
        out.append(m->messageId.value_or(m->id.value_or(QStringLiteral("?"))));
    return out;
}

class LiveCatchUp : public WorkspaceTest {
protected:
    void SetUp() override {
        WorkspaceTest::SetUp();
        ASSERT_TRUE(dir.isValid());
        chatApi = std::make_shared<FakeChatApi>();
        chatBroker = std::make_shared<FakeChatBroker>();
    }
    void TearDown() override {
        if (chat)
            chat->close();
        for (auto* endpoint : {&api->conversationCalls, &api->archivedCalls, &api->favoriteCalls})
            for (const auto& c : endpoint->pending())
                c->fail(std::runtime_error("test over"));
        for (const auto& c : api->aiHostCalls.pending())
            c->fail(std::runtime_error("test over"));
        for (const auto& c : api->channelCalls.pending())
            c->fail(std::runtime_error("test over"));
        for (const auto& c : chatApi->pages.pending())
            c->fail(std::runtime_error("test over"));
        for (const auto& c : chatApi->aiHostSwitches.pending())
            c->fail(std::runtime_error("test over"));
        std::weak_ptr<ChatController> gone = chat;
        chat.reset();
        EXPECT_TRUE(waitUntil([&] { return gone.expired(); }, 3s));
        MainController::setReconnectingNoticeDelayForTesting(10s);
        WorkspaceTest::TearDown();
        for (int i = 0; i < 4; ++i)
            QCoreApplication::processEvents();
    }

    std::shared_ptr<ContactsController> startStore(QList<ContactsModelPtr> rows) {
        const int callsBefore = api->conversationCalls.count();
        auto store = DependencyRegistry::instance().put<ContactsController>(
            std::make_shared<ContactsController>(context));
        EXPECT_EQ(api->conversationCalls.count(), callsBefore + 1);
        api->conversationCalls.last()->resolve(std::move(rows));
        EXPECT_TRUE(waitUntil([&] { return store->isListeningToPulse(); }, 1s));
        for (const auto& c : api->favoriteCalls.pending())
            c->resolve({});
        for (const auto& c : api->channelCalls.pending())
            c->resolve({QStringLiteral("site"), std::nullopt});
        return store;
    }

    // A chat controller on the started hub with the conversation open and its first page shown.
    void openChat(const std::shared_ptr<MainController>& hub, QList<MessageModelPtr> page,
                  std::chrono::milliseconds deliveryLimit = 300ms) {
        startChat(hub, deliveryLimit);
        if (HasFatalFailure())
            return;
        chatApi->pages.pending().first()->resolve(std::move(page));
        ASSERT_TRUE(waitUntil([&] { return !chat->isLoading(); }, 2s));
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }
    // The same until its first page is asked for, unanswered.
    void startChat(const std::shared_ptr<MainController>& hub,
                   std::chrono::milliseconds deliveryLimit = 300ms) {
        ChatContext c;
        c.api = chatApi;
        c.broker = chatBroker;
        c.hub = [hub] { return hub; };
        c.cacheFolder = dir.path();
        c.timing.deliveryLimit = deliveryLimit;
        c.timing.jumpDelay = 10ms;
        chat = std::make_shared<ChatController>(c);
        chat->init();
        auto contact = std::make_shared<ContactsModel>();
        contact->recipient = kLiveCustomer;
        contact->conversWith = kLiveRequest;
        spawn(chat->loadForContact(contact));
        ASSERT_TRUE(waitUntil([&] { return chatApi->pages.pending().size() == 1; }, 2s));
    }
    // The drop and the reconnection, as the broker service reports them to the hub.
    void dropAndReconnect() {
        broker->fireDisconnected();
        broker->fireConnected();
        QCoreApplication::processEvents();
    }
    // The catch-up's next page request, answered.
    void answerPage(QList<MessageModelPtr> page) {
        ASSERT_TRUE(waitUntil([&] { return chatApi->pages.pending().size() == 1; }, 2s));
        chatApi->pages.pending().first()->resolve(std::move(page));
    }
    QList<MessageModelPtr> readCache() {
        MessageCacheService cache(dir.path());
        return runTask(cache.load(kAgentUserId, kProjectA + QLatin1Char('_') + kLiveCustomer, 500));
    }
    QStringList cachedIds() {
        QStringList ids;
        for (const auto& m : readCache())
            ids.append(*m->messageId);
        return ids;
    }

    QTemporaryDir dir;
    std::shared_ptr<FakeChatApi> chatApi;
    std::shared_ptr<FakeChatBroker> chatBroker;
    std::shared_ptr<ChatController> chat;
};

// A first connection before the list store exists fetches nothing more (the store's own
// fetch goes out after the subscription); each later one fetches the list, the favourites and
// the archive again and merges the list into the rows on screen: the same row objects, moved
// and changed in place (no reset), new rows added, unread counts kept.
TEST_F(LiveCatchUp, EveryReconnectionAfterTheFirstMergesTheList) {
    auto hub = startHub();
    auto store = startStore({row(QStringLiteral("c1"), 1), row(QStringLiteral("c2"), 2)});
    const ContactsModelPtr c1 = store->activeConversations().at(0);
    hub->unreadCounts()->increment(QStringLiteral("c2"));
    hub->unreadCounts()->increment(QStringLiteral("c2"));
    EXPECT_EQ(api->conversationCalls.count(), 1) << "the first connection refetched";

    QSignalSpy resets(&store->activeConversations(), &ObservableListBase::aboutToReset);
    dropAndReconnect();
    ASSERT_EQ(api->conversationCalls.count(), 2);
    EXPECT_EQ(api->conversationCalls.last()->args, (QStringList{kProjectA, QStringLiteral("member-1")}));
    EXPECT_EQ(api->favoriteCalls.pending().size(), 1);
    auto changed = row(QStringLiteral("c1"), 7);
    changed->text = QStringLiteral("written while down");
    api->conversationCalls.last()->resolve(
        {row(QStringLiteral("c3"), 9), changed, row(QStringLiteral("c2"), 2)});
    ASSERT_TRUE(waitUntil([&] { return api->archivedCalls.pending().size() == 1; }, 1s))
        << "the archive is fetched again too";

    EXPECT_EQ(liveRecipients(store->activeConversations().items()),
              (QStringList{QStringLiteral("c3"), QStringLiteral("c1"), QStringLiteral("c2")}));
    EXPECT_EQ(store->activeConversations().at(1), c1) << "the row on screen was replaced";
    EXPECT_EQ(c1->text, L1("written while down"));
    EXPECT_EQ(c1->timestamp, 7);
    EXPECT_EQ(resets.count(), 0);
    EXPECT_EQ(hub->unreadCounts()->value(QStringLiteral("c2")), 2);
    EXPECT_EQ(liveRecipients(StorageService::loadCachedConversations(kProjectA, QStringLiteral("member-1"))),
              (QStringList{QStringLiteral("c3"), QStringLiteral("c1"), QStringLiteral("c2")}));

    // And again at the next reconnection.
    dropAndReconnect();
    EXPECT_EQ(api->conversationCalls.count(), 3);
}

QList<ContactsModelPtr> liveLongAnswer(const QString& skip) {
    QList<ContactsModelPtr> rows;
    for (int i = 0; i < ContactsController::kPrepareOffThreadRows + 20; ++i)
        if (const QString name = QStringLiteral("l%1").arg(i); name != skip)
            rows.append(row(name, 1000 - i));
    return rows;
}

// What comes live while the catch-up's list request is on its way is newer than the answer:
// a conversation with a newer live message keeps it and its place on top, one whose first
// message came meanwhile stays with its count; the rest follows the answer. The same with an
// answer long enough to be made ready elsewhere.
TEST_F(LiveCatchUp, CatchUpKeepsWhatCameWhileItsListWasFetched) {
    auto hub = startHub();
    for (const bool longList : {false, true}) {
        SCOPED_TRACE(longList ? "long answer" : "short answer");
        QList<ContactsModelPtr> before{row(QStringLiteral("c1"), 1), row(QStringLiteral("c2"), 2)};
        if (longList)
            before.append(liveLongAnswer(QString()));
        auto store = startStore(before);
        const ContactsModelPtr c1 = store->activeConversations().at(0);
        const int callsBefore = api->conversationCalls.count();
        dropAndReconnect();
        const auto live = [&](const QString& id, const QString& who, qint64 at) {
            broker->deliver(MqttCallbackType::messageAdded,
                            QJsonObject{{QStringLiteral("message_id"), id},
                                        {QStringLiteral("sender"), who},
                                        {QStringLiteral("recipient"), who},
                                        {QStringLiteral("text"), QStringLiteral("live ") + id},
                                        {QStringLiteral("timestamp"), at}},
                            who);
        };
        live(QStringLiteral("m1"), QStringLiteral("c1"), 5000);
        live(QStringLiteral("m2"), QStringLiteral("fresh"), 5001);
        QList<ContactsModelPtr> answer{row(QStringLiteral("c2"), 2), row(QStringLiteral("c1"), 1)};
        if (longList)
            answer.append(liveLongAnswer(QStringLiteral("l3")));
        ASSERT_EQ(api->conversationCalls.count(), callsBefore + 1);
        api->conversationCalls.last()->resolve(answer);
        QStringList expected{QStringLiteral("fresh"), QStringLiteral("c1"), QStringLiteral("c2")};
        if (longList)
            for (const auto& r : liveLongAnswer(QStringLiteral("l3")))
                expected.append(*r->recipient);
        ASSERT_TRUE(
            waitUntil([&] { return liveRecipients(store->activeConversations().items()) == expected; }, 20s))
            << liveRecipients(store->activeConversations().items())
                   .mid(0, 5)
                   .join(QLatin1Char(','))
                   .toStdString();
        EXPECT_EQ(store->activeConversations().at(1), c1) << "the row on screen was replaced";
        EXPECT_EQ(c1->text, L1("live m1"));
        EXPECT_EQ(c1->timestamp, 5000);
        EXPECT_EQ(store->activeConversations().at(0)->text, L1("live m2"));
        EXPECT_EQ(hub->unreadCounts()->value(QStringLiteral("fresh")), 1);
        EXPECT_EQ(hub->unreadCounts()->value(QStringLiteral("c1")), 1) << "counted twice";
        EXPECT_EQ(hub->unreadCounts()->total(), 2);
        EXPECT_TRUE(waitUntil(
            [&] {
                return liveRecipients(
                           StorageService::loadCachedConversations(kProjectA, QStringLiteral("member-1")))
                           .mid(0, 3) == expected.mid(0, 3);
            },
            5s));
        answerHubRefreshes();
        for (const auto& c : api->favoriteCalls.pending())
            c->resolve({});
        DependencyRegistry::instance().remove<ContactsController>();
        hub->unreadCounts()->clear();
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }
}

// The catch-up stands for a fetch it overtook or that failed before it: once its answer is
// shown, neither the skeleton nor the failure page stays over the rows; failing with nothing
// to show, it ends on the failure page.
TEST_F(LiveCatchUp, CatchUpEndsTheListsLoadingAndFailure) {
    auto hub = startHub();
    struct Case {
        const char* name;
        bool firstFetchFails; // else a refresh is still on its way when the connection comes back
        bool catchUpFails;
        bool loading;
        bool error;
    };
    for (const Case& c : {Case{"first failed, catch-up shown", true, false, false, false},
                          Case{"first overtaken, catch-up shown", false, false, false, false},
                          Case{"first overtaken, catch-up failed", false, true, false, true}}) {
        SCOPED_TRACE(c.name);
        StorageService::saveCachedConversations(kProjectA, QStringLiteral("member-1"), {});
        auto store = DependencyRegistry::instance().put<ContactsController>(
            std::make_shared<ContactsController>(context));
        ASSERT_TRUE(waitUntil([&] { return api->conversationCalls.pending().size() == 1; }, 2s));
        EXPECT_TRUE(store->activeLoading());
        if (c.firstFetchFails) {
            api->conversationCalls.last()->fail(std::runtime_error("down"));
            ASSERT_TRUE(waitUntil([&] { return store->activeError(); }, 2s));
        } else {
            // A catch-up never overtakes the first fetch (it follows it); a later one it does.
            api->conversationCalls.last()->resolve({});
            ASSERT_TRUE(waitUntil([&] { return store->isStarted(); }, 2s));
            spawn(store->fetchConversation(kProjectA, QStringLiteral("member-1")));
            ASSERT_TRUE(waitUntil([&] { return api->conversationCalls.pending().size() == 1; }, 2s));
            EXPECT_TRUE(store->activeLoading());
        }
        dropAndReconnect();
        ASSERT_TRUE(waitUntil([&] { return api->conversationCalls.pending().size() >= 1; }, 2s));
        if (c.catchUpFails)
            api->conversationCalls.last()->fail(std::runtime_error("down"));
        else
            api->conversationCalls.last()->resolve({row(QStringLiteral("c1"), 1)});
        ASSERT_TRUE(waitUntil([&] { return store->activeLoading() == c.loading; }, 2s));
        EXPECT_EQ(store->activeError(), c.error);
        EXPECT_EQ(store->activeConversations().count(), c.catchUpFails ? 0 : 1);
        // The overtaken fetch's answer changes nothing.
        for (const auto& pending : api->conversationCalls.pending())
            pending->resolve({row(QStringLiteral("late"), 1)});
        EXPECT_EQ(store->activeLoading(), c.loading);
        EXPECT_EQ(store->activeError(), c.error);
        answerHubRefreshes();
        for (const auto& f : api->favoriteCalls.pending())
            f->resolve({});
        DependencyRegistry::instance().remove<ContactsController>();
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }
}

// What others wrote while the connection was down is counted as their live messages would
// have been: the row, the stored counts, the rail's total and the badge, once per conversation
// whose newest message the drop hid (the list tells only the newest); the agent's own, the
// open conversation's, an unchanged one and a conversation last written to before the drop
// get nothing. Another reconnection with nothing new adds nothing.
TEST_F(LiveCatchUp, AnOutageGetsItsUnreadMarks) {
    auto hub = startHub();
    const auto written = [](const QString& who, qint64 at, const QString& sender) {
        auto r = row(who, at);
        r->sender = sender;
        return r;
    };
    auto store = startStore({row(QStringLiteral("c1"), 10), row(QStringLiteral("c2"), 20),
                             row(QStringLiteral("open"), 30), row(QStringLiteral("mine"), 40),
                             row(QStringLiteral("same"), 50)});
    hub->unreadCounts()->increment(QStringLiteral("c2"));
    StorageService::addUnreadCounts(kProjectA, {{QStringLiteral("c2"), 1}});
    hub->setOpenConversationKey(QStringLiteral("open"));
    broker->fireDisconnected();
    const qint64 lostAt = hub->lastLiveLossAt();
    ASSERT_GT(lostAt, 0);
    broker->fireConnected();
    QCoreApplication::processEvents();
    shell->badges.clear();
    const QList<ContactsModelPtr> answer{
        written(QStringLiteral("new"), lostAt + 5, QStringLiteral("new")),
        written(QStringLiteral("c1"), lostAt + 4, QStringLiteral("c1")),
        written(QStringLiteral("c2"), lostAt + 3, QStringLiteral("c2")),
        written(QStringLiteral("open"), lostAt + 2, QStringLiteral("open")),
        written(QStringLiteral("mine"), lostAt + 1, kAgentImId),
        written(QStringLiteral("same"), 50, QStringLiteral("same")),
        written(QStringLiteral("old"), lostAt - 1000, QStringLiteral("old"))};
    ASSERT_EQ(api->conversationCalls.count(), 2);
    api->conversationCalls.last()->resolve(answer);
    ASSERT_EQ(store->activeConversations().count(), 7);

    const QHash<QString, qint64> expected{
        {QStringLiteral("new"), 1}, {QStringLiteral("c1"), 1}, {QStringLiteral("c2"), 2}};
    EXPECT_EQ(hub->unreadCounts()->values(), expected);
    EXPECT_EQ(hub->unreadCounts()->total(), 4);
    ASSERT_FALSE(shell->badges.isEmpty());
    EXPECT_EQ(shell->badges.last(), 4);
    const QMap<QString, int> stored{
        {QStringLiteral("new"), 1}, {QStringLiteral("c1"), 1}, {QStringLiteral("c2"), 2}};
    EXPECT_EQ(StorageService::loadUnreadMap(kProjectA), stored);

    dropAndReconnect();
    ASSERT_EQ(api->conversationCalls.count(), 3);
    api->conversationCalls.last()->resolve(answer);
    EXPECT_EQ(hub->unreadCounts()->values(), expected);
    EXPECT_EQ(StorageService::loadUnreadMap(kProjectA), stored);
    answerHubRefreshes();
    for (const auto& f : api->favoriteCalls.pending())
        f->resolve({});
}

// At a start the list is fetched before the broker is up: what came between that fetch and
// the first connection is only on the server. The first connection of a run catches up too,
// right away when the list is in, after the first fetch when it is still on its way (the
// list takes no pulse before it is in, and the catch-up must not overtake it).
TEST_F(LiveCatchUp, FirstConnectionOfARunCatchesUpTheList) {
    for (const bool fetchDone : {true, false}) {
        SCOPED_TRACE(fetchDone ? "list fetched before the connection" : "connected during the fetch");
        auto hub = startHub(false);
        auto store = DependencyRegistry::instance().put<ContactsController>(
            std::make_shared<ContactsController>(context));
        ASSERT_EQ(api->conversationCalls.count(), 1);
        const auto first = api->conversationCalls.last();
        if (fetchDone) {
            first->resolve({row(QStringLiteral("c1"), 1), row(QStringLiteral("c2"), 2)});
            ASSERT_TRUE(waitUntil([&] { return store->isStarted(); }, 1s));
        }
        broker->fireConnected();
        QCoreApplication::processEvents();
        if (!fetchDone) {
            EXPECT_EQ(api->conversationCalls.count(), 1) << "the catch-up overtook the first fetch";
            first->resolve({row(QStringLiteral("c1"), 1), row(QStringLiteral("c2"), 2)});
            ASSERT_TRUE(waitUntil([&] { return store->isStarted(); }, 1s));
            EXPECT_FALSE(store->activeLoading());
        }
        ASSERT_TRUE(waitUntil([&] { return api->conversationCalls.count() == 2; }, 1s))
            << "the first connection of the run did not catch the list up";
        auto changed = row(QStringLiteral("c1"), 7);
        changed->text = QStringLiteral("written before the subscription");
        api->conversationCalls.last()->resolve({changed, row(QStringLiteral("c2"), 2)});
        ASSERT_TRUE(waitUntil(
            [&] {
                return !store->activeConversations().isEmpty() &&
                       store->activeConversations().at(0)->text == L1("written before the subscription");
            },
            1s));
        EXPECT_EQ(liveRecipients(store->activeConversations().items()),
                  (QStringList{QStringLiteral("c1"), QStringLiteral("c2")}));
        EXPECT_EQ(api->conversationCalls.count(), 2) << "caught up more than once";
        answerHubRefreshes();
        for (const auto& c : api->favoriteCalls.pending())
            c->resolve({});
        for (const auto& c : api->channelCalls.pending())
            c->resolve({QStringLiteral("site"), std::nullopt});
        auto& registry = DependencyRegistry::instance();
        registry.remove<ContactsController>();
        registry.remove<MainController>();
        api->conversationCalls.calls.clear();
        QCoreApplication::processEvents();
    }
}

// The list's first answer made after the broker took the subscription misses nothing: the
// list is asked for once, and what came live while it was on its way is kept for it (a long
// list would otherwise be fetched and decoded twice). So the first fetch waits for the hub's
// first connection being made; a connection that comes while the cached rows are read
// elsewhere is one before the request too. An attempt that ends without a connection lets
// the list be asked for at once, and the later connection then catches it up.
TEST_F(LiveCatchUp, FirstListRequestAfterTheFirstSubscriptionIsTheOnlyOne) {
    enum class Before { connecting, cachedRowsRead, attemptFailed };
    for (const Before before : {Before::connecting, Before::cachedRowsRead, Before::attemptFailed}) {
        SCOPED_TRACE(int(before));
        if (before == Before::cachedRowsRead) {
            QList<ContactsModelPtr> cached;
            for (int i = 0; i < 1000; ++i)
                cached.append(row(QStringLiteral("k%1").arg(i), i));
            StorageService::saveCachedConversations(kProjectA, QStringLiteral("member-1"), cached);
        }
        broker->holdConnectAttempt = before != Before::cachedRowsRead;
        auto hub = startHub(false);
        auto store = DependencyRegistry::instance().put<ContactsController>(
            std::make_shared<ContactsController>(context));
        QCoreApplication::processEvents();
        ASSERT_EQ(api->conversationCalls.count(), 0) << "asked for before the broker was reached";
        if (before == Before::attemptFailed)
            broker->endConnectAttempt();
        else
            broker->fireConnected();
        ASSERT_TRUE(waitUntil([&] { return api->conversationCalls.count() == 1; }, 10s));
        if (before == Before::attemptFailed)
            broker->fireConnected();
        broker->deliver(MqttCallbackType::messageAdded,
                        QJsonObject{{QStringLiteral("message_id"), QStringLiteral("m1")},
                                    {QStringLiteral("sender"), QStringLiteral("c1")},
                                    {QStringLiteral("recipient"), QStringLiteral("c1")},
                                    {QStringLiteral("text"), QStringLiteral("live m1")},
                                    {QStringLiteral("timestamp"), 5000}},
                        QStringLiteral("c1"));
        api->conversationCalls.last()->resolve({row(QStringLiteral("c2"), 2), row(QStringLiteral("c1"), 1)});
        ASSERT_TRUE(waitUntil([&] { return store->isStarted(); }, 10s));
        answerHubRefreshes();
        for (const auto& c : api->favoriteCalls.pending())
            c->resolve({});
        if (before == Before::attemptFailed) {
            ASSERT_TRUE(waitUntil([&] { return api->conversationCalls.count() == 2; }, 5s))
                << "a list asked for before the subscription was not caught up";
            api->conversationCalls.last()->resolve(
                {row(QStringLiteral("c1"), 5000), row(QStringLiteral("c2"), 2)});
        } else {
            EXPECT_FALSE(waitUntil([&] { return api->conversationCalls.count() > 1; }, 500ms))
                << "the list was asked for again";
        }
        ASSERT_TRUE(waitUntil(
            [&] {
                return liveRecipients(store->activeConversations().items()) ==
                       QStringList{QStringLiteral("c1"), QStringLiteral("c2")};
            },
            5s))
            << "the live message was lost";
        EXPECT_EQ(store->activeConversations().at(0)->timestamp, 5000);
        if (before != Before::attemptFailed) {
            EXPECT_EQ(store->activeConversations().at(0)->text, L1("live m1"));
        }
        if (before == Before::connecting)
            broker->endConnectAttempt();
        answerHubRefreshes();
        for (const auto& c : api->favoriteCalls.pending())
            c->resolve({});
        auto& registry = DependencyRegistry::instance();
        registry.remove<ContactsController>();
        registry.remove<MainController>();
        api->conversationCalls.calls.clear();
        StorageService::saveCachedConversations(kProjectA, QStringLiteral("member-1"), {});
        broker->holdConnectAttempt = false;
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }
}

// The conversation opened before the broker is up: its page was asked for before the
// subscription, and a line written in between comes neither live nor in that page. The first
// connection reads the newest page and merges it (each line once, into the cache too); while
// the load still runs it waits for its end, so the two merges never race.
TEST_F(LiveCatchUp, FirstConnectionOfARunCatchesUpTheOpenConversation) {
    for (const bool loadDone : {true, false}) {
        SCOPED_TRACE(loadDone ? "history shown before the connection" : "connected during the load");
        auto hub = startHub(false);
        const QList<MessageModelPtr> first{liveFromCustomer(QStringLiteral("m2"), 20),
                                           liveFromCustomer(QStringLiteral("m1"), 10)};
        if (loadDone) {
            openChat(hub, first);
            broker->fireConnected();
        } else {
            startChat(hub);
            ASSERT_FALSE(HasFatalFailure());
            broker->fireConnected();
            QCoreApplication::processEvents();
            EXPECT_EQ(chatApi->pages.pending().size(), 1) << "a catch-up ran beside the load";
            chatApi->pages.pending().first()->resolve(first);
        }
        QCoreApplication::processEvents();
        answerPage({liveFromCustomer(QStringLiteral("m3"), 30), liveFromCustomer(QStringLiteral("m2"), 20),
                    liveFromCustomer(QStringLiteral("m1"), 10)});
        const QStringList expected{QStringLiteral("m3"), QStringLiteral("m2"), QStringLiteral("m1")};
        ASSERT_TRUE(waitUntil([&] { return liveIds(chat->messages()) == expected; }, 2s))
            << liveIds(chat->messages()).join(QLatin1Char(',')).toStdString();
        EXPECT_TRUE(chatApi->pages.pending().isEmpty());
        EXPECT_TRUE(waitUntil([&] { return cachedIds() == expected; }, 2s)) << "the cache keeps a hole";
        answerHubRefreshes();
        chat->close();
        chat.reset();
        DependencyRegistry::instance().remove<MainController>();
        MessageCacheService cache(dir.path());
        runTask(cache.clearAll());
        QCoreApplication::processEvents();
    }
}

// Connected while a slow load runs: the catch-up waits for the load, and the lines that came
// live meanwhile are newer than what the subscription missed. The pages reach past them, back
// to the load's page, so the lines between that page and the subscription are not left out.
TEST_F(LiveCatchUp, LinesThatCameLiveDuringTheLoadBridgeNothing) {
    auto hub = startHub(false);
    startChat(hub);
    ASSERT_FALSE(HasFatalFailure());
    broker->fireConnected();
    QCoreApplication::processEvents();
    const auto live = [&](const QString& id, qint64 timestamp) {
        chatBroker->deliver(QJsonObject{{QStringLiteral("message_id"), id},
                                        {QStringLiteral("sender"), kLiveCustomer},
                                        {QStringLiteral("recipient"), kLiveCustomer},
                                        {QStringLiteral("text"), QStringLiteral("live")},
                                        {QStringLiteral("timestamp"), timestamp}},
                            kLiveRequest);
    };
    live(QStringLiteral("m8"), 80);
    live(QStringLiteral("m9"), 90);
    // The load's page, read before the subscription took.
    chatApi->pages.pending().first()->resolve(
        {liveFromCustomer(QStringLiteral("m2"), 20), liveFromCustomer(QStringLiteral("m1"), 10)});
    // The newest page holds only what came live: the catch-up reads on from its oldest.
    answerPage({liveFromCustomer(QStringLiteral("m9"), 90), liveFromCustomer(QStringLiteral("m8"), 80),
                liveFromCustomer(QStringLiteral("m7"), 70)});
    ASSERT_TRUE(waitUntil([&] { return chatApi->pages.pending().size() == 1; }, 2s))
        << "the live lines were taken for the ones the subscription missed";
    EXPECT_EQ(chatApi->pages.pending().first()->args.at(1), QStringLiteral("70"));
    answerPage({liveFromCustomer(QStringLiteral("m6"), 60), liveFromCustomer(QStringLiteral("m3"), 30),
                liveFromCustomer(QStringLiteral("m2"), 20)});
    QStringList expected;
    for (const int i : {9, 8, 7, 6, 3, 2, 1})
        expected.append(QStringLiteral("m%1").arg(i));
    ASSERT_TRUE(waitUntil([&] { return liveIds(chat->messages()) == expected; }, 2s))
        << liveIds(chat->messages()).join(QLatin1Char(',')).toStdString();
    EXPECT_TRUE(chatApi->pages.pending().isEmpty()) << "read past the load's page";
    EXPECT_TRUE(waitUntil([&] { return cachedIds() == expected; }, 2s)) << "the cache keeps a hole";
    answerHubRefreshes();
}

// The catch-up asks the server only once the broker has taken the subscription: read before
// that, a line the broker did not route to us yet would be in neither. An acknowledgement of a
// connection that went meanwhile starts nothing.
TEST_F(LiveCatchUp, CatchUpWaitsForTheBrokerToTakeTheSubscription) {
    broker->holdSubscriptionAcks = true;
    auto hub = startHub(false);
    auto store = startStore({row(QStringLiteral("c1"), 1)});
    broker->fireConnected();
    QCoreApplication::processEvents();
    EXPECT_TRUE(broker->subscriptions.contains(QStringLiteral("apps/didoduvu/users/") + kAgentImId +
                                               QStringLiteral("/#")));
    EXPECT_TRUE(hub->isLiveConnected());
    EXPECT_EQ(api->conversationCalls.count(), 1) << "read the server before the broker took the subscription";
    broker->acknowledgeSubscriptions();
    ASSERT_TRUE(waitUntil([&] { return api->conversationCalls.count() == 2; }, 1s));
    api->conversationCalls.last()->resolve({row(QStringLiteral("c1"), 1)});

    // The connection goes before its subscription is taken: the late acknowledgement is not
    // this connection's.
    broker->fireDisconnected();
    broker->fireConnected();
    broker->fireDisconnected();
    QCoreApplication::processEvents();
    ASSERT_EQ(broker->heldSubscriptionAcks.size(), 1u);
    broker->acknowledgeSubscriptions();
    QCoreApplication::processEvents();
    EXPECT_EQ(api->conversationCalls.count(), 2);
    broker->fireConnected();
    broker->acknowledgeSubscriptions();
    EXPECT_TRUE(waitUntil([&] { return api->conversationCalls.count() == 3; }, 1s));
    for (const auto& c : api->conversationCalls.pending())
        c->resolve({row(QStringLiteral("c1"), 1)});
    answerHubRefreshes();
    for (const auto& c : api->favoriteCalls.pending())
        c->resolve({});
}

// The window's "reconnecting" state: only after the notice delay down, gone when back; a
// broker that cannot be reached at the start counts as down too. Coming back to the
// application while down tries at once.
TEST_F(LiveCatchUp, ReconnectingAfterTheDelayAndTryAtOnceOnResume) {
    MainController::setReconnectingNoticeDelayForTesting(150ms);
    auto hub = startHub(false);
    EXPECT_FALSE(hub->isReconnecting());
    ASSERT_TRUE(waitUntil([&] { return hub->isReconnecting(); }, 2s)) << "never connected: not said";
    broker->fireConnected();
    EXPECT_FALSE(hub->isReconnecting());
    EXPECT_TRUE(hub->isLiveConnected());

    QSignalSpy changes(hub.get(), &MainController::reconnectingChanged);
    broker->fireDisconnected();
    EXPECT_FALSE(hub->isLiveConnected());
    waitUntil([] { return false; }, 60ms);
    EXPECT_FALSE(hub->isReconnecting()) << "said before the delay";
    ASSERT_TRUE(waitUntil([&] { return hub->isReconnecting(); }, 2s));

    AppLifecycle::instance().handleApplicationState(Qt::ApplicationInactive);
    AppLifecycle::instance().handleApplicationState(Qt::ApplicationActive);
    EXPECT_EQ(broker->reconnectNows, 1);
    broker->fireConnected();
    answerHubRefreshes();
    EXPECT_FALSE(hub->isReconnecting());
    EXPECT_EQ(changes.count(), 2);
    AppLifecycle::instance().handleApplicationState(Qt::ApplicationInactive);
    AppLifecycle::instance().handleApplicationState(Qt::ApplicationActive);
    EXPECT_EQ(broker->reconnectNows, 1) << "connected: nothing to try";

    // A drop shorter than the delay says nothing.
    broker->fireDisconnected();
    broker->fireConnected();
    waitUntil([] { return false; }, 250ms);
    EXPECT_FALSE(hub->isReconnecting());
    EXPECT_EQ(changes.count(), 2);
}

// The open conversation after a reconnection reads newest pages until they reach what is
// shown and merges them: every message once, none missing, in time order, a live message
// that came meanwhile kept on top; the new ones go to the cache.
TEST_F(LiveCatchUp, OpenConversationMergesNewestPagesWithoutDuplicateOrHole) {
    auto hub = startHub();
    openChat(hub, {liveFromCustomer(QStringLiteral("m3"), 30), liveFromCustomer(QStringLiteral("m2"), 20),
                   liveFromCustomer(QStringLiteral("m1"), 10)});
    ASSERT_EQ(liveIds(chat->messages()),
              (QStringList{QStringLiteral("m3"), QStringLiteral("m2"), QStringLiteral("m1")}));

    dropAndReconnect();
    ASSERT_TRUE(waitUntil([&] { return chatApi->pages.pending().size() == 1; }, 2s))
        << "no history page after the reconnection";
    // A live message before the pages come.
    chatBroker->deliver(QJsonObject{{QStringLiteral("message_id"), QStringLiteral("m8")},
                                    {QStringLiteral("sender"), kLiveCustomer},
                                    {QStringLiteral("recipient"), kLiveCustomer},
                                    {QStringLiteral("text"), QStringLiteral("live")},
                                    {QStringLiteral("timestamp"), 80}},
                        kLiveRequest);
    // The newest page does not reach back to m3: the next one is read from its oldest.
    answerPage({liveFromCustomer(QStringLiteral("m8"), 80), liveFromCustomer(QStringLiteral("m7"), 70),
                liveFromCustomer(QStringLiteral("m6"), 60)});
    ASSERT_TRUE(waitUntil([&] { return chatApi->pages.pending().size() == 1; }, 2s)) << "a hole was left";
    EXPECT_EQ(chatApi->pages.pending().first()->args.at(1), QStringLiteral("60"));
    answerPage({liveFromCustomer(QStringLiteral("m5"), 50), liveFromCustomer(QStringLiteral("m4"), 40),
                liveFromCustomer(QStringLiteral("m3"), 30)});
    const QStringList expected{QStringLiteral("m8"), QStringLiteral("m7"), QStringLiteral("m6"),
                               QStringLiteral("m5"), QStringLiteral("m4"), QStringLiteral("m3"),
                               QStringLiteral("m2"), QStringLiteral("m1")};
    ASSERT_TRUE(waitUntil([&] { return liveIds(chat->messages()) == expected; }, 2s))
        << liveIds(chat->messages()).join(QLatin1Char(',')).toStdString();
    EXPECT_TRUE(chatApi->pages.pending().isEmpty()) << "read past what is shown";
    EXPECT_TRUE(waitUntil(
        [&] {
            const QStringList cached = cachedIds();
            return cached.contains(QStringLiteral("m4")) && cached.contains(QStringLiteral("m7"));
        },
        2s))
        << "the caught-up messages are not in the cache";
}

// More missed than the catch-up reads: the list starts again from the newest pages (so no
// hole sits between them and the older rows), and older history pages in from there.
TEST_F(LiveCatchUp, TooMuchMissedStartsTheListAgainFromTheNewest) {
    auto hub = startHub();
    openChat(hub,
             {liveFromCustomer(QStringLiteral("old-2"), 20), liveFromCustomer(QStringLiteral("old-1"), 10)});
    dropAndReconnect();
    qint64 t = 100000;
    for (int page = 0; page < ChatController::kCatchUpPages; ++page) {
        QList<MessageModelPtr> answer;
        for (int i = 0; i < 3; ++i, t -= 10)
            answer.append(liveFromCustomer(QStringLiteral("n%1").arg(t), t));
        answerPage(answer);
    }
    ASSERT_TRUE(waitUntil([&] { return chat->messages().count() == 3 * ChatController::kCatchUpPages; }, 2s))
        << chat->messages().count();
    EXPECT_FALSE(chat->messages().contains(QStringLiteral("old-2"))) << "a hole under the new rows";
    EXPECT_TRUE(chat->hasMoreHistory());
    EXPECT_EQ(chat->messages().at(0)->messageId, L1("n100000"));
    // The cache's run starts again from the pages too: the old rows under them would keep the
    // hole for the next start.
    EXPECT_TRUE(waitUntil(
        [&] {
            const auto cached = readCache();
            return cached.size() == 3 * ChatController::kCatchUpPages &&
                   std::none_of(cached.cbegin(), cached.cend(),
                                [](const MessageModelPtr& m) { return m->messageId == L1("old-2"); });
        },
        2s))
        << readCache().size();
}

// A text handed over just before the drop: its clock runs out while the connection is down,
// and it stays "sending"; the catch-up finds the server's copy, which takes its row (never
// failed, one row). Without a copy on the server it turns failed once the page is read.
TEST_F(LiveCatchUp, PendingSendIsLookedUpBeforeItFails) {
    auto hub = startHub();
    // The chat controller's delivery limit runs on it; the hub's timers do not.
    ManualTimers clock;
    for (const bool onServer : {true, false}) {
        SCOPED_TRACE(onServer ? "copy on the server" : "no copy");
        openChat(hub, {liveFromCustomer(QStringLiteral("m1"), 10)});
        chat->changeInputText(onServer ? QStringLiteral("hello") : QStringLiteral("lost"));
        chat->sendMessage();
        const MessageModelPtr temp = chat->messages().at(0);
        ASSERT_TRUE(temp->id && temp->id->startsWith(L1("temp_")));
        ASSERT_EQ(temp->status, 0);

        broker->fireDisconnected();
        clock.advance(400ms); // past the delivery limit
        EXPECT_EQ(temp->status, 0) << "failed before the server was asked";

        broker->fireConnected();
        QList<MessageModelPtr> page{liveFromCustomer(QStringLiteral("m1"), 10)};
        if (onServer)
            page.prepend(liveMessage(QStringLiteral("srv-1"), kAgentImId, QStringLiteral("hello"),
                                     QDateTime::currentMSecsSinceEpoch(), 1));
        answerPage(page);
        if (onServer) {
            ASSERT_TRUE(waitUntil([&] { return temp->messageId == L1("srv-1"); }, 2s));
            EXPECT_EQ(liveIds(chat->messages()),
                      (QStringList{QStringLiteral("srv-1"), QStringLiteral("m1")}));
            EXPECT_EQ(temp->status, 1);
            clock.advance(400ms);
            EXPECT_EQ(temp->status, 1);
        } else {
            ASSERT_TRUE(waitUntil([&] { return temp->status == ContactsModel::kFailedSendStatus; }, 2s));
            EXPECT_EQ(chat->messages().at(0), temp);
            EXPECT_EQ(std::count_if(chat->messages().items().cbegin(), chat->messages().items().cend(),
                                    [](const MessageModelPtr& m) { return m->text == L1("lost"); }),
                      1);
        }
        answerHubRefreshes();
        chat->close();
        chat.reset();
    }
}

} // namespace
} // namespace korva
