/*
 * Relays bytes between WebSocket clients and a broker's TCP port on loopback. Each accepted client
 * gets a TCP socket of its own, and signal connections copy the data both ways without parsing it.
 * When either side ends, the other is closed too.
 */
#include "mqtt_web_socket_relay.h"

#include <QHostAddress>
#include <QTcpSocket>
#include <QWebSocket>

namespace korva::local {

MqttWebSocketRelay::MqttWebSocketRelay(quint16 brokerPort, QObject* parent)
    : QObject(parent)
    , _server(QStringLiteral("korva-local-broker"), QWebSocketServer::NonSecureMode)
    , _brokerPort(brokerPort) {
    _server.setSupportedSubprotocols({QStringLiteral("mqtt")});
    connect(&_server, &QWebSocketServer::newConnection, this, &MqttWebSocketRelay::_accept);
}

bool MqttWebSocketRelay::listen() {
    return _server.listen(QHostAddress::LocalHost, 0);
}

void MqttWebSocketRelay::_accept() {
    while (QWebSocket* client = _server.nextPendingConnection()) {
        ++_open;
        connect(client, &QObject::destroyed, this, [this] { --_open; });
        auto* broker = new QTcpSocket(client);
        connect(client, &QWebSocket::binaryMessageReceived, broker, [broker](const QByteArray& bytes) {
            // Bytes that arrive after the broker side has closed are dropped.
            if (broker->isOpen())
                broker->write(bytes);
        });
        connect(broker, &QIODevice::readyRead, client,
                [client, broker] { client->sendBinaryMessage(broker->readAll()); });
        connect(broker, &QAbstractSocket::disconnected, client, [client] { client->close(); });
        connect(broker, &QAbstractSocket::errorOccurred, client, [client] { client->close(); });
        // Deleting the client also deletes its child broker socket and lowers _open. It is
        // deferred because the client is still emitting this signal.
        connect(client, &QWebSocket::disconnected, client, [client, broker] {
            broker->abort();
            client->deleteLater();
        });
        broker->connectToHost(QHostAddress::LocalHost, _brokerPort);
    }
}

} // namespace korva::local
