// The request-feed connection against a fake feed server over real TLS on loopback.
#include "kit/fake_feed_server.h"
#include "kit/test_tls.h"
#include "live/web_socket_client.h"
#include "support/log_capture.h"
#include "support/task_runner.h"

#include <QElapsedTimer>
#include <QJsonObject>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrlQuery>
#include <QWebSocket>

#include <gtest/gtest.h>

#include <iostream>
#include <memory>

using namespace std::chrono_literals;

namespace korva {
namespace {

using test::FakeFeedServer;
using test::runTask;
using test::TestTls;
using test::waitUntil;

void settleSocket(std::chrono::milliseconds d) {
    waitUntil([] { return false; }, d);
}

WebSocketClient::Timing fast() {
    WebSocketClient::Timing t;
    t.heartbeat = 10s;
    t.reconnectDelay = 100ms;
    t.openTimeout = 2s;
    return t;
}

struct Hooks {
    int connected = 0;
    int done = 0;
    QStringList errors;
    QStringList frames;
};

std::unique_ptr<WebSocketClient> makeClient(const QUrl& base, WebSocketClient::Timing timing = fast(),
                                            bool trustTestCa = true) {
    WebSocketClient::Options options;
    options.baseUrl = base.toString();
    if (trustTestCa)
        options.sslConfiguration = TestTls::instance().clientConfiguration();
    options.timing = timing;
    return std::make_unique<WebSocketClient>(options);
}

QCoro::Task<void> connectWith(WebSocketClient& client, Hooks& h,
                              const QString& token = QStringLiteral("JWT abc")) {
    return client.connect([&h] { ++h.connected; }, [&h] { ++h.done; },
                          [&h](const QString& e) { h.errors << e; },
                          [&h](const WebSocketClient::Frame& f) { h.frames << f.text; }, token);
}

// The token travels without its "JWT" scheme word, percent-encoded, as the only query item.
TEST(WebSocketClientUri, StripsOneLeadingJwtAndEncodesTheToken) {
    const struct {
        const char* token;
        const char* sent;
    } table[] = {
        {"JWT abc", "abc"},           {"jwt   abc", "abc"},         {"  JwT\tabc  ", "abc"},
        {"JWTabc", "JWTabc"},         {"Bearer abc", "Bearer abc"}, {"JWT JWT abc", "JWT abc"},
        {"JWT a+b/c=&d", "a+b/c=&d"},
    };
    for (const auto& row : table) {
        const QUrl url = WebSocketClient::connectionUri(QStringLiteral("wss://h.example/ws/"),
                                                        QString::fromUtf8(row.token));
        EXPECT_EQ(url.path(), QStringLiteral("/ws/"));
        const QUrlQuery query(url);
        EXPECT_EQ(query.queryItems(QUrl::FullyDecoded).size(), 1) << row.token;
        EXPECT_EQ(query.queryItemValue(QStringLiteral("token"), QUrl::FullyDecoded),
                  QString::fromUtf8(row.sent))
            << row.token;
    }
    const QString encoded =
        WebSocketClient::connectionUri(QStringLiteral("wss://h.example/ws/"), QStringLiteral("a+b/c=&d"))
            .toString(QUrl::FullyEncoded);
    EXPECT_TRUE(encoded.endsWith(QStringLiteral("?token=a%2Bb%2Fc%3D%26d"))) << encoded.toStdString();
}

class WebSocketClientTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(server.listen()) << "no TLS test server"; }
    FakeFeedServer server;
};

