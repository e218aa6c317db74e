#pragma once

// The test's side of the broker: its address, restarts, and a second MQTT client (plain
// TCP on loopback) that publishes and watches what the service sends.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <mutex>

namespace korva::test {

struct BrokerEnv {
    int tcpPort = 0;
    int wssPort = 0;
    QString token;
    QString caFile;
    QString logFile;

    // From the fixture's broker.env (empty ports when missing). "main" stays up for the
    // tests that need a steady broker; a test may kill and restart "spare" or "spare2".
    static BrokerEnv load(const QString& name = QStringLiteral("main"));
    QString name;
    QString wssUrl() const { return QStringLiteral("wss://localhost:%1/mqws/ws").arg(wssPort); }
    bool valid() const { return tcpPort > 0 && wssPort > 0; }

    bool stopBroker() const;
    bool startBroker() const;
    QString log() const;
};

struct PeerMessage {
    QString topic;
    QByteArray payload;
    bool retained = false;
};

class BrokerPeer {
public:
    explicit BrokerPeer(const BrokerEnv& env, bool autoReconnect = false);
    ~BrokerPeer();
    BrokerPeer(const BrokerPeer&) = delete;
    BrokerPeer& operator=(const BrokerPeer&) = delete;

    // Blocking helpers with time limits; they spin the Qt event loop while they wait.
    bool connect(const QString& clientId = {});
    bool subscribe(const QString& topic); // re-subscribed after each automatic reconnect
    int publish(const QString& topic, const QByteArray& payload, int qos = 0); // library return code
    bool isConnected() const;

    QList<PeerMessage> messages() const;
    QList<PeerMessage> messagesOn(const QString& topic) const;
    void clear();
    int connectionCount() const;

    // Called on the library's threads.
    void _received(PeerMessage message);
    void _lost();
    void _connectedNow();
    void _connectResult(bool ok);
    void _subscribeResult();

private:
    void* _handle = nullptr;
    BrokerEnv _env;
    bool _autoReconnect;
    mutable std::mutex _mutex;
    QList<PeerMessage> _messages;
    QStringList _topics;
    int _connections = 0;
    bool _connected = false;
    int _subscribed = 0;
    bool _connectFailed = false;
};

QString uniqueId(const QString& prefix);

} // namespace korva::test
