// MqttService against a real mosquitto: websockets over TLS with a test CA, a password file
// with the user "JWT", all inside the fixture's private network namespace.
#include "broker_peer.h"
#include "live/mqtt_service.h"
#include "storage/storage_service.h"
#include "support/log_capture.h"
#include "support/manual_timers.h"
#include "support/sanitizer.h"
#include "support/task_runner.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <chrono>
#include <iostream>
#include <thread>

using namespace std::chrono_literals;

namespace korva {
namespace {

using test::BrokerEnv;
using test::BrokerPeer;
using test::runTask;
using test::waitUntil;

MqttService::Timing fastTiming() {
    MqttService::Timing t;
    t.connectWait = 3s;
    t.pollInterval = 20ms;
    t.pollCount = 25;
    t.reconnectDelay = 200ms;
    t.maxReconnectDelay = 1s;
    t.closeGrace = 200ms;
    return t;
}

// Lets queued events run for a while (used only where nothing must happen).
void settle(std::chrono::milliseconds d) {
    waitUntil([] { return false; }, d);
}

class MqttBrokerTest : public ::testing::Test {
protected:
    virtual QString brokerName() const { return QStringLiteral("main"); }

    void SetUp() override {
        env = BrokerEnv::load(brokerName());
        ASSERT_TRUE(env.valid()) << "the broker fixture did not run";
        userId = test::uniqueId(QStringLiteral("agent"));
        StorageService::setBoxForTesting(nullptr);
        StorageService::saveToken(QStringLiteral("JWT login-token"));
        StorageService::saveImToken(env.token);
        StorageService::saveImUserId(userId);
    }

    std::unique_ptr<MqttService> makeService(MqttService::Timing timing = fastTiming()) {
        return std::make_unique<MqttService>(MqttService::Options{env.wssUrl(), env.caFile, timing});
    }

    QString P() const { return MqttService::topicRoot(userId); }

    std::unique_ptr<BrokerPeer> watcher(const QString& topic, bool autoReconnect = false) {
        auto peer = std::make_unique<BrokerPeer>(env, autoReconnect);
        EXPECT_TRUE(peer->connect());
        EXPECT_TRUE(peer->subscribe(topic));
        return peer;
    }

    BrokerEnv env;
    QString userId;
};

// Tests that kill and restart their broker use a spare one.
class MqttBrokerRestartTest : public MqttBrokerTest {
protected:
    QString brokerName() const override { return QStringLiteral("spare2"); }
    void TearDown() override { env.startBroker(); } // up again for the next test, whatever happened
};

// What the conversation hub does on every connection: drop its registration, register
// anew, subscribe the agent's tree; and acknowledge what it receives.
struct HubLike {
    HubLike(MqttService& s, QString r)
        : service(s)
        , root(std::move(r)) {}
    MqttService& service;
    QString root;
    int handlerId = 0;
    int connections = 0;
    int disconnections = 0;
    QStringList received; // message ids in arrival order

