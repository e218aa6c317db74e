#include "kit/fake_feed_server.h"

#include "kit/test_tls.h"

#include <QWebSocket>

namespace korva::test {

FakeFeedServer::FakeFeedServer(bool secure)
    : _server(QStringLiteral("fake-feed"),
              secure ? QWebSocketServer::SecureMode : QWebSocketServer::NonSecureMode)
    , _secure(secure) {
    if (secure)
        _server.setSslConfiguration(TestTls::instance().serverConfiguration());
    QObject::connect(&_server, &QWebSocketServer::newConnection, this, [this] {
        while (QWebSocket* client = _server.nextPendingConnection()) {
            _clients.append(client);
            _requestUrls.append(client->requestUrl());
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
        QObject::disconnect(c, nullptr, this, nullptr);
        c->abort();
        delete c;
    }
    _server.close();
}

bool FakeFeedServer::listen() {
    return (!_secure || TestTls::instance().valid()) && _server.listen(QHostAddress::LocalHost, 0);
}

QUrl FakeFeedServer::baseUrl() const {
    return QUrl(QStringLiteral("wss://localhost:%1/ws/").arg(_server.serverPort()));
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
    const auto clients = _clients;
    for (QWebSocket* c : clients)
        c->close(QWebSocketProtocol::CloseCodeNormal);
}

} // namespace korva::test
