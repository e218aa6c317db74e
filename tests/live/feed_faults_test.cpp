// The request-list subscription against a feed server that breaks the connection under it: a
// connection dropped in the middle of a frame, and a server that sends messages over the cap
// again and again before it behaves.
#include "kit/fake_feed_server.h"
#include "kit/test_tls.h"
#include "live/request_subscription_service.h"
#include "support/fault_form.h"
#include "support/task_runner.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QWebSocket>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace korva {
namespace {

using namespace test;

const QString kFaultProject = QStringLiteral("64b7f0c2a1b2c3d4e5f60719");
const QString kFaultTopic = QStringLiteral("/") + kFaultProject + QStringLiteral("/requests");

QString snapshotOf(const QString& requestId) {
    const QJsonObject item{
        {"request_id", requestId}, {"status", 100}, {"preflight", false}, {"id_project", kFaultProject}};
    const QJsonObject frame{
        {"action", "publish"},
        {"payload",
         QJsonObject{{"topic", kFaultTopic}, {"method", "CREATE"}, {"message", QJsonArray{item}}}}};
    return QString::fromUtf8(QJsonDocument(frame).toJson(QJsonDocument::Compact));
}

// The product's cap in the long form; a small one keeps the short form quick.
qint64 messageCap() {
    return longFaultForm() ? WebSocketClient::kMaxIncomingMessageBytes : 64 * 1024;
}

QString oversizedMessage() {
    return QString(qsizetype(messageCap()) + 1, QLatin1Char('x'));
}

WebSocketClient::Timing faultTiming() {
    WebSocketClient::Timing t;
    t.heartbeat = 10s;
    t.reconnectDelay = 40ms;
    t.maxReconnectDelay = 160ms;
    t.reconnectJitter = 0;
    t.openTimeout = 2s;
    return t;
}

class FeedFaults : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(server.listen()); }

    QCoro::Task<void> start() {
        return feed->start([this] { ++fails; }, [] {},
                           [this](const QList<ContactsModelPtr>& list) {
                               QStringList ids;
                               for (const auto& c : list)
                                   ids << c->requestId().value_or(QString());
                               snapshots << ids;
                           },
                           kFaultProject, QStringLiteral("JWT tok"), QStringLiteral("u1"));
    }
    void makeFeed(WebSocketClient::Timing timing) {
        WebSocketClient::Options options;
        options.baseUrl = server.baseUrl().toString();
        options.sslConfiguration = TestTls::instance().clientConfiguration();
        options.timing = timing;
        options.maxIncomingMessageBytes = messageCap();
        feed = std::make_unique<RequestSubscriptionService>(RequestSubscriptionService::Options{options, 5s});
    }

    FakeFeedServer server;
    std::unique_ptr<RequestSubscriptionService> feed;
    int fails = 0;
    QList<QStringList> snapshots;
};

// Half a frame, then the connection is gone: the subscription fails, reconnects, subscribes
// again, and what the server sends then arrives.
TEST_F(FeedFaults, ConnectionDroppedMidFrameReconnects) {
    int subscribes = 0;
    server.onFrame = [&](QWebSocket*, const QString& frame) {
        if (frame.contains(QStringLiteral("\"subscribe\"")))
            server.sendToAll(snapshotOf(QStringLiteral("r%1").arg(++subscribes)));
    };
    makeFeed(faultTiming());
    runTask(start(), 5s);
    ASSERT_TRUE(waitUntil([&] { return snapshots.size() == 1; }));
    EXPECT_EQ(snapshots.last(), QStringList{QStringLiteral("r1")});

    server.dropMidFrame();
    ASSERT_TRUE(waitUntil([&] { return fails >= 1; }, 3s));
    ASSERT_TRUE(waitUntil([&] { return snapshots.size() == 2; }, 3s));
    EXPECT_EQ(server.connectionCount(), 2);
    EXPECT_EQ(snapshots.last(), QStringList{QStringLiteral("r2")}) << "the half frame never counted";

    // The new connection carries live frames as before.
    server.sendToAll(
        snapshotOf(QStringLiteral("r9")).replace(QStringLiteral("CREATE"), QStringLiteral("UPDATE")));
    ASSERT_TRUE(waitUntil([&] { return snapshots.size() == 3; }, 3s));
    EXPECT_EQ(snapshots.last(), (QStringList{QStringLiteral("r2"), QStringLiteral("r9")}));
}