    void onConnected() {
        ++connections;
        if (handlerId)
            service.removeHandler(handlerId);
        handlerId = service.onMessageAdded([this](const MqttPayload& payload, const MqttTopicInfo& info) {
            const QJsonObject m = payload.toObject();
            const QString id = m.value(QLatin1String("message_id")).toString();
            received.append(id);
            const QJsonValue sender = m.value(QLatin1String("sender"));
            service.ackReceivedMessage(info.conversWith, id,
                                       sender.isString() ? std::optional(sender.toString()) : std::nullopt);
        });
        service.subscribe(root + QStringLiteral("/#"));
    }
    QCoro::Task<void> connect() {
        return service.connect([this] { onConnected(); }, [this] { ++disconnections; }, {});
    }
};

// Threads of this process running a client's WebSocket bridge.
int bridgeThreads() {
    int n = 0;
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(tasks.filePath(task) + QStringLiteral("/comm"));
        if (comm.open(QIODevice::ReadOnly) && comm.readAll().trimmed() == "mqtt-bridge")
            ++n;
    }
    return n;
}

QByteArray messageJson(const QString& id, const QString& sender) {
    return QByteArray("{\"message_id\":\"") + id.toUtf8() + "\",\"sender\":\"" + sender.toUtf8() + "\"}";
}

// Connecting signs in as "JWT" with MQTT 3.1, announces presence on a topic named by a fresh
// client id, and a logout says goodbye cleanly so the broker keeps no will.
TEST_F(MqttBrokerTest, ConnectsAnnouncesPresenceAndLogsOutCleanly) {
    auto presenceWatch = watcher(P() + QStringLiteral("/presence/#"));
    auto service = makeService();
    int connected = 0;
    QStringList errors;
    runTask(service->connect([&] { ++connected; }, {}, [&](const QString& e) { errors << e; }), 10s);
    ASSERT_TRUE(service->isConnected());
    EXPECT_EQ(connected, 1);
    EXPECT_TRUE(errors.isEmpty()) << errors.join(QLatin1Char('\n')).toStdString();

    const QString id = *service->clientId();
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^korva_\\d{13}_[0-9a-f]{4}$")).match(id).hasMatch())
        << id.toStdString();
    const QString presence = P() + QStringLiteral("/presence/") + id;
    ASSERT_TRUE(waitUntil([&] { return !presenceWatch->messagesOn(presence).isEmpty(); }));
    EXPECT_EQ(presenceWatch->messagesOn(presence).first().payload, QByteArray("{\"connected\":true}"));
    EXPECT_TRUE(env.log().contains(QStringLiteral("as %1 (p1, c1, k30, u'JWT')").arg(id)));

    // Already connected: the new hook runs at once and no second connection is opened.
    int again = 0;
    runTask(service->connect([&] { ++again; }, {}, {}), 2s);
    EXPECT_EQ(again, 1);
    EXPECT_EQ(*service->clientId(), id);

    service->disconnect();
    ASSERT_TRUE(waitUntil([&] { return presenceWatch->messagesOn(presence).size() == 2; }));
    EXPECT_EQ(presenceWatch->messagesOn(presence).last().payload, QByteArray("{\"connected\":false}"));
    EXPECT_FALSE(service->isConnected());
    EXPECT_FALSE(service->isReconnectPending());

    settle(400ms);
    auto late = watcher(presence);
    settle(300ms);
    EXPECT_TRUE(late->messagesOn(presence).isEmpty()) << "a clean logout leaves no will";

    runTask(service->connect([&] { ++connected; }, {}, {}), 10s);
    EXPECT_TRUE(service->isConnected());
    EXPECT_NE(*service->clientId(), id);
    EXPECT_EQ(connected, 2);
}

// A connection lost without a clean close leaves the retained will; the service notices,
// reconnects with a new client id and runs its hooks again.
TEST_F(MqttBrokerTest, LostConnectionLeavesWillAndReconnects) {
    auto service = makeService();
    int connected = 0, disconnected = 0;
    runTask(service->connect([&] { ++connected; }, [&] { ++disconnected; }, {}), 10s);
    ASSERT_TRUE(service->isConnected());
    const QString id = *service->clientId();

    BrokerPeer thief(env); // taking over the client id makes the broker drop the service's connection
    ASSERT_TRUE(thief.connect(id));
    ASSERT_TRUE(waitUntil([&] { return connected == 2; }, 5s));
    EXPECT_EQ(disconnected, 1);
    EXPECT_NE(*service->clientId(), id);
    EXPECT_EQ(service->reconnectAttempts(), 0);

    const QString presence = P() + QStringLiteral("/presence/") + id;
    auto late = watcher(presence);
    ASSERT_TRUE(waitUntil([&] { return !late->messagesOn(presence).isEmpty(); }));
    const auto will = late->messagesOn(presence).first();
    EXPECT_EQ(will.payload, QByteArray("{\"disconnected\":true}"));
    EXPECT_TRUE(will.retained);
}

// A refused password: the attempt's error and the connect wait's "连接超时" reach the error
// hook; the service keeps trying well past ten attempts, the first one delay after the
// failure, each later one about twice the one before (less its jitter) up to the cap; once
// the token is good again it connects by itself.
TEST_F(MqttBrokerTest, WrongPasswordKeepsRetryingWithGrowingDelays) {
    StorageService::saveImToken(QStringLiteral("not-the-token"));
    auto timing = fastTiming();
    timing.reconnectDelay = 40ms;
    timing.maxReconnectDelay = 320ms;
    auto service = makeService(timing);
    test::LogCapture logs;
    QStringList attemptErrors, timeouts;
    QList<qint64> at;
    QElapsedTimer clock;
    clock.start();
    runTask(service->connect({}, {},
                             [&](const QString& e) {
                                 if (e == QStringLiteral("连接超时")) {
                                     timeouts << e;
                                 } else {
                                     attemptErrors << e;
                                     at << clock.elapsed();
                                 }
                             }),
            10s);
    ASSERT_TRUE(waitUntil([&] { return attemptErrors.size() >= 14; }, 30s)) << attemptErrors.size();
    EXPECT_TRUE(service->isReconnectPending()) << "gave up";
    EXPECT_EQ(timeouts.size(), 1);
    for (const QString& e : attemptErrors)
        EXPECT_TRUE(e.contains(QStringLiteral("code 5"))) << e.toStdString();
    // The gap before attempt i holds its delay (and one failed attempt); never far above the cap.
    for (int i = 1; i < at.size(); ++i) {
        const auto least = MqttService::reconnectDelayFor(timing, i, 1.0).count();
        EXPECT_GE(at[i] - at[i - 1], least - 5) << "attempt " << i;
        EXPECT_LT(at[i] - at[i - 1], timing.maxReconnectDelay.count() + 1500) << "attempt " << i;
    }
    EXPECT_GE(at[13] - at[12], 250) << "the delays did not grow to the cap";
    for (const auto& r : logs.records())
        EXPECT_FALSE(r.text.contains(QStringLiteral("not-the-token"))) << "the token is never logged";

    StorageService::saveImToken(env.token);
    ASSERT_TRUE(waitUntil([&] { return service->isConnected(); }, 5s)) << "did not come back by itself";
    EXPECT_EQ(service->reconnectAttempts(), 0);
    EXPECT_FALSE(service->isReconnectPending());
}

// The broker's certificate must chain to a trusted CA and name the host connected to.
TEST_F(MqttBrokerTest, RefusesUntrustedOrMismatchedCertificate) {
    auto timing = fastTiming();
    timing.maxReconnectAttempts = 0;
    const struct {
        QString url;
        QString trust;
    } table[] = {
        {env.wssUrl(), QString()}, // the system's trust does not know the test CA
        {QStringLiteral("wss://127.0.0.2:%1/mqws/ws").arg(env.wssPort), env.caFile}, // not in the certificate
    };
    for (const auto& row : table) {
        MqttService service(MqttService::Options{row.url, row.trust, timing});
        QStringList errors;
        runTask(service.connect({}, {}, [&](const QString& e) { errors << e; }), 10s);
        EXPECT_FALSE(service.isConnected()) << row.url.toStdString();
        ASSERT_FALSE(errors.isEmpty());
        EXPECT_TRUE(errors.first().contains(QStringLiteral("TLS"))) << errors.first().toStdString();
    }
}

// Each publication reaches the callbacks of its kind, in registration order, with the
// topic's sixth segment; no conversation filter; unknown and six-segment topics reach nobody.
TEST_F(MqttBrokerTest, RoutesEveryKindInRegistrationOrder) {
    auto service = makeService();
    QStringList seen;
    const auto record = [&](const QString& name) {
        return [&seen, name](const MqttPayload& payload, const MqttTopicInfo& info) {
            QString shown =
                payload.isString() ? QStringLiteral("'") + payload.toString() + QStringLiteral("'")
                : payload.isObject()
                    ? QString::number(payload.toObject().value(QLatin1String("messages")).toArray().size())
                    : QStringLiteral("?");
            seen << name + QLatin1Char(':') + info.conversWith + QLatin1Char(':') + shown;
        };
    };
    const int a = service->onMessageAdded(record(QStringLiteral("A")));
    const int b = service->onMessageAddedInConversation(QStringLiteral("other"), record(QStringLiteral("B")));
    EXPECT_EQ(service->onMessageAddedInConversation(QStringLiteral("other"), record(QStringLiteral("B2"))),
              b);
    const int a2 = service->onMessageAdded(record(QStringLiteral("A")));
    EXPECT_NE(a, a2);
    service->onMessageUpdated(record(QStringLiteral("msgUpd")));
    service->onConversationAdded(record(QStringLiteral("convAdd")));
    service->onConversationUpdated(record(QStringLiteral("convUpd")));
    service->onConversationDeleted(record(QStringLiteral("convDel")));
    service->onArchivedConversationAdded(record(QStringLiteral("archAdd")));
    service->onArchivedConversationDeleted(record(QStringLiteral("archDel")));
    service->onGroupUpdated(record(QStringLiteral("group")));
    service->onPresenceChanged(record(QStringLiteral("presence")));
    service->onTypingChanged(record(QStringLiteral("typing")));

    runTask(service->connect([&] { service->subscribe(P() + QStringLiteral("/#")); }, {}, {}), 10s);
    ASSERT_TRUE(service->isConnected());
    BrokerPeer peer(env);
    ASSERT_TRUE(peer.connect());
    settle(200ms); // the subscription is in place

    const QByteArray list = "{\"messages\":[{\"message_id\":\"m1\"},{\"message_id\":\"m2\"}]}";
    const struct {
        const char* topic;
        QByteArray payload;
        QStringList expected;
    } table[] = {
        {"/messages/c1/clientadded", list, {"A:c1:2", "B:c1:2", "A:c1:2"}},
        {"/messages/c1/clientupdated", list, {"msgUpd:c1:2"}},
        {"/conversations/c2/clientadded", "{}", {"convAdd:c2:0"}},
        {"/conversations/c2/clientupdated", "{}", {"convUpd:c2:0"}},
        {"/conversations/c2/clientdeleted", "{}", {"convDel:c2:0"}},
        {"/archived_conversations/c3/clientadded", "{}", {"archAdd:c3:0"}},
        {"/archived_conversations/c3/clientdeleted", "{}", {"archDel:c3:0"}},
        {"/groups/g1/clientupdated", "{}", {"group:g1:0"}},
        {"/presence/someone", "{}", {}},
        {"/presence/someone/else", "{}", {"presence:someone:0"}},
        {"/typings/c4/x", "{}", {"typing:c4:0"}},
        {"/messages/c5/clientadded", "hello", {"A:c5:'hello'", "B:c5:'hello'", "A:c5:'hello'"}},
        {"/messages/c6/clientadded", QByteArray("\xff\xfe", 2), {"A:c6:''", "B:c6:''", "A:c6:''"}},
        {"/unknown/c7/whatever", "{}", {}},
    };
    QStringList expected;
    for (const auto& row : table) {
        EXPECT_EQ(peer.publish(P() + QString::fromLatin1(row.topic), row.payload), 0);
        expected += row.expected;
    }
    peer.publish(P() + QStringLiteral("/typings/end/x"), "{}");
    expected << QStringLiteral("typing:end:0");
    ASSERT_TRUE(waitUntil([&] { return seen.size() >= expected.size(); }))
        << seen.join(QLatin1Char(' ')).toStdString();
    settle(100ms);
    EXPECT_EQ(seen, expected);

    // A removed registration hears nothing more; removing it again changes nothing. A callback
    // that throws is logged and the next publication is delivered normally.
    service->removeHandler(a);
    service->removeHandler(a);
    service->onMessageAdded(
        [](const MqttPayload&, const MqttTopicInfo&) { throw std::runtime_error("boom"); });
    test::LogCapture logs;
    seen.clear();
    peer.publish(P() + QStringLiteral("/messages/c8/clientadded"), "{}");
    peer.publish(P() + QStringLiteral("/messages/c9/clientadded"), "{}");
    ASSERT_TRUE(waitUntil([&] { return seen.size() >= 4; }));
    settle(100ms);
    EXPECT_EQ(seen, (QStringList{"B:c8:0", "A:c8:0", "B:c9:0", "A:c9:0"}));
    int failures = 0;
    for (const auto& r : logs.records())
        if (r.text == QStringLiteral("❌ MQTT: 消息处理异常: boom") &&
            qstrcmp(r.category, "korva.live.mqtt") == 0)
            ++failures;
    EXPECT_EQ(failures, 2);

    // A callback whose owner is gone is never called, and its registration goes.
    auto owner = std::make_unique<QObject>();
    int ownerCalls = 0;
    service->onTypingChanged([&](const MqttPayload&, const MqttTopicInfo&) { ++ownerCalls; }, owner.get());
    const int before = service->handlerCount();
    owner.reset();
    seen.clear();
    peer.publish(P() + QStringLiteral("/typings/c10/x"), "{}");
    ASSERT_TRUE(waitUntil([&] { return seen.size() == 1; }));
    settle(100ms);
    EXPECT_EQ(ownerCalls, 0);
    EXPECT_EQ(service->handlerCount(), before - 1);
}

// A subscription's hook runs once the broker has taken it: a publication sent right then is
// delivered (nothing falls between the hook and the routing). Asked again on the same
// connection, the hook runs at once; after a reconnection the topic is the new connection's
// to take, and its hook waits for that.
TEST_F(MqttBrokerTest, SubscriptionHookRunsOnceTheBrokerTookIt) {
    auto service = makeService();
    runTask(service->connect({}, {}, {}), 10s);
    ASSERT_TRUE(service->isConnected());
    BrokerPeer peer(env);
    ASSERT_TRUE(peer.connect());
    QStringList seen;
    service->onMessageAdded(
        [&](const MqttPayload&, const MqttTopicInfo& topic) { seen.append(topic.conversWith); });
    const QString topic = P() + QStringLiteral("/#");
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        int taken = 0;
        service->subscribe(topic, [&] {
            ++taken;
            EXPECT_EQ(peer.publish(P() + QStringLiteral("/messages/c%1/clientadded").arg(round), "{}"), 0);
        });
        EXPECT_EQ(taken, 0) << "ran before the broker answered";
        ASSERT_TRUE(waitUntil([&] { return taken == 1; }, 5s));
        ASSERT_TRUE(waitUntil([&] { return seen.size() == 1; }, 5s))
            << "published right after the hook, lost";
        EXPECT_EQ(seen.first(), QStringLiteral("c%1").arg(round));
        int again = 0;
        service->subscribe(topic, [&] { ++again; });
        EXPECT_EQ(again, 1) << "taken already: at once";
        seen.clear();
        runTask(service->reconnectWithFreshToken(), 10s);
        ASSERT_TRUE(waitUntil([&] { return service->isConnected(); }, 10s));
    }
}

