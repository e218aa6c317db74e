#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QStringList>

#include <utility>

namespace korva::local {

// The back end's own connection to the broker (plain MQTT on loopback, user "JWT"): it
// watches the agents' outgoing messages and acknowledgements and publishes the server's
// copies, status updates and the customers' messages. The MQTT library calls back on its own
// threads; received messages are handed to the Qt thread of this object.
class BrokerClient : public QObject {
    Q_OBJECT
public:
    BrokerClient(quint16 port, QString password, QStringList topics, QObject* parent = nullptr);
    ~BrokerClient() override;

    // Starts connecting (and keeps reconnecting); subscribes on every connection.
    bool start();
    bool isConnected() const { return _connected; }
    // Connected and every topic's subscription acknowledged: what agents publish now is heard.
    bool isSubscribed() const { return _subscribed; }
    // Sent now when connected; otherwise held and sent in order once the connection is up,
    // as a server's own bus does not lose its events while its link flickers.
    void publish(const QString& topic, const QByteArray& payload);
    // What waits for a connection, handed to the client that takes this one's place.
    QList<QPair<QByteArray, QByteArray>> takeHeld() { return std::exchange(_held, {}); }
    void hold(QList<QPair<QByteArray, QByteArray>> held) { _held = std::move(held) + _held; }

Q_SIGNALS:
    void received(const QString& topic, const QByteArray& payload);
    void connectedChanged(bool connected);
    void subscribed();

public:
    // Called on the library's threads.
    void _arrived(QString topic, QByteArray payload);
    void _connectedNow();
    void _subscribedNow();
    void _lost();

private:
    void* _handle = nullptr;
    quint16 _port;
    QByteArray _password;
    QStringList _topics;
    bool _connected = false;
    bool _subscribed = false;
    QList<QPair<QByteArray, QByteArray>> _held;
    bool _send(const QByteArray& topic, const QByteArray& payload);
    void _sendHeld();
};

} // namespace korva::local
