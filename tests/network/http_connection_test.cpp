// How the client uses its connections, seen from a TLS server of our own: HTTP/1.1 only
// (HTTP/2 is never offered), kept open for reuse, and closed after 30 s without a request.
#include "client_fixture.h"

#include "network/targets.h"

#include <QElapsedTimer>
#include <QSslSocket>
#include <QTcpServer>
#include <QTest>

using namespace korva;
using namespace korva::test;
using namespace std::chrono_literals;

namespace {

// Offers both HTTP/2 and HTTP/1.1 by ALPN and answers every request "[]" on a kept-alive
// HTTP/1.1 connection; records what each connection negotiated and when it was closed.
class AlpnServer : public QTcpServer {
public:
    struct Connection {
        QByteArray protocol;
        QByteArray firstLine;
        int requests = 0;
        std::optional<qint64> closedAtMs;
    };
    QList<std::shared_ptr<Connection>> connections;
    QElapsedTimer clock;

    AlpnServer() { clock.start(); }

protected:
    void incomingConnection(qintptr descriptor) override {
        auto* socket = new QSslSocket(this);
        if (!socket->setSocketDescriptor(descriptor)) {
            delete socket;
            return;
        }
        QSslConfiguration tls = TestCa::instance().serverConfiguration();
        tls.setAllowedNextProtocols(
            {QSslConfiguration::ALPNProtocolHTTP2, QSslConfiguration::NextProtocolHttp1_1});
        socket->setSslConfiguration(tls);
        auto connection = std::make_shared<Connection>();
        connections.append(connection);
        auto buffer = std::make_shared<QByteArray>();
        connect(socket, &QSslSocket::encrypted, socket, [socket, connection] {
            connection->protocol = socket->sslConfiguration().nextNegotiatedProtocol();
        });
        connect(socket, &QSslSocket::readyRead, socket, [socket, connection, buffer] {
            *buffer += socket->readAll();
            if (connection->firstLine.isEmpty() && buffer->contains("\r\n"))
                connection->firstLine = buffer->left(buffer->indexOf("\r\n"));
            qsizetype end;
            while ((end = buffer->indexOf("\r\n\r\n")) >= 0) { // requests without a body
                buffer->remove(0, end + 4);
                ++connection->requests;
                socket->write(
                    "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 2\r\n\r\n[]");
            }
        });
        connect(socket, &QSslSocket::disconnected, socket, [this, socket, connection] {
            connection->closedAtMs = clock.elapsed();
            socket->deleteLater();
        });
        socket->startServerEncryption();
    }
};

class HttpConnectionTest : public ClientFixture {
protected:
    void SetUp() override {
        ClientFixture::SetUp();
        ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    }
    ApiResponse get(const std::shared_ptr<ApiProvider>& provider) {
        return runTask(provider->request(ProjectListTarget::instance()));
    }
    AlpnServer server;
};

} // namespace

// A server that would speak HTTP/2 is spoken to in HTTP/1.1.
TEST_F(HttpConnectionTest, Http2IsNeverOffered) {
    auto provider = client(relaxed(), QStringLiteral("https://127.0.0.1:%1").arg(server.serverPort()));
    EXPECT_EQ(get(provider).statusCode(), 200);
    ASSERT_EQ(server.connections.size(), 1);
    // Without HTTP/2 the client offers no protocol at all, or only HTTP/1.1.
    EXPECT_NE(server.connections.first()->protocol, QByteArray(QSslConfiguration::ALPNProtocolHTTP2));
    EXPECT_TRUE(server.connections.first()->firstLine.endsWith(" HTTP/1.1"))
        << server.connections.first()->firstLine.toStdString();
}

// A connection is reused while requests come, and closed by the client 30 s after the last.
TEST_F(HttpConnectionTest, IdleConnectionClosesAfterThirtySeconds) {
    auto provider = client(relaxed(), QStringLiteral("https://127.0.0.1:%1").arg(server.serverPort()));
    EXPECT_EQ(get(provider).statusCode(), 200);
    QTest::qWait(1000);
    EXPECT_EQ(get(provider).statusCode(), 200);
    const qint64 lastAnswerMs = server.clock.elapsed();
    ASSERT_EQ(server.connections.size(), 1) << "the second request reuses the connection";
    EXPECT_EQ(server.connections.first()->requests, 2);

    ASSERT_TRUE(waitUntil([&] { return server.connections.first()->closedAtMs.has_value(); }, 45s));
    const qint64 idleMs = *server.connections.first()->closedAtMs - lastAnswerMs;
    EXPECT_GE(idleMs, 29000);
    EXPECT_LE(idleMs, 36000);
}
