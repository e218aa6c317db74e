// One conversation end to end without a screen: the chat controller with the real chat
// service against the fake HTTPS back end, the real broker service against mosquitto (the
// broker fixture) and the real message cache. Runs inside the broker fixture's network
// namespace (tests/cmake/chat.cmake); a plain run skips it.
#include "app/key_value_token_storage.h"
#include "broker/broker_peer.h"
#include "business/chat_service.h"
#include "controllers/chat_controller.h"
#include "framework/app_dependencies.h"
#include "kit/fake_backend.h"
#include "kit/test_ca.h"
#include "live/message_cache_service.h"
#include "live/mqtt_service.h"
#include "live/session_guard.h"
#include "network/api_provider.h"
#include "support/manual_timers.h"
#include "support/task_runner.h"
#include "workspace_fakes.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace korva {
namespace {

using namespace test;
using namespace std::chrono_literals;
using L1 = QLatin1String;

// The two ids are not interchangeable: the customer id is part of the broker topics and of the
// cache key, while the request id names the conversation in the REST path.
const QString kRoadCustomer = QStringLiteral("cust-road");
const QString kRoadRequest = QStringLiteral("req-road");

// One line of JSON without white space, used as the broker payload and as the text of a failed
// wait.
QByteArray compact(const QJsonObject& o) {
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

class ChatRoad : public ::testing::Test {
protected:
    // Builds the session from the outside in: stored sign-in, back end, registry, broker
    // connection, then the peer that plays the server. Later steps use values of earlier ones,
    // such as the base URL of the started back end, so the order matters.
    void SetUp() override {
        // Inside the fixture's namespace a broker.env that cannot be read is a broken fixture.
        if (!qEnvironmentVariableIsSet("KORVA_IN_BROKER_NAMESPACE"))
            GTEST_SKIP() << "needs the broker fixture (ctest runs it as controllers.ChatRoad)";
        env = BrokerEnv::load();
        ASSERT_TRUE(env.valid()) << "the broker fixture's broker.env cannot be read: " KORVA_BROKER_DIR
                                    "/broker.env";
        ASSERT_TRUE(dir.isValid());
        // Both spellings are set because libraries differ in which one they read. Without them a
        // proxy configured on the machine could catch the calls to the loopback address.
        qputenv("no_proxy", "127.0.0.1,localhost");
        qputenv("NO_PROXY", "127.0.0.1,localhost");
        TestCa::trustInThisProcess();
        // Has to come before the saves below, which would otherwise be wiped, and it keeps the
        // values of an earlier test out of this session.
        resetStore();

        // A new id for each run gives the run its own topics, so messages of another run cannot
        // reach it. The back end account and the store get the same id, or REST and broker would
        // speak for different agents.
        imUserId = uniqueId(QStringLiteral("agent"));
        backend.account.imUserId = imUserId;
        backend.account.imToken = env.token;
        ASSERT_TRUE(backend.start());
        StorageService::saveToken(backend.account.loginToken);
        UserInfoModel user;
        user.id = backend.account.userId;
        // The two names come back joined as sender_fullname in the payload of the first send.
        user.firstname = QStringLiteral("Ada");
        user.lastname = QStringLiteral("Agent");
        StorageService::saveUserInfo(user);
        StorageService::saveImUserId(imUserId);
        StorageService::saveImToken(env.token);
        // The project stored here has to be the account's, because conversationCacheId() builds
        // its key from that project id.
        StorageService::saveSelectedProject(membership(backend.account.projectId));

        auto& registry = DependencyRegistry::instance();
        AppDependencies::provide<TokenStorage>(QStringLiteral("TokenStorage"),
                                               [] { return std::make_unique<KeyValueTokenStorage>(); });
        const QString base = backend.baseUrl();
        // The base URL is captured by value, since the factory may run after this function's
        // locals are gone.
        AppDependencies::provide<ApiProvider>(QStringLiteral("ApiProvider"), [base] {
            ApiProvider::Options options;
            options.baseUrl = base;
            return ApiProvider::create(DependencyRegistry::instance().find<TokenStorage>(),
                                       AppDependencies::imTokenRefresher(), SessionGuard::instance(),
                                       options);
        });
        AppDependencies::provide<ChatService>(QStringLiteral("ChatService"), [] {
            return std::make_shared<ChatService>(DependencyRegistry::instance().find<ApiProvider>());
        });
        AppDependencies::setup(registry);

        // Short waits keep the test quick: 25 polls of 20 ms make half a second. closeGrace has to
        // stay below the 300 ms pause in TearDown.
        MqttService::Timing timing;
        timing.connectWait = 3s;
        timing.pollInterval = 20ms;
        timing.pollCount = 25;
        timing.reconnectDelay = 300ms;
        timing.closeGrace = 200ms;
        mqtt = std::make_unique<MqttService>(MqttService::Options{env.wssUrl(), env.caFile, timing});
        runTask(mqtt->connect({}, {}, {}), 10s);
        ASSERT_TRUE(waitUntil([&] { return mqtt->isConnected(); }, 5s));
        // What the hub does for the whole session: every topic of the agent.
        mqtt->subscribe(mqttUserTopicRoot(imUserId) + QStringLiteral("/#"));

        // A second broker client in the place of the server: it sees what the agent sends and
        // publishes what the agent should receive.
        peer = std::make_unique<BrokerPeer>(env);
        ASSERT_TRUE(peer->connect());
        ASSERT_TRUE(peer->subscribe(QStringLiteral("apps/didoduvu/outgoing/users/") + imUserId +
                                    QStringLiteral("/#")));
        waitUntil([] { return false; }, 200ms); // both subscriptions settle
    }

    void TearDown() override {
        // gtest calls TearDown after a skipped or failed SetUp as well. Without a loaded env
        // nothing below was built, so there is nothing to take down.
        if (!env.valid())
            return;
        if (chat)
            chat->close();
        // The weak pointer does not keep the controller alive, so its expiry proves that no
        // running task or callback still holds it. This is awaited before the broker service goes,
        // as the controller's broker works on a raw pointer to that service.
        std::weak_ptr<ChatController> gone = chat;
        chat.reset();
        EXPECT_TRUE(waitUntil([&] { return gone.expired(); }, 3s));
        peer.reset();
        if (mqtt)
            mqtt->disconnect();
        AppDependencies::dispose();
        DependencyRegistry::instance().clear();
        waitUntil([] { return false; }, 300ms); // the broker client's close grace
        // Destroyed last, after the disconnect and the pause, so that the close can finish on a
        // living object.
        mqtt.reset();
    }

    // The server puts both the customer's messages and the copies of the agent's own sends on this
    // topic; the sender field tells them apart.
    QString clientAdded() const {
        return mqttUserTopicRoot(imUserId) + QStringLiteral("/messages/") + kRoadCustomer +
               QStringLiteral("/clientadded");
    }
    // The recipient is the customer even when the customer is the sender. Without a status the
    // field is left out altogether, as in the customer's messages here; the copies of own sends
    // carry one.
    QJsonObject messageJson(const QString& id, const QString& sender, const QString& text, qint64 ts,
                            std::optional<qint64> status = std::nullopt) const {
        QJsonObject o{{"message_id", id}, {"sender", sender}, {"recipient", kRoadCustomer},
                      {"text", text},     {"type", "text"},   {"timestamp", ts}};
        if (status)
            o.insert(QStringLiteral("status"), *status);
        return o;
    }
    // Publishes on the conversation's topic as the server does, and waits until it is applied.
    void serverPublishes(const QJsonObject& message, const std::function<bool()>& applied) {
        // publish() returns 0 on success. A failed ASSERT leaves this helper but not the test that
        // called it, so the test body goes on after it.
        ASSERT_EQ(peer->publish(clientAdded(), compact(message)), 0);
        ASSERT_TRUE(waitUntil(applied, 5s)) << compact(message).toStdString();
    }
    // Has to equal the key the controller uses. With another key the prepared message would not be
    // shown at the start, and the live one would not be found in the cache later.
    QString conversationCacheId() const {
        return backend.account.projectId + QLatin1Char('_') + kRoadCustomer;
    }
    QList<MessageModelPtr> readCache() {
        // A new service on the same folder reads what has really been stored there, not what the
        // controller holds in memory.
        MessageCacheService cache(dir.path());
        return runTask(cache.load(backend.account.userId, conversationCacheId(), 500));
    }

    BrokerEnv env;
    QTemporaryDir dir;
    FakeBackend backend;
    QString imUserId;
    // The chat controller's own timers (the delivery limit) run on it; the broker's do not.
    ManualTimers clock;
    // Declared before chat, so it also outlives the controller when the members are destroyed in
    // reverse order.
    std::unique_ptr<MqttService> mqtt;
    std::unique_ptr<BrokerPeer> peer;
    std::shared_ptr<ChatController> chat;
};

TEST_F(ChatRoad, OneConversationEndToEnd) {
    // The cache of an earlier session; the server's page adds a newer message.
    {
        // The block ends this service before the controller starts to work on the same folder.
        MessageCacheService cache(dir.path());
        runTask(cache.merge(backend.account.userId, conversationCacheId(),
                            {MessageModel::fromJson(messageJson(QStringLiteral("m1"), kRoadCustomer,
                                                                QStringLiteral("cached"), 1000))}));
    }
    // The page is the same at each read. m1 overlaps the cache and must not appear twice, and the
    // later read after the delivery limit does not find the lost message in it, so that send has
    // to fail.
    backend.on("GET",
               QStringLiteral("/chatapi/api/didoduvu/{userId}/conversations/{conversationId}/messages"),
               [this](const FakeRequest& rq, FakeBackend&) {
                   EXPECT_EQ(rq.params.value(QStringLiteral("conversationId")), kRoadRequest);
                   const QJsonArray page{
                       messageJson(QStringLiteral("m2"), kRoadCustomer, QStringLiteral("from server"), 2000),
                       messageJson(QStringLiteral("m1"), kRoadCustomer, QStringLiteral("cached"), 1000)};
                   return FakeReply::json(QJsonObject{{"success", true}, {"code", 200}, {"result", page}});
               });

    ChatContext context;
    context.api = makeRegistryChatApi();
    context.broker = makeMqttChatBroker(mqtt.get());
    context.cacheFolder = dir.path();
    // Runs on the manual clock, so the 700 ms pass only when the test advances it and the slow
    // steps in between cannot use them up.
    context.timing.deliveryLimit = 700ms;
    chat = std::make_shared<ChatController>(context);
    chat->init();
    // The count is read inside the signal, so it shows what the agent saw at that moment: 1 after
    // the cache, then 2 once m2 has gone in.
    QList<int> shownAtReset;
    QObject::connect(chat->messageModel(), &QAbstractItemModel::modelReset,
                     [&] { shownAtReset.append(chat->messages().count()); });
    QList<int> shownAtInsert;
    QObject::connect(chat->messageModel(), &QAbstractItemModel::rowsInserted,
                     [&] { shownAtInsert.append(chat->messages().count()); });

    auto contact = std::make_shared<ContactsModel>();
    // The recipient selects the topic and the cache entry, conversWith the page that is fetched.
    contact->recipient = kRoadCustomer;
    contact->conversWith = kRoadRequest;
    runTask(chat->loadForContact(contact), 10s);
    // The cache first, then the merged page as rows going in over it (never a reset of rows
    // the agent may be reading).
    EXPECT_EQ(shownAtReset, (QList<int>{1}));
    EXPECT_EQ(shownAtInsert, (QList<int>{2}));
    ASSERT_EQ(chat->messages().count(), 2);
    EXPECT_EQ(chat->messages().at(0)->messageId, L1("m2"));
    EXPECT_EQ(
        backend.count(
            "GET", QStringLiteral("/chatapi/api/didoduvu/{userId}/conversations/{conversationId}/messages")),
        1);

    // A live message from the customer: at the top, acknowledged, cached.
    QSignalSpy resets(chat->messageModel(), &QAbstractItemModel::modelReset);
    serverPublishes(messageJson(QStringLiteral("n1"), kRoadCustomer, QStringLiteral("live"), 3000),
                    [&] { return chat->messages().contains(QStringLiteral("n1")); });
    EXPECT_EQ(chat->messages().at(0)->messageId, L1("n1"));
    EXPECT_TRUE(waitUntil([&] { return mqtt->isAcknowledged(QStringLiteral("n1")); }, 2s));
    // The cache is written in its own time after the row appears, so it is read again until n1
    // turns up.
    EXPECT_TRUE(waitUntil(
        [&] {
            const auto cached = readCache();
            return std::any_of(cached.cbegin(), cached.cend(),
                               [](const auto& m) { return m->messageId == L1("n1"); });
        },
        3s));

    // A send: published on the outgoing topic, shown with its clock until the server's copy
    // takes its place; then that copy's status rises and never falls.
    chat->changeInputText(QStringLiteral("hello road"));
    chat->sendMessage();
    // Keeps the message object itself, not its row, so the checks below follow this one send while
    // its id and status change.
    const MessageModelPtr temp = chat->messages().at(0);
    EXPECT_TRUE(temp->id->startsWith(L1("temp_")));
    EXPECT_EQ(temp->status, 0);
    EXPECT_EQ(chat->sentCount(), 1);
    const QString outgoing = QStringLiteral("apps/didoduvu/outgoing/users/") + imUserId +
                             QStringLiteral("/messages/") + kRoadCustomer + QStringLiteral("/outgoing");
    ASSERT_TRUE(waitUntil([&] { return peer->messagesOn(outgoing).size() == 1; }, 3s));
    const QJsonObject sent = QJsonDocument::fromJson(peer->messagesOn(outgoing).at(0).payload).object();
    EXPECT_EQ(sent.value(QStringLiteral("text")).toString(), L1("hello road"));
    EXPECT_EQ(sent.value(QStringLiteral("sender_fullname")).toString(), L1("Ada Agent"));
    // Same sender and same text as the send. The controller has to recognise it as the copy of the
    // waiting message and give that one the server's id.
    serverPublishes(messageJson(QStringLiteral("srv-1"), imUserId, QStringLiteral("hello road"), 4000, 1),
                    [&] { return temp->messageId == L1("srv-1"); });
    // Compares pointers: the row still holds the same object. The count of 4 is m1, m2, n1 and
    // this send, so the copy did not add a row.
    EXPECT_EQ(chat->messages().at(0), temp);
    EXPECT_EQ(chat->messages().count(), 4);
    serverPublishes(messageJson(QStringLiteral("srv-1"), imUserId, QStringLiteral("hello road"), 4000, 250),
                    [&] { return temp->status == 250; });
    // Published directly, because the right outcome is no change and there is no condition to wait
    // for. The pause after it gives a wrong drop from 250 to 1 the time to show.
    ASSERT_EQ(peer->publish(clientAdded(), compact(messageJson(QStringLiteral("srv-1"), imUserId,
                                                               QStringLiteral("hello road"), 4000, 1))),
              0);
    waitUntil([] { return false; }, 300ms);
    EXPECT_EQ(temp->status, 250);
    // The spy was set up after the loading, so this covers the live message, the send and its
    // status changes: rows go in or change in place, without a reset.
    EXPECT_EQ(resets.count(), 0);

    // A send whose copy never comes turns failed after the limit, once the server's newest
    // page has been read for it; a resend publishes again.
    chat->changeInputText(QStringLiteral("lost on the way"));
    chat->sendMessage();
    const MessageModelPtr lost = chat->messages().at(0);
    // Stops at 699 ms of the 700 ms limit, where the send must still be waiting.
    clock.advance(context.timing.deliveryLimit - 1ms);
    EXPECT_EQ(lost->status, 0);
    const int pagesRead = backend.count(
        "GET", QStringLiteral("/chatapi/api/didoduvu/{userId}/conversations/{conversationId}/messages"));
    // Reaches the limit exactly. The status is still 0 right after it, since the limit first
    // starts a read of the newest page and the verdict comes with the answer.
    clock.advance(1ms);
    EXPECT_EQ(lost->status, 0) << "failed before the server was asked";
    // The page comes over real HTTPS, so this wait uses real time, not the manual clock. The count
    // after it shows that one page was read for the verdict.
    ASSERT_TRUE(waitUntil([&] { return lost->status == ContactsModel::kFailedSendStatus; }, 5s));
    EXPECT_EQ(
        backend.count(
            "GET", QStringLiteral("/chatapi/api/didoduvu/{userId}/conversations/{conversationId}/messages")),
        pagesRead + 1);
    chat->resendMessage(lost);
    // Three messages on the topic by now: the first send, the lost one and the resend, which is
    // the one at index 2.
    ASSERT_TRUE(waitUntil([&] { return peer->messagesOn(outgoing).size() == 3; }, 3s));
    EXPECT_EQ(QJsonDocument::fromJson(peer->messagesOn(outgoing).at(2).payload)
                  .object()
                  .value(QStringLiteral("text"))
                  .toString(),
              L1("lost on the way"));
    // A resend does not revive the failed object: its row is gone, and a new message waits at the
    // top with status 0.
    EXPECT_EQ(chat->messages().rowOf(lost.get()), -1);
    const MessageModelPtr again = chat->messages().at(0);
    EXPECT_EQ(again->status, 0);
    serverPublishes(
        messageJson(QStringLiteral("srv-2"), imUserId, QStringLiteral("lost on the way"), 5000, 1),
        [&] { return again->messageId == L1("srv-2"); });
    // m1, m2, n1, srv-1 and srv-2: the failed attempt has left no row behind.
    EXPECT_EQ(chat->messages().count(), 5);
}

} // namespace
} // namespace korva