// Each received message is acknowledged once with {"status":200} on its update topic, never
// for the agent's own, "system" or sender-less messages; a topic segment that could retarget
// the acknowledgement or break the connection is refused.
TEST_F(MqttBrokerTest, AcknowledgesOncePerIdAndRefusesUnsafeSegments) {
    auto acks = watcher(P() + QStringLiteral("/messages/+/+/update"));
    auto service = makeService();
    HubLike hub{*service, P()};
    runTask(hub.connect(), 10s);
    ASSERT_TRUE(service->isConnected());
    BrokerPeer peer(env);
    ASSERT_TRUE(peer.connect());
    settle(200ms);

    const QString topic = P() + QStringLiteral("/messages/c1/clientadded");
    peer.publish(topic, messageJson(QStringLiteral("m1"), QStringLiteral("cust")));
    peer.publish(topic, messageJson(QStringLiteral("m1"), QStringLiteral("cust")));
    peer.publish(topic, messageJson(QStringLiteral("m2"), userId));
    peer.publish(topic, messageJson(QStringLiteral("m3"), QStringLiteral("system")));
    peer.publish(topic, "{\"message_id\":\"m4\"}");
    peer.publish(topic, messageJson(QStringLiteral("m5"), QStringLiteral("cust")));
    ASSERT_TRUE(waitUntil([&] { return hub.received.size() == 6; }));

    for (const char* id : {"m#6", "a/b", ""})
        service->ackReceivedMessage(QStringLiteral("c1"), QString::fromLatin1(id), QStringLiteral("cust"));
    for (const char* conversation : {"c+", "", "x/y"})
        service->ackReceivedMessage(QString::fromLatin1(conversation), QStringLiteral("m7"),
                                    QStringLiteral("cust"));
    EXPECT_FALSE(service->isAcknowledged(QStringLiteral("m#6")));
    EXPECT_FALSE(service->isAcknowledged(QStringLiteral("m7")));
    service->ackReceivedMessage(QStringLiteral("c1"), QStringLiteral("m8"), QStringLiteral("cust"));

    ASSERT_TRUE(waitUntil([&] { return acks->messages().size() >= 3; }));
    settle(300ms);
    QStringList ackTopics;
    for (const auto& m : acks->messages()) {
        ackTopics << m.topic.mid(P().size());
        EXPECT_EQ(m.payload, QByteArray("{\"status\":200}"));
    }
    EXPECT_EQ(ackTopics,
              (QStringList{"/messages/c1/m1/update", "/messages/c1/m5/update", "/messages/c1/m8/update"}));
    EXPECT_TRUE(service->isConnected()) << "nothing published made the broker drop the connection";
}