// Pings are answered with the exact pong frame and still reach the owner; other frames,
// JSON or not, reach it unchanged; subscriptions go out in their fixed key order.
TEST_F(WebSocketClientTest, AnswersPingsForwardsFramesAndSubscribes) {
    auto client = makeClient(server.baseUrl());
    Hooks h;
    client->send(QStringLiteral("early")); // not open yet: dropped silently
    runTask(connectWith(*client, h), 5s);
    ASSERT_EQ(h.connected, 1);
    ASSERT_TRUE(client->isConnected());
    EXPECT_EQ(QUrlQuery(server.requestUrls().first()).queryItemValue(QStringLiteral("token")),
              QStringLiteral("abc"));

    const QString ping =
        QStringLiteral("{\"action\":\"heartbeat\",\"payload\":{\"message\":{\"text\":\"ping\"}}}");
    server.sendToAll(ping);
    server.sendToAll(QStringLiteral("not json"));
    server.sendToAll(
        QStringLiteral("{\"action\":\"heartbeat\",\"payload\":{\"message\":{\"text\":\"pong\"}}}"));
    client->subscribe(QStringLiteral("/p1/requests"));
    client->unsubscribe(QStringLiteral("/p1/requests"));
    ASSERT_TRUE(waitUntil([&] { return server.frames().size() >= 3 && h.frames.size() >= 3; }));
    settleSocket(100ms);
    EXPECT_EQ(h.frames.first(), ping);
    EXPECT_EQ(h.frames.at(1), QStringLiteral("not json"));
    QStringList sent = server.frames();
    sent.sort(); // the pong answers a frame that crossed the subscriptions on the wire
    EXPECT_EQ(sent,
              (QStringList{
                  QStringLiteral("{\"action\":\"heartbeat\",\"payload\":{\"message\":{\"text\":\"pong\"}}}"),
                  QStringLiteral("{\"action\":\"subscribe\",\"payload\":{\"topic\":\"/p1/"
                                 "requests\",\"message\":null,\"method\":null}}"),
                  QStringLiteral("{\"action\":\"unsubscribe\",\"payload\":{\"topic\":\"/p1/"
                                 "requests\",\"message\":null,\"method\":null}}")}));
    EXPECT_TRUE(h.errors.isEmpty());
}

// The client's own ping goes out once per heartbeat period, the first one a period after opening.
TEST_F(WebSocketClientTest, SendsHeartbeatEveryPeriod) {
    auto timing = fast();
    timing.heartbeat = 200ms;
    auto client = makeClient(server.baseUrl(), timing);
    Hooks h;
    QElapsedTimer clock;
    clock.start();
    runTask(connectWith(*client, h), 5s);
    const QString ping =
        QStringLiteral("{\"action\":\"heartbeat\",\"payload\":{\"message\":{\"text\":\"ping\"}}}");
    settleSocket(100ms);
    EXPECT_TRUE(server.frames().isEmpty());
    ASSERT_TRUE(waitUntil([&] { return server.frames().size() >= 3; }, 3s));
    EXPECT_GE(clock.elapsed(), 550);
    for (const QString& f : server.frames())
        EXPECT_EQ(f, ping);
}

// A server close calls the done hook once, not the error hook, and a reconnection follows
// after the delay; after it the attempt count is back to 0.
TEST_F(WebSocketClientTest, ReconnectsAfterServerClose) {
    auto client = makeClient(server.baseUrl());
    Hooks h;
    runTask(connectWith(*client, h), 5s);
    ASSERT_EQ(h.connected, 1);
    server.closeAll();
    ASSERT_TRUE(waitUntil([&] { return h.done == 1; }));
    EXPECT_FALSE(client->isConnected());
    ASSERT_TRUE(waitUntil([&] { return h.connected == 2; }, 3s));
    EXPECT_EQ(h.done, 1);
    EXPECT_TRUE(h.errors.isEmpty()) << h.errors.join(QLatin1Char(',')).toStdString();
    EXPECT_EQ(client->reconnectAttempts(), 0);
    EXPECT_TRUE(client->isConnected());
}

// Nobody listening: the first opening and ten reconnections each report a failure, then the
// client stays quiet until connect is called again.
TEST(WebSocketClientFailure, UnreachableServerGivesElevenFailuresThenSilence) {
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
    const quint16 port = probe.serverPort();
    probe.close();
    auto timing = fast();
    timing.reconnectDelay = 30ms;
    auto client = makeClient(QUrl(QStringLiteral("wss://localhost:%1/ws/").arg(port)), timing);
    Hooks h;
    runTask(connectWith(*client, h), 5s);
    ASSERT_TRUE(waitUntil([&] { return h.errors.size() >= 11; }, 5s));
    settleSocket(300ms);
    EXPECT_EQ(h.errors.size(), 11);
    for (const QString& e : h.errors)
        EXPECT_EQ(e, QStringLiteral("WebSocket connection failed"));
    EXPECT_EQ(h.done, 0) << "a failed opening is not a server close";
    EXPECT_EQ(h.connected, 0);
    EXPECT_FALSE(client->isReconnectPending());
}

