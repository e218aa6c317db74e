/*
 * Serves WebSocket clients on loopback and records what they send. In secure mode the TLS listener
 * accepts and decrypts each connection, then hands it to the WebSocket server for the handshake;
 * in plain mode the WebSocket server listens itself. Both paths meet in the newConnection handler,
 * which logs the URL and time and wires up the client's signals. The TLS sockets are kept as well,
 * so a fault can be written beneath the WebSocket layer.
 */
#include "kit/fake_feed_server.h"

#include "kit/test_tls.h"

#include <QSslSocket>
#include <QWebSocket>

namespace korva::test {

// NonSecureMode holds even when secure, since handleConnection() is given a socket that does its
// own encryption.
FakeFeedServer::FakeFeedServer(bool secure)
    : _server(QStringLiteral("fake-feed"), QWebSocketServer::NonSecureMode)
    , _secure(secure) {
    _clock.start();
    if (secure) {
        _tls.setSslConfiguration(TestTls::instance().serverConfiguration());
        QObject::connect(&_tls, &QSslServer::pendingConnectionAvailable, this, [this] {
            while (auto* connection = qobject_cast<QSslSocket*>(_tls.nextPendingConnection())) {
                _connections.append(connection);
                _server.handleConnection(connection);
            }
        });
    }
    QObject::connect(&_server, &QWebSocketServer::newConnection, this, [this] {
        while (QWebSocket* client = _server.nextPendingConnection()) {
            _clients.append(client);
            _requestUrls.append(client->requestUrl());
            _connectionTimesMs.append(_clock.elapsed());
            QObject::connect(client, &QWebSocket::textMessageReceived, this,
                             [this, client](const QString& frame) {
                                 _frames.append(frame);
                                 if (onFrame)
                                     onFrame(client, frame);
                             });
            QObject::connect(client, &QWebSocket::disconnected, this, [this, client] {
                _clients.removeAll(client);
                client->deleteLater();
            });
        }
    });
}

FakeFeedServer::~FakeFeedServer() {
    for (QWebSocket* c : _clients) {
        // Detached first: abort() can emit disconnected, whose handler would edit _clients during
        // this loop and queue a deleteLater() for an object deleted here.
        QObject::disconnect(c, nullptr, this, nullptr);
        c->abort();
        delete c;
    }
    _server.close();
    _tls.close();
    for (const QPointer<QSslSocket>& connection : _connections)
        delete connection.data();
}

bool FakeFeedServer::listen() {
    if (!_secure)
        return _server.listen(QHostAddress::LocalHost, 0);
    return TestTls::instance().valid() && _tls.listen(QHostAddress::LocalHost, 0);
}

QUrl FakeFeedServer::baseUrl() const {
    return QUrl(QStringLiteral("wss://localhost:%1/ws/").arg(port()));
}

QList<QString> FakeFeedServer::framesMatching(const QString& needle) const {
    QList<QString> result;
    for (const QString& f : _frames)
        if (f.contains(needle))
            result.append(f);
    return result;
}

void FakeFeedServer::sendToAll(const QString& frame) {
    for (QWebSocket* c : _clients)
        c->sendTextMessage(frame);
}

void FakeFeedServer::closeAll() {
    // Iterates over a copy, because the disconnected handler removes clients from _clients.
    const auto clients = _clients;
    for (QWebSocket* c : clients)
        c->close(QWebSocketProtocol::CloseCodeNormal);
}

QSslSocket* FakeFeedServer::_connectionOf(QWebSocket* client) const {
    // Both sockets describe one TCP connection, so the client's port identifies it. Plain mode
    // records no connections and gets nullptr.
    for (const QPointer<QSslSocket>& connection : _connections)
        if (connection && connection->peerPort() == client->peerPort())
            return connection;
    return nullptr;
}

void FakeFeedServer::dropMidFrame() {
    // A final text frame announcing 1,000 bytes, of which 100 come.
    QByteArray part("\x81\x7e\x03\xe8", 4);
    // The header reads 0x81 (final, text), 0x7e (126: a 16-bit length follows), 0x03e8 (1000), so
    // the client keeps waiting for 900 more bytes.
    part += QByteArray(100, 'x');
    for (QWebSocket* client : _clients) {
        QSslSocket* connection = _connectionOf(client);
        if (!connection)
            continue;
        connection->write(part);
        // Dropped once the part has left, not before.
        QObject::connect(connection, &QSslSocket::encryptedBytesWritten, connection,
                         [connection](qint64) { connection->abort(); });
        connection->flush();
    }
}

} // namespace korva::test