// An acknowledgement that could not be handed to a connected client is not recorded, so the
// next delivery of that message acknowledges it.
TEST_F(MqttBrokerRestartTest, AcknowledgementNotHandedOverIsRetriedOnNextDelivery) {
    auto service = makeService();
    HubLike hub{*service, P()};
    runTask(hub.connect(), 10s);
    ASSERT_TRUE(service->isConnected());

    ASSERT_TRUE(env.stopBroker());
    // The library has seen the loss; the service's own flag has not been told yet.
    std::this_thread::sleep_for(300ms);
    service->ackReceivedMessage(QStringLiteral("c1"), QStringLiteral("m10"), QStringLiteral("cust"));
    EXPECT_FALSE(service->isAcknowledged(QStringLiteral("m10")));
    ASSERT_TRUE(env.startBroker());
    ASSERT_TRUE(waitUntil([&] { return hub.connections == 2; }, 5s));

    auto acks = watcher(P() + QStringLiteral("/messages/+/+/update"));
    BrokerPeer peer(env);
    ASSERT_TRUE(peer.connect());
    settle(200ms);
    peer.publish(P() + QStringLiteral("/messages/c1/clientadded"),
                 messageJson(QStringLiteral("m10"), QStringLiteral("cust")));
    ASSERT_TRUE(waitUntil([&] { return acks->messages().size() == 1; }));
    EXPECT_EQ(acks->messages().first().topic, P() + QStringLiteral("/messages/c1/m10/update"));
    EXPECT_TRUE(service->isAcknowledged(QStringLiteral("m10")));
}

// The agent's text goes out on its outgoing topic as compact JSON with keys in a fixed order;
// a recipient that would change the topic is refused and nothing is sent.
TEST_F(MqttBrokerTest, PublishesOutgoingTextWithExactPayload) {
    auto outgoing =
        watcher(QStringLiteral("apps/didoduvu/outgoing/users/") + userId + QStringLiteral("/messages/#"));
    auto service = makeService();

    std::optional<QString> result = QStringLiteral("unset");
    const auto keep = [&](const std::optional<QString>& e) { result = e; };
    service->publishMessage(keep, QStringLiteral("r1"), std::nullopt, QStringLiteral("hi"),
                            QStringLiteral("text"));
    EXPECT_EQ(result, QStringLiteral("未连接"));

    runTask(service->connect({}, {}, {}), 10s);
    ASSERT_TRUE(service->isConnected());

    service->publishMessage(keep, QStringLiteral("r1"), std::nullopt, QStringLiteral("hi"),
                            QStringLiteral("text"));
    EXPECT_EQ(result, std::nullopt);
    OrderedJson metadata = OrderedJson::object();
    metadata.add(QLatin1String("type"), QStringLiteral("image"));
    metadata.add(QLatin1String("src"), QStringLiteral("https://x/y.png"));
    service->publishMessage(keep, QStringLiteral("r2"), QStringLiteral("Ana \"A\" 李"), QStringLiteral("图"),
                            QStringLiteral("image"), metadata);
    EXPECT_EQ(result, std::nullopt);
    for (const char* bad : {"r/3", "r+", "#", ""}) {
        result = QStringLiteral("unset");
        service->publishMessage(keep, QString::fromLatin1(bad), std::nullopt, QStringLiteral("x"),
                                QStringLiteral("text"));
        EXPECT_TRUE(result && *result != QStringLiteral("unset")) << bad;
    }

    ASSERT_TRUE(waitUntil([&] { return outgoing->messages().size() >= 2; }));
    settle(300ms);
    const auto got = outgoing->messages();
    ASSERT_EQ(got.size(), 2);
    const QString base =
        QStringLiteral("apps/didoduvu/outgoing/users/") + userId + QStringLiteral("/messages/");
    EXPECT_EQ(got[0].topic, base + QStringLiteral("r1/outgoing"));
    EXPECT_EQ(got[0].payload, QByteArray("{\"text\":\"hi\",\"type\":\"text\",\"channel_type\":\"group\"}"));
    EXPECT_EQ(got[1].topic, base + QStringLiteral("r2/outgoing"));
    EXPECT_EQ(
        QString::fromUtf8(got[1].payload),
        QStringLiteral(
            "{\"text\":\"图\",\"type\":\"image\",\"sender_fullname\":\"Ana \\\"A\\\" 李\","
            "\"metadata\":{\"type\":\"image\",\"src\":\"https://x/y.png\"},\"channel_type\":\"group\"}"));
    EXPECT_TRUE(service->isConnected());

    StorageService::setBoxForTesting(nullptr);
    service->publishMessage(keep, QStringLiteral("r1"), std::nullopt, QStringLiteral("hi"),
                            QStringLiteral("text"));
    EXPECT_EQ(result, QStringLiteral("appId 或 userId 为空"));
}