// A server that accepts TCP and then says nothing: the opening gives up at its time limit,
// counts as a failed attempt and is retried.
TEST(WebSocketClientFailure, StalledOpeningTimesOutAndIsRetried) {
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost, 0));
    QList<QTcpSocket*> held;
    QObject::connect(&silent, &QTcpServer::newConnection, [&] {
        while (QTcpSocket* s = silent.nextPendingConnection())
            held.append(s);
    });
    auto timing = fast();
    timing.openTimeout = 300ms;
    timing.reconnectDelay = 50ms;
    timing.maxReconnectAttempts = 2;
    auto client = makeClient(QUrl(QStringLiteral("wss://localhost:%1/ws/").arg(silent.serverPort())), timing);
    Hooks h;
    QElapsedTimer clock;
    clock.start();
    runTask(connectWith(*client, h), 5s);
    EXPECT_GE(clock.elapsed(), 280);
    EXPECT_EQ(h.errors, QStringList{QStringLiteral("WebSocket connection failed")});
    ASSERT_TRUE(waitUntil([&] { return h.errors.size() == 3; }, 3s));
    settleSocket(500ms);
    EXPECT_EQ(h.errors.size(), 3);
    EXPECT_EQ(held.size(), 3) << "each attempt opened a connection of its own";
    EXPECT_EQ(h.connected, 0);
}

// The certificate is checked: without the test CA the opening fails.
TEST_F(WebSocketClientTest, RefusesUntrustedCertificate) {
    auto timing = fast();
    timing.maxReconnectAttempts = 0;
    auto client = makeClient(server.baseUrl(), timing, /*trustTestCa=*/false);
    Hooks h;
    runTask(connectWith(*client, h), 5s);
    EXPECT_EQ(h.connected, 0);
    EXPECT_EQ(h.errors, QStringList{QStringLiteral("WebSocket connection failed")});
    EXPECT_FALSE(client->isConnected());
}

// disconnect while opening: the channel that becomes ready is closed and no hook runs;
// nothing reconnects.
TEST_F(WebSocketClientTest, DisconnectDuringOpeningCallsNothing) {
    auto client = makeClient(server.baseUrl());
    Hooks h;
    auto task = connectWith(*client, h);
    client->disconnect();
    runTask(std::move(task), 5s);
    settleSocket(400ms);
    EXPECT_EQ(h.connected, 0);
    EXPECT_EQ(h.done, 0);
    EXPECT_TRUE(h.errors.isEmpty());
    EXPECT_FALSE(client->isReconnectPending());
    EXPECT_EQ(server.openClients(), 0);

    // And after an open connection: no done hook for our own close, no reconnection.
    runTask(connectWith(*client, h), 5s);
    ASSERT_EQ(h.connected, 1);
    client->disconnect();
    settleSocket(300ms);
    EXPECT_EQ(h.done, 0);
    EXPECT_TRUE(waitUntil([&] { return server.openClients() == 0; }));
    EXPECT_FALSE(client->isReconnectPending());
    client->send(QStringLiteral("after"));
    EXPECT_TRUE(server.framesMatching(QStringLiteral("after")).isEmpty());
}

} // namespace
} // namespace korva

namespace korva {
namespace {

QString jsonTextOfSize(qsizetype bytes, const QString& id) {
    const QString head = QStringLiteral("{\"id\":\"") + id + QStringLiteral("\",\"fill\":\"");
    const QString tail = QStringLiteral("\"}");
    return head + QString(bytes - head.size() - tail.size(), QLatin1Char('f')) + tail;
}

// A frame of exactly the limit arrives whole, parsed; one byte more closes the connection as
// a failed attempt, logged without the address (it holds the token), and the next opening
// carries on.
TEST_F(WebSocketClientTest, FrameSizeLimit) {
    auto client = makeClient(server.baseUrl());
    Hooks h;
    QList<WebSocketClient::Frame> parsed;
    test::LogCapture logs;
    runTask(client->connect([&h] { ++h.connected; }, [&h] { ++h.done; },
                            [&h](const QString& e) { h.errors << e; },
                            [&](const WebSocketClient::Frame& f) {
                                h.frames << f.text;
                                parsed << f;
                            },
                            QStringLiteral("JWT secret-token")),
            5s);
    ASSERT_TRUE(client->isConnected());
    const qsizetype limit = WebSocketClient::kMaxIncomingMessageBytes;
    EXPECT_GE(limit, 2 * 1024 * 1024);
    EXPECT_LE(limit, 16 * 1024 * 1024);

    const QString under = jsonTextOfSize(limit, QStringLiteral("under"));
    server.sendToAll(under);
    // The longest the UI thread stays away from its event loop while the client takes it in
    // (the fake server's sending has finished above).
    QElapsedTimer clock;
    clock.start();
    qint64 last = 0, longestGap = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        longestGap = std::max(longestGap, clock.elapsed() - last);
        last = clock.elapsed();
    });
    ticker.start(1);
    ASSERT_TRUE(waitUntil([&] { return !parsed.isEmpty(); }, 10s));
    ticker.stop();
    QElapsedTimer parse;
    parse.start();
    const QJsonDocument onUi = QJsonDocument::fromJson(under.toUtf8());
    std::cout << "[ figure ] 4 MiB feed frame: longest UI-thread gap " << longestGap
              << " ms; parsing it on the UI thread would take " << parse.elapsed() << " ms" << std::endl;
    EXPECT_TRUE(onUi.isObject());
    EXPECT_EQ(parsed.first().text.size(), limit);
    ASSERT_TRUE(parsed.first().json.has_value());
    EXPECT_EQ(parsed.first().json->object().value(QLatin1String("id")).toString(), QStringLiteral("under"));
    EXPECT_TRUE(client->isConnected());
    EXPECT_TRUE(h.errors.isEmpty());

