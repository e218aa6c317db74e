/*
 * Relays bytes between one loopback TCP connection and one WebSocket to the broker. listen() opens
 * the port, and _accept() takes the connection and only then dials the broker; what the library
 * sends before that WebSocket opens waits in _pending. The end of either side ends the other,
 * through _libraryGone() for the library and _fail() with _close() for the broker. Both paths
 * clear the member pointer and cut the signals before closing a socket, so a teardown does not set
 * off a second one.
 */
#include "live/mqtt_web_socket_bridge.h"

#include <QNetworkRequest>
#include <QSslError>
#include <QTcpServer>
#include <QTcpSocket>
#include <QWebSocket>
#include <QWebSocketHandshakeOptions>

namespace korva {

MqttWebSocketBridge::MqttWebSocketBridge(QUrl brokerUrl, QSslConfiguration ssl, QObject* parent)
    : QObject(parent)
    , _url(std::move(brokerUrl))
    , _ssl(std::move(ssl)) {}

// Has to run on the bridge's thread, which owns the sockets. They are children of this object, so
// they go with it even if their own deleteLater has not run yet.
MqttWebSocketBridge::~MqttWebSocketBridge() {
    _close();
}

quint16 MqttWebSocketBridge::listen() {
    _server = new QTcpServer(this);
    _server->setMaxPendingConnections(1);
    QObject::connect(_server, &QTcpServer::newConnection, this, &MqttWebSocketBridge::_accept);
    // Port 0 lets the system choose a free port; serverPort() then tells which one it was.
    if (!_server->listen(QHostAddress::LocalHost, 0)) {
        _fail(QStringLiteral("loopback listener: ") + _server->errorString());
        return 0;
    }
    return _server->serverPort();
}

void MqttWebSocketBridge::_accept() {
    if (!_server)
        return;
    QTcpSocket* socket = _server->nextPendingConnection();
    // One connection only: nobody else gets in once the library is connected.
    _server->close();
    _server->deleteLater();
    _server = nullptr;
    if (!socket)
        return;
    // A pending connection is a child of its server, so without a new parent it would be deleted
    // along with the server.
    socket->setParent(this);
    _library = socket;
    QObject::connect(socket, &QTcpSocket::readyRead, this, &MqttWebSocketBridge::_fromLibrary);
    QObject::connect(socket, &QTcpSocket::disconnected, this, &MqttWebSocketBridge::_libraryGone);

    auto* ws = new QWebSocket(QString(), QWebSocketProtocol::VersionLatest, this);
    _broker = ws;
    ws->setSslConfiguration(_ssl);
    QObject::connect(ws, &QWebSocket::connected, this, [this, ws] {
        if (ws->subprotocol() != QLatin1String("mqtt")) {
            _fail(QStringLiteral("the broker did not accept the sub-protocol \"mqtt\""));
            return;
        }
        // From here _fromLibrary() sends directly. Both run on this thread, so the bytes held in
        // _pending still go out ahead of any later ones.
        _open = true;
        if (!_pending.isEmpty())
            ws->sendBinaryMessage(std::exchange(_pending, {}));
    });
    QObject::connect(ws, &QWebSocket::binaryFrameReceived, this, [this](const QByteArray& frame, bool) {
        if (_library)
            _library->write(frame);
    });
    QObject::connect(ws, &QWebSocket::sslErrors, this, [this](const QList<QSslError>& errors) {
        QStringList texts;
        for (const QSslError& e : errors)
            texts << e.errorString();
        _fail(QStringLiteral("TLS: ") + texts.join(QStringLiteral("; ")));
    });
    QObject::connect(ws, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), this,
                     [this, ws](QAbstractSocket::SocketError) {
                         // The prefix depends on _open, which _close() resets, so the text is
                         // built before _fail() runs.
                         _fail((_open ? QStringLiteral("WebSocket: ")
                                      : QStringLiteral("TLS/WebSocket connect failure: ")) +
                               ws->errorString());
                     });
    QObject::connect(ws, &QWebSocket::disconnected, this,
                     [this] { _fail(QStringLiteral("WebSocket closed")); });

    QWebSocketHandshakeOptions handshake;
    handshake.setSubprotocols({QStringLiteral("mqtt")});
    ws->open(QNetworkRequest(_url), handshake);
}

void MqttWebSocketBridge::_fromLibrary() {
    if (!_library)
        return;
    const QByteArray bytes = _library->readAll();
    if (_open && _broker)
        _broker->sendBinaryMessage(bytes);
    else
        _pending += bytes;
}

// The library closed its side: what it sent last (its goodbye) still goes out, then the
// WebSocket closes cleanly.
void MqttWebSocketBridge::_libraryGone() {
    // Reads the remaining bytes while _library is still set; once it is cleared, _fromLibrary()
    // returns at once.
    _fromLibrary();
    QTcpSocket* socket = _library;
    _library = nullptr;
    if (socket) {
        socket->disconnect(this);
        socket->deleteLater();
    }
    if (QWebSocket* ws = _broker) {
        _broker = nullptr;
        ws->disconnect(this);
        // An open WebSocket gets its closing handshake and deletes itself when that is done; one
        // still connecting has no handshake to finish and is aborted.
        if (_open) {
            QObject::connect(ws, &QWebSocket::disconnected, ws, &QObject::deleteLater);
            ws->close();
        } else {
            ws->abort();
            ws->deleteLater();
        }
    }
    _open = false;
}

void MqttWebSocketBridge::_fail(const QString& why) {
    {
        // Only the first reason is kept. It is stored before the sockets close, so it is already
        // there when the library notices the end and failure() is asked from another thread.
        std::lock_guard lock(_failureMutex);
        if (_failure.isEmpty())
            _failure = why;
    }
    _close();
}

// The broker's side gone (or the bridge going): the library's connection ends too, after
// what the broker sent before it.
void MqttWebSocketBridge::_close() {
    _open = false;
    if (QWebSocket* ws = _broker) {
        _broker = nullptr;
        ws->disconnect(this);
        ws->abort();
        ws->deleteLater();
    }
    if (QTcpSocket* socket = _library) {
        _library = nullptr;
        socket->disconnect(this);
        QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        // Sends what is still in the write buffer before it disconnects, where abort() would drop
        // it.
        socket->disconnectFromHost();
    }
}

} // namespace korva