// Logout empties the registrations and the acknowledged ids, and nothing reconnects
// afterwards: not the pending timer, not a late fresh-token reconnect.
TEST_F(MqttBrokerRestartTest, DisconnectClearsStateAndStaysSignedOut) {
    auto service = makeService();
    HubLike hub{*service, P()};
    runTask(hub.connect(), 10s);
    ASSERT_TRUE(service->isConnected());
    BrokerPeer peer(env);
    ASSERT_TRUE(peer.connect());
    settle(200ms);
    peer.publish(P() + QStringLiteral("/messages/c1/clientadded"),
                 messageJson(QStringLiteral("m1"), QStringLiteral("cust")));
    ASSERT_TRUE(waitUntil([&] { return service->isAcknowledged(QStringLiteral("m1")); }));

    // Drop the connection so a reconnection is pending when the agent logs out.
    ASSERT_TRUE(env.stopBroker());
    ASSERT_TRUE(waitUntil([&] { return service->isReconnectPending(); }));
    service->disconnect();
    EXPECT_EQ(service->handlerCount(), 0);
    EXPECT_FALSE(service->isAcknowledged(QStringLiteral("m1")));
    EXPECT_FALSE(service->isReconnectPending());
    ASSERT_TRUE(env.startBroker());
    runTask(service->reconnectWithFreshToken(), 5s);
    settle(600ms);
    EXPECT_FALSE(service->isConnected());
    EXPECT_EQ(hub.connections, 1) << "the old owner's hook never runs again";

    // The next sign-in connects afresh; the old callback is gone, and m1 is acknowledged anew.
    auto acks = watcher(P() + QStringLiteral("/messages/+/+/update"));
    HubLike next{*service, P()};
    runTask(next.connect(), 10s);
    ASSERT_TRUE(service->isConnected());
    BrokerPeer again(env);
    ASSERT_TRUE(again.connect());
    settle(200ms);
    again.publish(P() + QStringLiteral("/messages/c1/clientadded"),
                  messageJson(QStringLiteral("m1"), QStringLiteral("cust")));
    ASSERT_TRUE(waitUntil([&] { return acks->messages().size() == 1; }));
    EXPECT_EQ(next.received, QStringList{QStringLiteral("m1")});
    EXPECT_EQ(hub.received, QStringList{QStringLiteral("m1")});
}

// Without a login token nothing connects, even with IM values left behind.
TEST_F(MqttBrokerTest, NoConnectionWithoutLoginToken) {
    StorageService::removeToken();
    auto service = makeService();
    QStringList errors;
    runTask(service->connect({}, {}, [&](const QString& e) { errors << e; }), 10s);
    EXPECT_FALSE(service->isConnected());
    EXPECT_EQ(errors, QStringList{QStringLiteral("连接超时")});
    EXPECT_FALSE(service->isReconnectPending());
}

// The broker killed and restarted while connected: the service reconnects, the hub's hook
// registers its callback once and subscribes again, and messages flow once each.
TEST_F(MqttBrokerRestartTest, SurvivesBrokerRestart) {
    auto service = makeService();
    HubLike hub{*service, P()};
    runTask(hub.connect(), 10s);
    ASSERT_TRUE(service->isConnected());

    ASSERT_TRUE(env.stopBroker());
    ASSERT_TRUE(waitUntil([&] { return hub.disconnections == 1; }));
    EXPECT_TRUE(service->subscribedTopics().isEmpty());
    ASSERT_TRUE(env.startBroker());
    ASSERT_TRUE(waitUntil([&] { return hub.connections == 2; }, 5s));
    EXPECT_EQ(service->handlerCount(), 1);
    EXPECT_EQ(service->subscribedTopics(), QSet<QString>{P() + QStringLiteral("/#")});

    BrokerPeer peer(env);
    ASSERT_TRUE(peer.connect());
    settle(200ms);
    peer.publish(P() + QStringLiteral("/messages/c1/clientadded"),
                 messageJson(QStringLiteral("r1"), QStringLiteral("cust")));
    ASSERT_TRUE(waitUntil([&] { return !hub.received.isEmpty(); }));
    settle(200ms);
    EXPECT_EQ(hub.received, QStringList{QStringLiteral("r1")});
}

// A reconnection asked for (the application became active, the network came back) or a send
// made while down does not wait for its timer: the send itself fails, a retry a moment later
// goes through. An attempt on demand that fails leaves the timed schedule as it was; asked
// for while connected it changes nothing.
TEST_F(MqttBrokerRestartTest, ReconnectNowDoesNotWaitForItsTimer) {
    const struct {
        const char* name;
        bool bySend;
    } rows[] = {{"asked for", false}, {"a send while down", true}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto timing = fastTiming();
        timing.reconnectDelay = 20s;
        timing.maxReconnectDelay = 20s;
        auto service = makeService(timing);
        HubLike hub{*service, P()};
        int failures = 0;
        runTask(service->connect([&] { hub.onConnected(); }, [&] { ++hub.disconnections; },
                                 [&](const QString&) { ++failures; }),
                10s);
        ASSERT_TRUE(service->isConnected());
        ASSERT_TRUE(env.stopBroker());
        ASSERT_TRUE(waitUntil([&] { return hub.disconnections == 1; }));
        ASSERT_TRUE(service->isReconnectPending());
        ASSERT_EQ(service->reconnectAttempts(), 1);
        std::optional<QString> sent;
        const auto tryNow = [&] {
            if (row.bySend)
                service->publishMessage([&](const std::optional<QString>& e) { sent = e.value_or("sent"); },
                                        QStringLiteral("c1"), std::nullopt, QStringLiteral("hi"),
                                        QStringLiteral("text"));
            else
                service->reconnectNow();
        };

        tryNow(); // the broker still down: this attempt fails
        if (row.bySend) {
            EXPECT_EQ(sent, QStringLiteral("未连接")) << "a send while down still fails";
        }
        ASSERT_TRUE(waitUntil([&] { return failures == 1; }, 10s)) << "no attempt at once";
        EXPECT_EQ(service->reconnectAttempts(), 1) << "the attempt on demand used up a timed one";
        EXPECT_TRUE(service->isReconnectPending());

        ASSERT_TRUE(env.startBroker());
        tryNow();
        ASSERT_TRUE(waitUntil([&] { return hub.connections == 2; }, 5s));
        EXPECT_FALSE(service->isReconnectPending());
        if (row.bySend) {
            tryNow(); // the agent's retry
            EXPECT_EQ(sent, QStringLiteral("sent"));
        }
        const QString id = *service->clientId();
        service->reconnectNow();
        settle(300ms);
        EXPECT_EQ(*service->clientId(), id) << "a healthy connection was replaced";
        EXPECT_EQ(hub.connections, 2);
    }
}

