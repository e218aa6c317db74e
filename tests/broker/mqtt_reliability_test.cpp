// Reliability figure: 1,000 messages from a second client while the broker is killed and
// restarted three times, with the product's timing.
#include "broker_peer.h"
#include "live/mqtt_service.h"
#include "storage/storage_service.h"
#include "support/sanitizer.h"
#include "support/task_runner.h"

#include <QElapsedTimer>
#include <QHash>
#include <QJsonObject>
#include <QProcess>
#include <QTimer>

#include <gtest/gtest.h>

#include <iostream>

using namespace std::chrono_literals;

namespace korva {
namespace {

using test::BrokerEnv;
using test::runTask;
using test::waitUntil;

TEST(MqttBrokerRestartReliability, ThousandMessagesThroughThreeRestarts) {
    const BrokerEnv env = BrokerEnv::load(QStringLiteral("spare"));
    ASSERT_TRUE(env.valid());
    const QString userId = test::uniqueId(QStringLiteral("agent"));
    StorageService::setBoxForTesting(nullptr);
    StorageService::saveToken(QStringLiteral("JWT login"));
    StorageService::saveImToken(env.token);
    StorageService::saveImUserId(userId);
    const QString root = MqttService::topicRoot(userId);

    MqttService service(MqttService::Options{env.wssUrl(), env.caFile, MqttService::Timing{}});
    QHash<QString, int> deliveries;
    int handlerId = 0, connections = 0, drops = 0, maxHandlers = 0;
    QElapsedTimer clock;
    clock.start();
    qint64 droppedAt = 0;
    QList<qint64> reconnectTimes;
    // The attempts a reconnection took: the service's count, which goes back to 0 as the
    // connection is made, is followed from the drop until then.
    QList<int> attemptsUsed;
    int attemptsSinceDrop = 0;
    QTimer attemptWatch;
    QObject::connect(&attemptWatch, &QTimer::timeout,
                     [&] { attemptsSinceDrop = std::max(attemptsSinceDrop, service.reconnectAttempts()); });
    const auto onConnected = [&] {
        ++connections;
        if (droppedAt) {
            reconnectTimes << clock.elapsed() - droppedAt;
            droppedAt = 0;
            attemptWatch.stop();
            attemptsUsed << attemptsSinceDrop;
        }
        if (handlerId)
            service.removeHandler(handlerId);
        handlerId = service.onMessageAdded([&](const MqttPayload& payload, const MqttTopicInfo& info) {
            const QJsonObject m = payload.toObject();
            const QString id = m.value(QLatin1String("message_id")).toString();
            ++deliveries[id];
            service.ackReceivedMessage(info.conversWith, id, m.value(QLatin1String("sender")).toString());
        });
        maxHandlers = std::max(maxHandlers, service.handlerCount());
        service.subscribe(root + QStringLiteral("/#"));
    };
    runTask(service.connect(onConnected,
                            [&] {
                                ++drops;
                                droppedAt = clock.elapsed();
                                attemptsSinceDrop = 0;
                                attemptWatch.start(10);
                            },
                            {}),
            20s);
    ASSERT_TRUE(service.isConnected());

    // The second client runs in processes of its own (mosquitto_sub and mosquitto_pub), so it
    // shares nothing with the service's MQTT library.
    const QStringList auth{
        QStringLiteral("-h"), QStringLiteral("127.0.0.1"), QStringLiteral("-p"), QString::number(env.tcpPort),
        QStringLiteral("-u"), QStringLiteral("JWT"),       QStringLiteral("-P"), env.token};
    QProcess acks;
    acks.start(QStringLiteral("mosquitto_sub"),
               auth + QStringList{QStringLiteral("-v"), QStringLiteral("-t"),
                                  root + QStringLiteral("/messages/+/+/update")});
    ASSERT_TRUE(acks.waitForStarted());
    QStringList ackLines;
    QObject::connect(&acks, &QProcess::readyReadStandardOutput, [&] {
        while (acks.canReadLine())
            ackLines << QString::fromUtf8(acks.readLine()).trimmed();
    });
    test::waitUntil([] { return false; }, 500ms);

    // 1,000 messages, one mosquitto_pub each from two loops side by side (about 50 a second);
    // the broker is killed and restarted 2 s, 11 s and 20 s into the run.
    constexpr int total = 1000;
    const QString topic = root + QStringLiteral("/messages/c1/clientadded");
    QString script =
        QStringLiteral("run() { i=$1; shift; while [ $i -lt %1 ]; do "
                       "mosquitto_pub \"$@\" -t '%2' -m "
                       "\"{\\\"message_id\\\":\\\"r$i\\\",\\\"sender\\\":\\\"cust\\\"}\" "
                       "&& echo sent || echo refused; i=$((i+2)); done; }; run 0 \"$@\" & run 1 \"$@\"; wait")
            .arg(total)
            .arg(topic);
    QProcess publisher;
    int sent = 0, refused = 0, restarts = 0;
    QObject::connect(&publisher, &QProcess::readyReadStandardOutput, [&] {
        while (publisher.canReadLine()) {
            const QByteArray line = publisher.readLine().trimmed();
            sent += line == "sent" ? 1 : 0;
            refused += line == "refused" ? 1 : 0;
        }
    });
    QTimer restarter;
    QObject::connect(&restarter, &QTimer::timeout, [&] {
        if (restarts < 3 && clock.elapsed() > 2000 + restarts * 9000) {
            ++restarts;
            env.stopBroker();
            env.startBroker();
        }
    });
    clock.restart();
    publisher.start(QStringLiteral("sh"),
                    QStringList{QStringLiteral("-c"), script, QStringLiteral("sh")} + auth);
    ASSERT_TRUE(publisher.waitForStarted());
    restarter.start(50);
    ASSERT_TRUE(waitUntil([&] { return sent + refused >= total && restarts == 3 && connections == 4; }, 60s))
        << "sent " << sent << " refused " << refused << " restarts " << restarts << " connections "
        << connections;
    restarter.stop();
    test::waitUntil([] { return false; }, 1500ms);

    // Each delivered message is acknowledged exactly once; deliver 50 of them again.
    QStringList delivered = deliveries.keys();
    delivered.sort();
    for (int i = 0; i < 50 && i < delivered.size(); ++i)
        QProcess::execute(QStringLiteral("mosquitto_pub"),
                          auth + QStringList{QStringLiteral("-t"), topic, QStringLiteral("-m"),
                                             QStringLiteral("{\"message_id\":\"") + delivered[i] +
                                                 QStringLiteral("\",\"sender\":\"cust\"}")});
    test::waitUntil([] { return false; }, 1500ms);

    acks.terminate();
    acks.waitForFinished(2000);
    QHash<QString, int> ackCount;
    for (const QString& line : ackLines)
        ++ackCount[line.section(QLatin1Char(' '), 0, 0).section(QLatin1Char('/'), 6, 6)];
    int twiceAcked = 0, deliveredTwiceInRun = 0;
    for (auto it = ackCount.begin(); it != ackCount.end(); ++it)
        twiceAcked += it.value() > 1 ? 1 : 0;
    for (auto it = deliveries.begin(); it != deliveries.end(); ++it)
        deliveredTwiceInRun += it.value() > (delivered.indexOf(it.key()) < 50 ? 2 : 1) ? 1 : 0;

    int unacked = 0;
    for (const QString& id : delivered)
        unacked += service.isAcknowledged(id) ? 0 : 1;
    std::cout << "[ figure ] published " << sent << " (refused while the publisher was offline: " << refused
              << "), delivered " << deliveries.size() << ", acknowledged " << ackCount.size() << ", lost "
              << sent - deliveries.size() << ", delivered but not acknowledged " << unacked
              << "; reconnect after drop (ms):";
    for (qint64 ms : reconnectTimes)
        std::cout << ' ' << ms;
    std::cout << std::endl;

    EXPECT_EQ(drops, 3);
    EXPECT_EQ(connections, 4);
    ASSERT_EQ(reconnectTimes.size(), 3);
    // The first attempt starts 5 s after the drop (the product's timer); the attempt itself is
    // our code under the sanitizers. A timed attempt arms the next one as it starts (the waits
    // count from each attempt's start), so one attempt leaves the count at 2 and a second
    // attempt would show as 3.
    for (qint64 ms : reconnectTimes)
        EXPECT_LE(ms, 5000 + 2500 * test::kSanitizerSlowdown)
            << "the reconnection starts 5 s after the drop and takes one attempt";
    EXPECT_EQ(attemptsUsed, (QList<int>{2, 2, 2}));
    EXPECT_EQ(maxHandlers, 1) << "a callback was registered twice";
    EXPECT_EQ(service.handlerCount(), 1);
    EXPECT_EQ(deliveredTwiceInRun, 0);
    EXPECT_EQ(twiceAcked, 0) << "an id was acknowledged twice";
    // What the broker saw acknowledged the service counts as acknowledged; a message that
    // arrived as the connection dropped is delivered but not acknowledged (nothing to hand
    // the acknowledgement to), and is not counted as acknowledged either.
    EXPECT_LE(ackCount.size(), deliveries.size());
    for (auto it = ackCount.begin(); it != ackCount.end(); ++it)
        EXPECT_TRUE(service.isAcknowledged(it.key())) << it.key().toStdString();
    EXPECT_GT(deliveries.size(), 100);
}

} // namespace
} // namespace korva