    server.sendToAll(jsonTextOfSize(limit + 1, QStringLiteral("over")));
    ASSERT_TRUE(waitUntil([&] { return !h.errors.isEmpty(); }, 10s));
    EXPECT_EQ(h.done, 0) << "an oversized frame is a failure, not a clean end";
    EXPECT_EQ(parsed.size(), 1);
    // Not one of the attempts a lost server has: the waits after oversized messages grow instead.
    EXPECT_EQ(client->reconnectAttempts(), 0);
    EXPECT_EQ(client->lastReconnectDelay(), 100ms);
    bool logged = false;
    for (const auto& r : logs.records()) {
        logged = logged || r.text.contains(QString::number(limit));
        EXPECT_FALSE(r.text.contains(QStringLiteral("secret-token"))) << r.text.toStdString();
        EXPECT_FALSE(r.text.contains(QStringLiteral("localhost"))) << r.text.toStdString();
    }
    EXPECT_TRUE(logged);
    ASSERT_TRUE(waitUntil([&] { return h.connected == 2 && client->isConnected(); }, 5s));
    server.sendToAll(QStringLiteral("{\"id\":\"after\"}"));
    ASSERT_TRUE(waitUntil([&] { return parsed.size() == 2; }, 5s));
    EXPECT_EQ(parsed.last().json->object().value(QLatin1String("id")).toString(), QStringLiteral("after"));
}

// A burst of 10,000 frames arrives complete and in order, pings among them answered; a large
// frame among small ones keeps its place though it is parsed off the UI thread.
TEST_F(WebSocketClientTest, BurstAndLargeFramesKeepTheirOrder) {
    auto client = makeClient(server.baseUrl());
    Hooks h;
    QStringList ids;
    int notJson = 0;
    runTask(client->connect(
                [&h] { ++h.connected; }, [&h] { ++h.done; }, [&h](const QString& e) { h.errors << e; },
                [&](const WebSocketClient::Frame& f) {
                    if (!f.json) {
                        ++notJson;
                        return;
                    }
                    const QJsonObject o = f.json->object();
                    ids << (o.contains(QLatin1String("id")) ? o.value(QLatin1String("id")).toString()
                                                            : QStringLiteral("ping"));
                },
                QStringLiteral("JWT abc")),
            5s);
    ASSERT_TRUE(client->isConnected());
    const QString ping =
        QStringLiteral("{\"action\":\"heartbeat\",\"payload\":{\"message\":{\"text\":\"ping\"}}}");
    QStringList expected;
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < 10000; ++i) {
        if (i % 1000 == 0) {
            server.sendToAll(ping);
            expected << QStringLiteral("ping");
        }
        if (i == 5000) {
            server.sendToAll(jsonTextOfSize(3 * 1024 * 1024, QStringLiteral("large")));
            expected << QStringLiteral("large");
            server.sendToAll(QStringLiteral("not json"));
        }
        server.sendToAll(QStringLiteral("{\"id\":\"%1\"}").arg(i));
        expected << QString::number(i);
    }
    ASSERT_TRUE(waitUntil([&] { return ids.size() == expected.size(); }, 30s)) << ids.size();
    std::cout << "[ figure ] 10,000 feed frames and a 3 MB one handled in " << clock.elapsed() << " ms"
              << std::endl;
    EXPECT_EQ(ids, expected);
    EXPECT_EQ(notJson, 1);
    ASSERT_TRUE(waitUntil([&] { return server.framesMatching(QStringLiteral("pong")).size() == 10; }, 5s));
    EXPECT_TRUE(h.errors.isEmpty());
}

} // namespace
} // namespace korva