// The timed reconnections on a hand-driven clock, against a broker that is really down and
// comes back: ten attempts 5 s apart from the drop, then each about twice as far (less its
// jitter) up to 30 s. The first attempt after the broker's return starts within 5 s of it
// after 75 s down and within 30 s after ten minutes, and connects.
TEST_F(MqttBrokerRestartTest, TimedReconnectionsFollowTheBrokerBack) {
    const struct {
        const char* name;
        qint64 outageMs, withinMs;
    } rows[] = {{"75 s down", 75000, 5000}, {"ten minutes down", 600000, 30000}};
    constexpr qint64 kStep = 100;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        test::ManualTimers clock;
        const MqttService::Timing timing;
        auto service = makeService(timing);
        HubLike hub{*service, P()};
        int failures = 0;
        runTask(service->connect([&] { hub.onConnected(); }, [&] { ++hub.disconnections; },
                                 [&](const QString&) { ++failures; }),
                20s);
        ASSERT_TRUE(service->isConnected());
        ASSERT_TRUE(env.stopBroker());
        ASSERT_TRUE(waitUntil([&] { return hub.disconnections == 1; }, 10s));
        const qint64 down = clock.now();
        int armed = service->reconnectAttempts();
        QList<qint64> starts; // since the drop, on the hand-driven clock
        bool brokerUp = false;
        while (hub.connections < 2 && clock.now() - down < row.outageMs + 60000) {
            if (!brokerUp && clock.now() - down >= row.outageMs) {
                ASSERT_TRUE(env.startBroker());
                brokerUp = true;
            }
            const int failuresBefore = failures;
            clock.advance(std::chrono::milliseconds(kStep));
            if (service->reconnectAttempts() == armed)
                continue;
            armed = service->reconnectAttempts();
            starts.append(clock.now() - down);
            // Its outcome before the clock moves on.
            ASSERT_TRUE(waitUntil([&] { return failures > failuresBefore || hub.connections == 2; },
                                  std::chrono::milliseconds(15000 * test::kSanitizerSlowdown)))
                << "attempt " << starts.size();
        }
        ASSERT_EQ(hub.connections, 2) << "not back";
        ASSERT_GE(starts.size(), 11);
        for (qsizetype i = 0; i < starts.size(); ++i) {
            const int attempt = int(i) + 1;
            const qint64 gap = starts[i] - (i ? starts[i - 1] : 0);
            EXPECT_GE(gap, MqttService::reconnectDelayFor(timing, attempt, 1.0).count())
                << "attempt " << attempt;
            EXPECT_LE(gap, MqttService::reconnectDelayFor(timing, attempt, 0.0).count() + kStep)
                << "attempt " << attempt;
        }
        const qint64 afterReturn = starts.last() - row.outageMs;
        std::cout << "[ figure ] " << row.name << ": the connecting attempt started " << afterReturn
                  << " ms after the broker's return, attempt " << starts.size() << std::endl;
        EXPECT_GE(afterReturn, 0);
        EXPECT_LE(afterReturn, row.withinMs + kStep);
        EXPECT_EQ(service->subscribedTopics(), QSet<QString>{P() + QStringLiteral("/#")});
        EXPECT_EQ(service->reconnectAttempts(), 0);
    }
}

// Down for 75 s with the real delays and clock: the service is still trying, and once the
// broker is back it connects within the 5 s of its schedule there and the time a connection
// takes, subscribed again, and a message arrives.
class MqttBrokerLongOutageTest : public MqttBrokerRestartTest {};

TEST_F(MqttBrokerLongOutageTest, BackPromptlyAfterSeventyFiveSecondsDown) {
    const MqttService::Timing timing;
    auto service = makeService(timing);
    HubLike hub{*service, P()};
    runTask(hub.connect(), 20s);
    ASSERT_TRUE(service->isConnected());
    ASSERT_TRUE(env.stopBroker());
    ASSERT_TRUE(waitUntil([&] { return hub.disconnections == 1; }, 10s));
    settle(75s);
    EXPECT_GE(service->reconnectAttempts(), 11);
    EXPECT_TRUE(service->isReconnectPending()) << "gave up while signed in";
    ASSERT_TRUE(env.startBroker());
    QElapsedTimer back;
    back.start();
    const auto limit = std::chrono::milliseconds(5000 + 1000 * test::kSanitizerSlowdown);
    ASSERT_TRUE(waitUntil([&] { return hub.connections == 2; }, timing.maxReconnectDelay + 15s));
    std::cout << "[ figure ] from the broker's return to the reconnection: " << back.elapsed() << " ms"
              << std::endl;
    EXPECT_LE(back.elapsed(), limit.count());
    EXPECT_EQ(service->subscribedTopics(), QSet<QString>{P() + QStringLiteral("/#")});
    BrokerPeer peer(env);
    ASSERT_TRUE(peer.connect());
    ASSERT_TRUE(waitUntil(
        [&] {
            peer.publish(P() + QStringLiteral("/messages/c1/clientadded"),
                         messageJson(QStringLiteral("after-outage"), QStringLiteral("cust")));
            settle(100ms);
            return hub.received.contains(QStringLiteral("after-outage"));
        },
        10s));
}

} // namespace
} // namespace korva

namespace korva {
namespace {

// A connect made while a reconnection is still pending: the broker's acceptance ends the
// pending reconnection, so the healthy client and its subscription stay, and a message a
// second client publishes afterwards arrives.
TEST_F(MqttBrokerTest, ConnectWhileReconnectionPendingKeepsReceiving) {
    auto timing = fastTiming();
    timing.reconnectDelay = 4s; // longer than a connection takes, so the connect below wins
    timing.connectWait = 8s;
    auto service = makeService(timing);
    HubLike hub{*service, P()};
    runTask(hub.connect(), 10s);
    ASSERT_TRUE(service->isConnected());

    BrokerPeer thief(env);
    ASSERT_TRUE(thief.connect(*service->clientId()));
    ASSERT_TRUE(waitUntil([&] { return hub.disconnections == 1; }, 5s));
    ASSERT_TRUE(service->isReconnectPending());

    runTask(hub.connect(), 10s); // as a new workspace does within the delay
    ASSERT_TRUE(service->isConnected());
    EXPECT_FALSE(service->isReconnectPending());
    const QString idAfterConnect = *service->clientId();
    settle(timing.reconnectDelay + 500ms); // past the moment the old reconnection was due
    EXPECT_EQ(*service->clientId(), idAfterConnect) << "the healthy client was replaced";

    BrokerPeer peer(env);
    ASSERT_TRUE(peer.connect());
    peer.publish(P() + QStringLiteral("/messages/c1/clientadded"),
                 messageJson(QStringLiteral("after-race"), QStringLiteral("cust")));
    ASSERT_TRUE(waitUntil([&] { return !hub.received.isEmpty(); }, 5s));
    EXPECT_EQ(hub.received, QStringList{QStringLiteral("after-race")});
}

} // namespace
} // namespace korva

