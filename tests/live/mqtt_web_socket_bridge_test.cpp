// The MQTT library's loopback bridge: one connection only, and either side's end ends the other.
#include "live/mqtt_web_socket_bridge.h"
#include "support/task_runner.h"

#include <QSslConfiguration>
#include <QTcpServer>
#include <QTcpSocket>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace korva {
namespace {

using test::waitUntil;

// The listener takes the first connection and closes at once: a second one is refused. The
// broker's side cannot be reached, so the first connection is closed and says why.
TEST(MqttWebSocketBridge, AcceptsOneConnectionAndEndsItWhenTheBrokerIsUnreachable) {
    QTcpServer closedPort; // a port nobody listens on once this lets it go
    ASSERT_TRUE(closedPort.listen(QHostAddress::LocalHost, 0));
    const quint16 brokerPort = closedPort.serverPort();
    closedPort.close();

    MqttWebSocketBridge bridge(QUrl(QStringLiteral("wss://127.0.0.1:%1/mqtt").arg(brokerPort)),
                               QSslConfiguration::defaultConfiguration());
    const quint16 port = bridge.listen();
    ASSERT_NE(port, 0);

    QTcpSocket first;
    bool firstConnected = false, firstClosed = false;
    QObject::connect(&first, &QTcpSocket::connected, [&] {
        firstConnected = true;
        first.write("\x10\x00", 2); // the start of a CONNECT, held until the broker's side is open
    });
    QObject::connect(&first, &QTcpSocket::disconnected, [&] { firstClosed = true; });
    first.connectToHost(QHostAddress::LocalHost, port);
    ASSERT_TRUE(waitUntil([&] { return firstConnected; }, 5s));
    ASSERT_TRUE(waitUntil([&] { return firstClosed; }, 10s)) << "the library's side stayed open";
    EXPECT_FALSE(bridge.failure().isEmpty());

    QTcpSocket second;
    bool refused = false;
    QObject::connect(&second, &QTcpSocket::errorOccurred, [&] { refused = true; });
    second.connectToHost(QHostAddress::LocalHost, port);
    ASSERT_TRUE(waitUntil([&] { return refused || second.state() == QAbstractSocket::ConnectedState; }, 5s));
    EXPECT_TRUE(refused) << "a second connection got in";
    EXPECT_EQ(second.error(), QAbstractSocket::ConnectionRefusedError);
}

} // namespace
} // namespace korva
