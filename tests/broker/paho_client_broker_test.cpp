// PahoClient against the real broker: what it hands to the UI thread.
#include "broker_peer.h"
#include "live/paho_client.h"
#include "support/task_runner.h"

#include <QElapsedTimer>
#include <QJsonObject>
#include <QTimer>

#include <gtest/gtest.h>

#include <iostream>

using namespace std::chrono_literals;

namespace korva {
namespace {

using test::BrokerEnv;
using test::BrokerPeer;
using test::waitUntil;

// The filler is the requested size less the fixed head and tail, so the result has exactly the
// requested length. For 100 bytes and id "0" the head takes 26 bytes and the tail 2, which leaves
// 72 filler characters. The size must be at least head plus tail, and the id goes in unescaped, so
// it must not contain quotes or backslashes.
QByteArray jsonOfSize(qsizetype bytes, const QString& id) {
    const QByteArray head = "{\"message_id\":\"" + id.toUtf8() + "\",\"text\":\"";
    const QByteArray tail = "\"}";
    return head + QByteArray(bytes - head.size() - tail.size(), 'x') + tail;
}

// Payloads over 256 KiB arrive already decoded (on the library's thread), smaller ones not,
// and everything arrives in the order it was published.
TEST(PahoClientBroker, DecodesLargePayloadsBeforeTheUiThreadInOrder) {
    const BrokerEnv env = BrokerEnv::load();
    ASSERT_TRUE(env.valid());
    const QString root = test::uniqueId(QStringLiteral("paho"));
    PahoClient::Settings settings;
    settings.url = QUrl(env.wssUrl());
    settings.trustStore = env.caFile;
    settings.clientId = test::uniqueId(QStringLiteral("paho-client")).toUtf8();
    settings.username = "JWT";
    settings.password = env.token.toUtf8();
    settings.willTopic = (root + QStringLiteral("/will")).toUtf8();
    settings.willPayload = "{}";
    PahoClient client(settings);
    bool connected = false;
    QList<MqttPublication> received;
    QObject::connect(&client, &PahoClient::connected, [&] { connected = true; });
    QObject::connect(&client, &PahoClient::message, [&](const MqttPublication& p) { received << p; });
    ASSERT_FALSE(client.start().has_value());
    ASSERT_TRUE(waitUntil([&] { return connected; }, 10s));
    ASSERT_TRUE(client.subscribe((root + QStringLiteral("/#")).toUtf8()).has_value());

    BrokerPeer peer(env);
    ASSERT_TRUE(peer.connect());
    // The condition is constantly false, so this wait runs its full 200 ms. A payload published
    // before the subscription is in place would not be delivered, and the count awaited below
    // would stay short.
    waitUntil([] { return false; }, 200ms); // the subscription reaches the broker
    const qsizetype limit = PahoClient::kOffThreadDecodeBytes;
    // The second and third sizes pin the boundary: a payload of exactly the limit stays undecoded,
    // one byte more is decoded. Small payloads follow large ones, so one that overtook a slower
    // decode would show up as a wrong size at its position.
    const qsizetype sizes[] = {100, limit, limit + 1, 200, 5 * 1024 * 1024, 300};
    int n = 0;
    for (const qsizetype size : sizes)
        ASSERT_EQ(peer.publish(root + QStringLiteral("/m"), jsonOfSize(size, QString::number(n++))), 0);

    // The longest the UI thread stays away from its event loop meanwhile.
    QElapsedTimer clock;
    clock.start();
    qint64 last = 0, longestGap = 0;
    QTimer ticker;
    // A tick is due every millisecond, so a busy thread shows up as a late one: ticks at 10 and 60
    // ms give a gap of 50. The figure is printed, not checked.
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        longestGap = std::max(longestGap, clock.elapsed() - last);
        last = clock.elapsed();
    });
    ticker.start(1);
    ASSERT_TRUE(waitUntil([&] { return received.size() == int(std::size(sizes)); }, 30s)) << received.size();
    ticker.stop();
    std::cout << "[ figure ] longest UI-thread gap while a 5 MB payload arrived: " << longestGap << " ms"
              << std::endl;
    for (int i = 0; i < received.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(received[i].payload.size(), sizes[i]);
        EXPECT_EQ(received[i].decoded.has_value(), sizes[i] > limit);
        if (received[i].decoded) {
            EXPECT_EQ(received[i].decoded->toObject().value(QLatin1String("message_id")).toString(),
                      QString::number(i));
        }
    }
    QElapsedTimer decode;
    decode.start();
    const MqttPayload onUi = decodeMqttPayload(received[4].payload);
    std::cout << "[ figure ] the same 5 MB payload decoded on the UI thread would take " << decode.elapsed()
              << " ms" << std::endl;
    EXPECT_EQ(onUi, *received[4].decoded);
}

} // namespace
} // namespace korva