namespace korva {
namespace {

QByteArray largeMessageJson(const QString& id, qsizetype textBytes) {
    return QByteArray("{\"message_id\":\"") + id.toUtf8() + "\",\"sender\":\"cust\",\"text\":\"" +
           QByteArray(textBytes, 'x') + "\"}";
}

// Received messages with the length of their text, in arrival order.
struct LargeHub : HubLike {
    using HubLike::HubLike;
    QList<qsizetype> textSizes;
    void onConnected() {
        ++connections;
        if (handlerId)
            service.removeHandler(handlerId);
        handlerId = service.onMessageAdded([this](const MqttPayload& payload, const MqttTopicInfo&) {
            const QJsonObject m = payload.toObject();
            received.append(m.value(QLatin1String("message_id")).toString());
            textSizes.append(m.value(QLatin1String("text")).toString().size());
        });
        service.subscribe(root + QStringLiteral("/#"));
    }
    QCoro::Task<void> connect() {
        return service.connect([this] { onConnected(); }, [this] { ++disconnections; }, {});
    }
};

// A 5 MB message arrives whole, and the connection carries the next one after it.
TEST_F(MqttBrokerTest, LargeMessageArrivesWhole) {
    auto service = makeService();
    LargeHub hub{*service, P()};
    runTask(hub.connect(), 10s);
    ASSERT_TRUE(service->isConnected());
    BrokerPeer peer(env);
    ASSERT_TRUE(peer.connect());

    const qsizetype size = 5 * 1024 * 1024;
    QElapsedTimer clock;
    clock.start();
    ASSERT_EQ(peer.publish(P() + QStringLiteral("/messages/c1/clientadded"),
                           largeMessageJson(QStringLiteral("big"), size)),
              0);
    ASSERT_TRUE(waitUntil([&] { return !hub.received.isEmpty(); }, 30s));
    std::cout << "[ figure ] 5 MB message received whole in " << clock.elapsed() << " ms" << std::endl;
    EXPECT_EQ(hub.received, QStringList{QStringLiteral("big")});
    EXPECT_EQ(hub.textSizes, QList<qsizetype>{size});

    peer.publish(P() + QStringLiteral("/messages/c1/clientadded"),
                 messageJson(QStringLiteral("next"), QStringLiteral("cust")));
    ASSERT_TRUE(waitUntil([&] { return hub.received.size() == 2; }, 5s));
    EXPECT_EQ(hub.received.last(), QStringLiteral("next"));
    EXPECT_EQ(hub.connections, 1);
}

// The broker killed while a 2 MB message is on its way to the service (mosquitto finishes the
// packet it is writing before it lets a client-id takeover close the connection, so a kill is
// the cut that lands mid-message), ten times in a row: each time the service reconnects to the
// restarted broker and handles a message published afterwards.
TEST_F(MqttBrokerRestartTest, CutInTheMiddleOfLargeMessagesTenTimesThenRecovers) {
    auto service = makeService();
    LargeHub hub{*service, P()};
    runTask(hub.connect(), 10s);
    ASSERT_TRUE(service->isConnected());
    // Publishers run in processes of their own, so this process's MQTT library has only the
    // service's connection to look after, as in the product.
    const auto publish = [&](const QByteArray& payload) {
        QProcess pub;
        pub.start(QStringLiteral("mosquitto_pub"),
                  {QStringLiteral("-h"), QStringLiteral("127.0.0.1"), QStringLiteral("-p"),
                   QString::number(env.tcpPort), QStringLiteral("-u"), QStringLiteral("JWT"),
                   QStringLiteral("-P"), env.token, QStringLiteral("-t"),
                   P() + QStringLiteral("/messages/c1/clientadded"), QStringLiteral("-s")});
        pub.write(payload);
        pub.closeWriteChannel();
        return pub.waitForFinished(10000) && pub.exitCode() == 0;
    };
    const QString topic = P() + QStringLiteral("/messages/c1/clientadded");

    QList<qint64> recoveries, reconnections;
    int wholeBeforeCut = 0;
    for (int cut = 0; cut < 10; ++cut) {
        SCOPED_TRACE(cut);
        const int connections = hub.connections;
        const qsizetype before = hub.received.size();
        ASSERT_TRUE(publish(largeMessageJson(QStringLiteral("big-%1").arg(cut), 2 * 1024 * 1024)));
        settle(100ms); // the broker is now writing it out
        QElapsedTimer clock;
        clock.start();
        ASSERT_TRUE(env.stopBroker());
        wholeBeforeCut += hub.received.size() > before ? 1 : 0;
        ASSERT_TRUE(env.startBroker());
        const qint64 brokerBack = clock.elapsed();
        ASSERT_TRUE(
            waitUntil([&] { return hub.connections == connections + 1 && service->isConnected(); }, 20s))
            << "no reconnection after the cut";
        const qint64 reconnected = clock.elapsed();
        const QString after = QStringLiteral("after-%1").arg(cut);
        ASSERT_TRUE(waitUntil(
            [&] {
                // Published until handled: the subscriptions may still be on their way.
                if (!hub.received.contains(after))
                    publish(messageJson(after, QStringLiteral("cust")));
                settle(20ms);
                return hub.received.contains(after);
            },
            10s))
            << "nothing handled after the reconnection";
        recoveries << clock.elapsed();
        reconnections << reconnected - brokerBack;
    }
    std::cout << "[ figure ] from the cut to the next message handled (ms):";
    for (const qint64 r : recoveries)
        std::cout << ' ' << r;
    std::cout << "; of which from the broker's restart to the reconnection:";
    for (const qint64 r : reconnections)
        std::cout << ' ' << r;
    std::cout << "; large messages whole before their cut: " << wholeBeforeCut << std::endl;
    EXPECT_LT(wholeBeforeCut, 10) << "no cut fell in the middle of a message";
}

} // namespace
} // namespace korva

