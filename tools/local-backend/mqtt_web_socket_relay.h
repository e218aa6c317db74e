#pragma once

#include <QObject>
#include <QWebSocketServer>

namespace korva::local {

// MQTT inside a WebSocket (sub-protocol "mqtt") for the application, carried to the broker's
// plain MQTT listener on loopback: each WebSocket client gets its own broker connection, so
// the broker sees and checks every client's own CONNECT (user "JWT", the IM token).
class MqttWebSocketRelay : public QObject {
    Q_OBJECT
public:
    explicit MqttWebSocketRelay(quint16 brokerPort, QObject* parent = nullptr);

    bool listen(); // 127.0.0.1, a free port, plain (the TLS gateway stands before it)
    quint16 port() const { return _server.serverPort(); }
    int openClients() const { return _open; }

private:
    void _accept();

    QWebSocketServer _server;
    quint16 _brokerPort;
    int _open = 0;
};

} // namespace korva::local
