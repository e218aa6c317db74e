/*
 * Accepts TLS connections on loopback and relays each one's decrypted bytes to a plain local port
 * picked by the path of its first request. A connection waits in _readHead until its whole head
 * has arrived, then _portFor picks the port and _connect joins the two sockets. Routes are looked
 * up once per connection, so later requests on it go to the same port.
 */
#include "tls_gateway.h"

#include <QHostAddress>
#include <QPointer>
#include <QSslSocket>
#include <QTcpSocket>

namespace korva::local {

namespace {
constexpr qsizetype kMaxHead = 64 * 1024;
}

TlsGateway::TlsGateway(QSslConfiguration tls, QObject* parent)
    : QObject(parent) {
    _server.setSslConfiguration(tls);
    _server.setHandshakeTimeout(10000);
    connect(&_server, &QTcpServer::pendingConnectionAvailable, this, &TlsGateway::_accept);
}

void TlsGateway::route(const QString& pathPrefix, quint16 plainPort) {
    _routes.append({pathPrefix, plainPort});
}

bool TlsGateway::listen(quint16 port) {
    return _server.listen(QHostAddress::LocalHost, port);
}

void TlsGateway::_accept() {
    while (QTcpSocket* socket = _server.nextPendingConnection()) {
        auto* client = qobject_cast<QSslSocket*>(socket);
        if (!client) {
            socket->deleteLater();
            continue;
        }
        // Counted until the socket object is destroyed, which comes slightly after the disconnect
        // because deletion is deferred.
        ++_open;
        connect(client, &QObject::destroyed, this, [this] { --_open; });
        connect(client, &QAbstractSocket::disconnected, client, &QObject::deleteLater);
        connect(client, &QIODevice::readyRead, this, [this, client] { _readHead(client); });
        // Bytes that arrived before the connect above would not raise readyRead again by
        // themselves.
        if (client->bytesAvailable() > 0)
            _readHead(client);
    }
}

quint16 TlsGateway::_portFor(const QByteArray& head) const {
    // "GET /path HTTP/1.1"
    const qsizetype lineEnd = head.indexOf("\r\n");
    const QList<QByteArray> parts = head.left(lineEnd).split(' ');
    const QString path = parts.size() >= 2 ? QString::fromLatin1(parts.at(1)) : QString();
    // With routes "" and "/api", "/api/x" matches both and takes "/api" (4 characters against 0).
    // Between equal prefixes the first added wins.
    const Route* best = nullptr;
    for (const Route& r : _routes)
        if (path.startsWith(r.prefix) && (!best || r.prefix.size() > best->prefix.size()))
            best = &r;
    return best ? best->port : 0;
}

void TlsGateway::_readHead(QSslSocket* client) {
    // Peeking leaves the head in the buffer, so _connect can pass it on unchanged.
    const QByteArray seen = client->peek(kMaxHead);
    if (!seen.contains("\r\n\r\n")) {
        if (seen.size() >= kMaxHead)
            client->abort();
        return;
    }
    // From here on the relay alone may read from the client.
    disconnect(client, &QIODevice::readyRead, this, nullptr);
    const quint16 port = _portFor(seen);
    if (port == 0) {
        client->write("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
        client->disconnectFromHost();
        return;
    }
    _connect(client, port);
}

void TlsGateway::_connect(QSslSocket* client, quint16 port) {
    // As the client's child, the inner socket is deleted with it.
    auto* inner = new QTcpSocket(client);
    const QPointer<QSslSocket> outer(client);
    // Until the inner side connects, client bytes stay buffered; the first write sends them, head
    // included.
    connect(inner, &QAbstractSocket::connected, client, [client, inner] {
        inner->write(client->readAll());
        connect(client, &QIODevice::readyRead, inner, [client, inner] {
            if (inner->isOpen())
                inner->write(client->readAll());
        });
    });
    connect(inner, &QIODevice::readyRead, client, [client, inner] {
        if (client->isOpen())
            client->write(inner->readAll());
    });
    // Either side's end ends the other, after what is buffered has gone out.
    connect(inner, &QAbstractSocket::disconnected, client, [client] { client->disconnectFromHost(); });
    // A remote close is a normal end, so leftover bytes are passed on; other errors, such as a
    // refused connection, drop the client at once.
    connect(inner, &QAbstractSocket::errorOccurred, client, [client, inner](QAbstractSocket::SocketError e) {
        if (e != QAbstractSocket::RemoteHostClosedError)
            client->abort();
        else if (inner->bytesAvailable() > 0)
            client->write(inner->readAll());
    });
    connect(client, &QAbstractSocket::disconnected, inner, [inner] { inner->disconnectFromHost(); });
    inner->connectToHost(QHostAddress::LocalHost, port);
}

} // namespace korva::local
