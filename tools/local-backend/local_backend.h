#pragma once

#include "broker_client.h"
#include "broker_process.h"
#include "kit/fake_backend.h"
#include "kit/fake_feed_server.h"
#include "kit/fake_media_server.h"
#include "mqtt_web_socket_relay.h"
#include "seed_data.h"
#include "tls_gateway.h"

#include <QObject>
#include <QRandomGenerator>
#include <QTimer>

#include <chrono>
#include <memory>

namespace korva::local {

// The whole local back end: the REST endpoints the application calls (on the kit's fake back
// end, answered from the seeded data), the request feed, a real mosquitto behind the MQTT
// WebSocket relay, the media files, and the one TLS gateway port in front of them. Every
// listener is on 127.0.0.1.
class LocalBackend : public QObject {
    Q_OBJECT
public:
    struct Options {
        QString dir;      // its state: CA, broker files, media (inside the build tree)
        quint16 port = 0; // the gateway's; 0: a free one
        quint32 seed = 20260101;
        SeedSize size;                                  // how many conversations and messages
        std::chrono::milliseconds statusStep{900};      // between sent, delivered and read
        std::chrono::milliseconds customerEvery{25000}; // the simulated customer's pace; 0: never
        // When above 0: every line goes to one of the first project's first N active
        // conversations, chosen at random, and no new conversation opens (a fixed set of
        // conversations for long runs).
        int customerAcross = 0;
    };

    explicit LocalBackend(Options options, QObject* parent = nullptr);
    ~LocalBackend() override;

    // Empty on success, else why it could not start.
    QString start();
    quint16 port() const { return _gateway ? _gateway->port() : 0; }
    QString baseUrl() const;
    QString caFile() const;
    const DemoAccount& account() const { return _seed->account; }
    QString imToken() const { return _imToken; }
    QString loginToken() const { return _loginToken; }
    // The ports of every listener it opened (for the loopback check).
    QList<quint16> listeningPorts() const;

    // The broker goes down and comes back on the same port (what a restart of the real one
    // looks like to the application). A broker that ends otherwise (killed, crashed) is
    // started again by itself, as a server would come back.
    void stopBroker();
    QString startBroker();
    qint64 brokerPid() const { return _broker ? _broker->pid() : 0; }

    // One message of the simulated customer now (the timer calls it too). It goes into the
    // history whether or not the broker is up, as the real server keeps it; the broker event
    // is lost while the broker is down.
    void customerWrites();
    // One line of the customer of the conversation the agent last wrote in (else as above).
    void customerAnswersAgent();
    // A customer nobody knew writes a first line: a new conversation of the project (the
    // first one when none is given), on the broker and in the lists, the history and the
    // contact and request look-ups alike.
    void newCustomerWrites(SeedChannel channel, const QString& projectId = {});
    QString lastAgentConversation() const { return _lastAgentConversation; }

private:
    void _installEndpoints();
    bool _startBrokerClient();
    bool _waitForBrokerClient(std::chrono::milliseconds bound);
    void _onBroker(const QString& topic, const QByteArray& payload);
    void _onOutgoing(const QString& recipient, const QJsonObject& body);
    void _sendServerCopy(const SeedConversation& c, QJsonObject message);
    void _publishStatus(const QString& conversationId, const QString& messageId, int status);
    void _customerLine(const SeedConversation& c);
    void _customerWrote(const QString& conversationId, qint64 at);
    void _brokerEnded(const QString& how);
    QJsonObject _conversationRequest(const SeedConversation& c);
    void _onFeedFrame(QWebSocket* client, const QString& frame);
    QString _userTopic() const;
    QString _nextMessageId();

    Options _options;
    std::unique_ptr<SeedData> _seed;
    std::unique_ptr<test::FakeBackend> _rest;
    std::unique_ptr<test::FakeFeedServer> _feed;
    std::unique_ptr<test::FakeMediaServer> _media;
    std::unique_ptr<BrokerProcess> _broker;
    std::unique_ptr<MqttWebSocketRelay> _relay;
    std::unique_ptr<BrokerClient> _brokerClient;
    std::unique_ptr<TlsGateway> _gateway;
    QString _loginToken;
    QString _imToken;
    QRandomGenerator _random;
    QTimer _customer;
    int _messages = 0;
    int _uploads = 0;
    QHash<QString, QJsonObject> _contacts; // lead id -> edited details
    QString _lastAgentConversation;
    QList<int> _across; // indexes into the seed's conversations (customerAcross)
    // When each customer last wrote during this run: their WhatsApp reply window runs 24 hours
    // from it (before it, the seeded case stands).
    QHash<QString, qint64> _customerWroteAt;
    int _brokerRestarts = 0; // in a row, without a broker that stayed up
    QTimer _brokerRestart;
};

} // namespace korva::local