namespace korva {
namespace {

// A topic of exactly 65,535 UTF-8 bytes is published as it is; one byte more is refused as a
// failure (the library would write its length in 16 bits) and the connection carries on.
TEST_F(MqttBrokerTest, TopicLengthLimitIsSixteenBits) {
    auto all = watcher(P() + QStringLiteral("/typings/#")); // not the presence, which comes when it likes
    auto service = makeService();
    runTask(service->connect({}, {}, {}), 10s);
    ASSERT_TRUE(service->isConnected());
    const auto topicOf = [&](qsizetype bytes) {
        // "é" is two bytes: the limit counts UTF-8 bytes, not characters.
        QString t = P() + QStringLiteral("/typings/c1/é");
        return t + QString(bytes - t.toUtf8().size(), QLatin1Char('t'));
    };
    const struct {
        qsizetype bytes;
        bool accepted;
    } table[] = {{65535, true}, {65536, false}, {307262, false}};
    for (const auto& row : table) {
        SCOPED_TRACE(row.bytes);
        const QString topic = topicOf(row.bytes);
        ASSERT_EQ(topic.toUtf8().size(), row.bytes);
        all->clear();
        std::optional<std::optional<QString>> result;
        service->_publish(topic, QStringLiteral("{}"), [&](const std::optional<QString>& e) { result = e; });
        ASSERT_TRUE(result.has_value());
        EXPECT_EQ(!result->has_value(), row.accepted) << result->value_or(QString()).toStdString();
        const QString marker = P() + QStringLiteral("/typings/c1/after-%1").arg(row.bytes);
        service->_publish(marker, QStringLiteral("{}"));
        ASSERT_TRUE(waitUntil([&] { return !all->messagesOn(marker).isEmpty(); }, 5s))
            << "the connection broke";
        EXPECT_TRUE(service->isConnected());
        QStringList topics;
        for (const auto& m : all->messages())
            topics << m.topic;
        const QStringList expected = row.accepted ? QStringList{topic, marker} : QStringList{marker};
        EXPECT_EQ(topics, expected);
    }
}

// A message id far longer than any real one is neither acknowledged nor published, and says
// so in the log (without the id).
TEST_F(MqttBrokerTest, OverlongMessageIdIsNotAcknowledged) {
    auto acks = watcher(P() + QStringLiteral("/messages/+/+/update"));
    auto service = makeService();
    runTask(service->connect({}, {}, {}), 10s);
    ASSERT_TRUE(service->isConnected());
    test::LogCapture logs;
    const QString huge(300 * 1024, QLatin1Char('m'));
    const QString longest(1024, QLatin1Char('n'));
    service->ackReceivedMessage(QStringLiteral("c1"), huge, QStringLiteral("cust"));
    service->ackReceivedMessage(QStringLiteral("c1"), longest, QStringLiteral("cust"));
    EXPECT_FALSE(service->isAcknowledged(huge));
    EXPECT_TRUE(service->isAcknowledged(longest));
    ASSERT_TRUE(waitUntil([&] { return !acks->messages().isEmpty(); }, 5s));
    settle(300ms);
    ASSERT_EQ(acks->messages().size(), 1);
    EXPECT_EQ(acks->messages().first().topic,
              P() + QStringLiteral("/messages/c1/") + longest + QStringLiteral("/update"));
    int logged = 0;
    for (const auto& r : logs.records()) {
        logged += r.text.contains(QStringLiteral("307200 bytes")) ? 1 : 0;
        EXPECT_LT(r.text.size(), 200);
    }
    EXPECT_EQ(logged, 1);
    EXPECT_TRUE(service->isConnected());
}

// A closed client lives on for its grace, so its goodbye gets out; what the application's
// teardown finds still waiting is freed before Qt goes.
TEST_F(MqttBrokerTest, ClosedClientLivesItsGraceAndCanBeFreedAtOnce) {
    ASSERT_TRUE(waitUntil([] { return bridgeThreads() == 0; }, 5s)) << "a client of another test lives on";
    MqttService::Timing timing = fastTiming();
    timing.closeGrace = 60s;
    auto service = makeService(timing);
    runTask(service->connect({}, {}, {}), 10s);
    ASSERT_TRUE(service->isConnected());
    EXPECT_EQ(bridgeThreads(), 1);
    service.reset();
    settle(200ms);
    EXPECT_EQ(bridgeThreads(), 1) << "freed before its grace";
    MqttService::releaseClosingClients();
    // Joined by then; the system may take a moment to forget the thread.
    EXPECT_TRUE(waitUntil([] { return bridgeThreads() == 0; }, 2s)) << bridgeThreads();
}

// The child's half of the test below: it ends the program with a client in its grace, and
// its own teardown routine (registered first, so it runs after the service's) says how many
// bridges were still running then.
void countBridgesAtTeardown() {
    for (int i = 0; i < 100 && bridgeThreads() > 0; ++i)
        std::this_thread::sleep_for(20ms);
    std::cerr << "bridge threads at teardown: " << bridgeThreads() << std::endl;
}

// Disabled: only the test below runs it, in a child process of its own.
TEST_F(MqttBrokerTest, DISABLED_ChildEndsWithAClientInItsGrace) {
    if (!qEnvironmentVariableIsSet("KORVA_EXIT_CHILD"))
        GTEST_SKIP() << "the child of ClosedClientInItsGraceIsFreedBeforeQtGoes";
    qAddPostRoutine(&countBridgesAtTeardown);
    MqttService::Timing timing = fastTiming();
    timing.closeGrace = 60s;
    auto service = makeService(timing);
    runTask(service->connect({}, {}, {}), 10s);
    ASSERT_TRUE(service->isConnected());
    service.reset();
}

// Quitting right after a logout: the client still in its grace is freed while Qt is whole,
// not from the event loop's leftovers (where its bridge crashed closing its TLS socket).
TEST_F(MqttBrokerTest, ClosedClientInItsGraceIsFreedBeforeQtGoes) {
    QProcess child;
    QProcessEnvironment childEnv = QProcessEnvironment::systemEnvironment();
    childEnv.insert(QStringLiteral("KORVA_EXIT_CHILD"), QStringLiteral("1"));
    child.setProcessEnvironment(childEnv);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=MqttBrokerTest.DISABLED_ChildEndsWithAClientInItsGrace"),
                 QStringLiteral("--gtest_also_run_disabled_tests")});
    ASSERT_TRUE(child.waitForFinished(60000));
    const QString err = QString::fromUtf8(child.readAllStandardError());
    const QString out = QString::fromUtf8(child.readAllStandardOutput());
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << err.toStdString();
    EXPECT_EQ(child.exitCode(), 0) << out.toStdString() << err.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("[  PASSED  ] 1 test"))) << out.toStdString();
    EXPECT_TRUE(err.contains(QStringLiteral("bridge threads at teardown: 0"))) << err.toStdString();
}

} // namespace
} // namespace korva