// A server that answers every subscription with a message over the cap, more times in a row
// than the reconnection attempts allow: the feed keeps trying, each wait longer than the one
// before up to the cap, and once the server behaves the list arrives.
TEST_F(FeedFaults, OversizedMessagesAgainAndAgainBackOffAndRecover) {
    constexpr int kOversized = 13; // more than the ten attempts
    const WebSocketClient::Timing timing = faultTiming();
    ASSERT_GT(kOversized, timing.maxReconnectAttempts);
    const QString oversized = oversizedMessage();
    int subscribes = 0;
    server.onFrame = [&](QWebSocket* client, const QString& frame) {
        if (!frame.contains(QStringLiteral("\"subscribe\"")))
            return;
        if (++subscribes <= kOversized)
            client->sendTextMessage(oversized);
        else
            client->sendTextMessage(snapshotOf(QStringLiteral("r1")));
    };
    makeFeed(timing);
    runTask(start(), 5s);
    ASSERT_TRUE(waitUntil([&] { return !snapshots.isEmpty(); }, 30s))
        << "connections: " << server.connectionCount();
    EXPECT_EQ(snapshots.last(), QStringList{QStringLiteral("r1")});
    EXPECT_EQ(server.connectionCount(), kOversized + 1);
    EXPECT_GE(fails, kOversized);

    // The waits between connections: 40, 80, 160, then 160 ms each (measured from the server's
    // side, so they hold the closing and the opening as well).
    const QList<qint64> at = server.connectionTimesMs();
    ASSERT_EQ(at.size(), kOversized + 1);
    for (int i = 1; i < at.size(); ++i) {
        const qint64 wait = std::min<qint64>(40LL << (i - 1), 160);
        EXPECT_GE(at[i] - at[i - 1], wait - 5) << "connection " << i;
    }
    EXPECT_GE(at.last() - at.first(), 40 + 80 + 160 * (kOversized - 2) - 5);
}

// The waits after oversized messages double up to their cap and are not counted as attempts
// (those are for a server that cannot be reached); a frame taken in starts them from the first.
TEST(FeedReconnectDelay, OversizedStreakGrowsToItsCapAndResetsOnAFrame) {
    FakeFeedServer server;
    ASSERT_TRUE(server.listen());
    WebSocketClient::Timing timing = faultTiming();
    timing.reconnectDelay = 200ms; // long enough to read each delay before it runs out
    timing.maxReconnectDelay = 800ms;
    WebSocketClient::Options options;
    options.baseUrl = server.baseUrl().toString();
    options.sslConfiguration = TestTls::instance().clientConfiguration();
    options.timing = timing;
    options.maxIncomingMessageBytes = messageCap();
    WebSocketClient client(options);
    int connected = 0;
    int frames = 0;
    runTask(client.connect([&] { ++connected; }, [] {}, [](const QString&) {},
                           [&](const WebSocketClient::Frame&) { ++frames; }, QStringLiteral("JWT tok")),
            5s);
    const QString oversized = oversizedMessage();
    const auto delayAfterOversized = [&](int connection) {
        EXPECT_TRUE(waitUntil([&] { return connected == connection && client.isConnected(); }, 10s));
        server.sendToAll(oversized);
        EXPECT_TRUE(waitUntil([&] { return client.isReconnectPending(); }, 10s));
        EXPECT_EQ(client.reconnectAttempts(), 0);
        return client.lastReconnectDelay();
    };
    EXPECT_EQ(delayAfterOversized(1), 200ms);
    EXPECT_EQ(delayAfterOversized(2), 400ms);
    EXPECT_EQ(delayAfterOversized(3), 800ms);
    EXPECT_EQ(delayAfterOversized(4), 800ms);

    ASSERT_TRUE(waitUntil([&] { return connected == 5 && client.isConnected(); }, 10s));
    server.sendToAll(QStringLiteral("{\"action\":\"publish\"}"));
    ASSERT_TRUE(waitUntil([&] { return frames == 1; }));
    EXPECT_EQ(delayAfterOversized(5), 200ms);
}

} // namespace
} // namespace korva
