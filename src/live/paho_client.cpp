/*
 * Runs one MQTT 3.1 connection through the Paho asynchronous C library. start() puts a bridge on a
 * thread of its own, points the library at the bridge's loopback port and begins to connect; the
 * outcome comes later as a signal. The library's callbacks look the client up by generation under
 * the registry mutex and queue the event to the client's thread, where the signal is emitted.
 * close() cuts that path and says goodbye to the broker, while the handle, the bridge and its
 * thread stay until the destructor.
 */
#include "live/paho_client.h"

#include "live/mqtt_web_socket_bridge.h"

#include <MQTTAsync.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QStringDecoder>
#include <QThread>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <unordered_map>

namespace korva {

namespace {

// Events of the library's threads find their client through this table, keyed by the
// client's generation; a closed client's entry is gone, so its late events go nowhere.
std::mutex& registryMutex() {
    static std::mutex m;
    return m;
}
// Read and changed only with registryMutex() held.
std::unordered_map<quint64, PahoClient*>& registry() {
    static std::unordered_map<quint64, PahoClient*> r;
    return r;
}
// Counts up and never reuses a number: the first client gets 1, the next 2. A late event of client
// 1 therefore cannot reach client 2.
std::atomic<quint64> lastGeneration{0};

// The library's context pointer carries the generation itself, not an address. A stale number
// merely finds no entry, where a stale address would be followed into freed memory.
quint64 generationOf(void* context) {
    return quint64(reinterpret_cast<std::uintptr_t>(context));
}
void* contextOf(quint64 generation) {
    return reinterpret_cast<void*>(std::uintptr_t(generation));
}

QSslConfiguration sslFor(const QString& trustStore) {
    QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
    ssl.setPeerVerifyMode(QSslSocket::VerifyPeer);
    // The given certificates replace the system's list; they are not added to it.
    if (!trustStore.isEmpty())
        ssl.setCaCertificates(QSslCertificate::fromPath(trustStore));
    return ssl;
}

} // namespace

MqttPayload decodeMqttPayload(const QByteArray& bytes) {
    QStringDecoder decoder(QStringDecoder::Utf8);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return QString();
    // Scalars are not documents: read the text as the one item of an array.
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray("[") + bytes + QByteArray("]"), &error);
    // 42 becomes [42] and yields the number 42, while hello does not parse and stays text. The
    // size check keeps 1,2 as text, since it would parse as two items, and an empty payload, which
    // parses as none, comes back as empty text.
    if (error.error == QJsonParseError::NoError && doc.isArray() && doc.array().size() == 1)
        return doc.array().at(0);
    return text;
}

// The library's callbacks: they run on its threads, copy what they get and queue it to the
// client's thread.
struct PahoClient::Callbacks {
    // The lock is held until the event is queued. close() needs the same lock to remove the entry,
    // and the destructor starts with close(), so the client found here cannot be destroyed before
    // invokeMethod has returned.
    template <class F> static void post(void* context, F&& deliver) {
        std::lock_guard lock(registryMutex());
        const auto it = registry().find(generationOf(context));
        if (it == registry().end())
            return;
        PahoClient* client = it->second;
        QMetaObject::invokeMethod(
            client,
            [client, deliver = std::forward<F>(deliver)]() {
                // close() may have run after the event was queued, so the flag is checked again at
                // delivery.
                if (!client->_closed)
                    deliver(client);
            },
            Qt::QueuedConnection);
    }

    static void connectionLost(void* context, char* cause) {
        // The string belongs to the callback, so it is freed whether or not a client is still
        // registered.
        if (cause)
            MQTTAsync_free(cause);
        post(context, [](PahoClient* c) { Q_EMIT c->lost(); });
    }

    static int messageArrived(void* context, char* topicName, int topicLen, MQTTAsync_message* message) {
        MqttPublication publication;
        // The library passes a length of 0 for a topic without embedded NULs, and strlen measures
        // it then.
        publication.topic =
            QString::fromUtf8(topicName, topicLen > 0 ? topicLen : qsizetype(std::strlen(topicName)));
        publication.payload = QByteArray(static_cast<const char*>(message->payload), message->payloadlen);
        // The topic and payload have been copied above, so the library's own memory can go now.
        MQTTAsync_freeMessage(&message);
        MQTTAsync_free(topicName);
        // This thread hands over publications one by one, so decoding here keeps their order.
        if (publication.payload.size() > kOffThreadDecodeBytes)
            publication.decoded = decodeMqttPayload(publication.payload);
        post(context,
             [publication = std::move(publication)](PahoClient* c) { Q_EMIT c->message(publication); });
        // A return of 1 tells the library that the message was taken, which is why it is freed
        // above; 0 would make the library deliver it again.
        return 1;
    }

    static void connectSucceeded(void* context, MQTTAsync_successData*) {
        post(context, [](PahoClient* c) { Q_EMIT c->connected(); });
    }

    static void connectFailed(void* context, MQTTAsync_failureData* response) {
        // The response is valid only during this callback, so its text is copied into the string
        // before anything is queued.
        QString error = QStringLiteral("MQTT connection failed");
        if (response) {
            error += QStringLiteral(" (code %1)").arg(response->code);
            if (response->message)
                error += QStringLiteral(": ") + QString::fromUtf8(response->message);
        }
        // Negative codes are the library's own, and positive ones are the broker's answer. A
        // refusal with code 5 is reported as it stands, while code -1 with a bridge that failed
        // gives "MQTT connection failed (code -1) (WebSocket closed)".
        const bool transport = !response || response->code < 0;
        post(context, [error, transport](PahoClient* c) {
            // Below MQTT, the bridge knows why the broker could not be reached.
            const QString why = transport && c->_bridge ? c->_bridge->failure() : QString();
            Q_EMIT c->connectFailed(why.isEmpty() ? error
                                                  : error + QStringLiteral(" (") + why + QLatin1Char(')'));
        });
    }

    static void subscribeSucceeded(void* context, MQTTAsync_successData* response) {
        // The same number that subscribe() returned, so the receiver can tell which topic was
        // answered.
        const int token = response ? response->token : 0;
        post(context, [token](PahoClient* c) { Q_EMIT c->subscribed(token); });
    }

    static void subscribeFailed(void* context, MQTTAsync_failureData* response) {
        const int token = response ? response->token : 0;
        post(context, [token](PahoClient* c) { Q_EMIT c->subscribeFailed(token); });
    }
};

PahoClient::PahoClient(Settings settings, QObject* parent)
    : QObject(parent)
    , _settings(std::move(settings)) {}

// The order matters: events stop first, then the library lets go of its connection, and only then
// does the bridge go.
PahoClient::~PahoClient() {
    close();
    if (_handle)
        MQTTAsync_destroy(&_handle);
    if (_bridgeThread) {
        MqttWebSocketBridge* bridge = _bridge;
        // The bridge's sockets must be deleted on their own thread, so this needs its event loop
        // still running and comes before quit(). The blocking call would deadlock if the
        // destructor ran on the bridge's thread.
        QMetaObject::invokeMethod(
            bridge, [bridge] { delete bridge; }, Qt::BlockingQueuedConnection);
        _bridgeThread->quit();
        _bridgeThread->wait();
    }
}

// Call it once per client, as it creates the thread, bridge and handle without looking for earlier
// ones. No error means only that the attempt has begun; connected or connectFailed tells how it
// ended. After an error, the destructor frees whatever was already created.
std::optional<QString> PahoClient::start() {
    _bridgeThread = std::make_unique<QThread>();
    _bridgeThread->setObjectName(QStringLiteral("mqtt-bridge"));
    // Created without a parent, because Qt does not move an object that has one to another thread.
    _bridge = new MqttWebSocketBridge(_settings.url, sslFor(_settings.trustStore));
    _bridge->moveToThread(_bridgeThread.get());
    _bridgeThread->start();
    quint16 port = 0;
    MqttWebSocketBridge* bridge = _bridge;
    // The listener must be created on the thread that serves it. The call blocks until listen()
    // returns, which also keeps the reference to the local port valid.
    QMetaObject::invokeMethod(
        bridge, [bridge, &port] { port = bridge->listen(); }, Qt::BlockingQueuedConnection);
    if (port == 0)
        return QStringLiteral("MQTT client not created: ") + _bridge->failure();
    // Plain TCP only as far as this machine's loopback; the bridge adds TLS on the way to the
    // broker.
    const QByteArray uri = "tcp://127.0.0.1:" + QByteArray::number(port);

    MQTTAsync_createOptions createOptions = MQTTAsync_createOptions_initializer;
    createOptions.MQTTVersion = MQTTVERSION_3_1;
    int rc = MQTTAsync_createWithOptions(&_handle, uri.constData(), _settings.clientId.constData(),
                                         MQTTCLIENT_PERSISTENCE_NONE, nullptr, &createOptions);
    if (rc != MQTTASYNC_SUCCESS) {
        _handle = nullptr;
        return QStringLiteral("MQTT client not created: ") + QString::fromUtf8(MQTTAsync_strerror(rc));
    }
    // Registered before connecting, because a callback may fire on a library thread before
    // MQTTAsync_connect has even returned.
    _generation = ++lastGeneration;
    {
        std::lock_guard lock(registryMutex());
        registry()[_generation] = this;
    }
    MQTTAsync_setCallbacks(_handle, contextOf(_generation), &Callbacks::connectionLost,
                           &Callbacks::messageArrived, nullptr);

    // The broker publishes this by itself when the connection ends without an MQTT disconnect.
    // Being retained, it also reaches those who subscribe to the topic later.
    MQTTAsync_willOptions will = MQTTAsync_willOptions_initializer;
    will.topicName = _settings.willTopic.constData();
    will.message = _settings.willPayload.constData();
    will.qos = 1;
    will.retained = 1;

    MQTTAsync_connectOptions options = MQTTAsync_connectOptions_initializer;
    options.keepAliveInterval = _settings.keepAliveSeconds;
    // The broker keeps no subscriptions between connections, so topics must be subscribed again on
    // each new one.
    options.cleansession = 1;
    options.connectTimeout = _settings.connectTimeoutSeconds;
    options.MQTTVersion = MQTTVERSION_3_1;
    options.automaticReconnect = 0; // reconnection is the service's
    options.username = _settings.username.constData();
    options.password = _settings.password.constData();
    options.will = &will;
    options.onSuccess = &Callbacks::connectSucceeded;
    options.onFailure = &Callbacks::connectFailed;
    options.context = contextOf(_generation);
    rc = MQTTAsync_connect(_handle, &options);
    if (rc != MQTTASYNC_SUCCESS)
        return QStringLiteral("MQTT connection not started: ") + QString::fromUtf8(MQTTAsync_strerror(rc));
    return std::nullopt;
}

bool PahoClient::isConnected() const {
    return _handle && !_closed && MQTTAsync_isConnected(_handle);
}

// No error means that the library took the message. At QoS 0 the broker confirms nothing, so a
// message lost on the way is not reported here.
std::optional<QString> PahoClient::publish(const QByteArray& topic, const QByteArray& payload) {
    if (!isConnected())
        return QStringLiteral("not connected");
    MQTTAsync_message message = MQTTAsync_message_initializer;
    QByteArray bytes = payload;
    message.payload = bytes.data();
    message.payloadlen = int(bytes.size());
    message.qos = 0;
    message.retained = 0;
    MQTTAsync_responseOptions options = MQTTAsync_responseOptions_initializer;
    const int rc = MQTTAsync_sendMessage(_handle, topic.constData(), &message, &options);
    if (rc != MQTTASYNC_SUCCESS)
        return QString::fromUtf8(MQTTAsync_strerror(rc));
    return std::nullopt;
}

// Returns the token that subscribed or subscribeFailed will carry, or none when the request was
// not accepted by the library.
std::optional<int> PahoClient::subscribe(const QByteArray& topic) {
    if (!_handle || _closed)
        return std::nullopt;
    MQTTAsync_responseOptions options = MQTTAsync_responseOptions_initializer;
    options.onSuccess = &Callbacks::subscribeSucceeded;
    options.onFailure = &Callbacks::subscribeFailed;
    options.context = contextOf(_generation);
    if (MQTTAsync_subscribe(_handle, topic.constData(), 0, &options) != MQTTASYNC_SUCCESS)
        return std::nullopt;
    // The library fills in the token during the call. An answer may arrive on its thread at once,
    // but it is queued, so a caller on the client's thread has the token before the signal comes.
    return options.token;
}

// Without a connection there is nothing to withdraw, since a clean session ends with its
// subscriptions. No callback is set, so the broker's answer is not reported.
void PahoClient::unsubscribe(const QByteArray& topic) {
    if (!isConnected())
        return;
    MQTTAsync_responseOptions options = MQTTAsync_responseOptions_initializer;
    MQTTAsync_unsubscribe(_handle, topic.constData(), &options);
}

void PahoClient::close() {
    if (_closed)
        return;
    // The flag stops events already queued, and removing the entry stops new ones; both are
    // needed.
    _closed = true;
    {
        std::lock_guard lock(registryMutex());
        registry().erase(_generation);
    }
    if (!_handle)
        return;
    MQTTAsync_disconnectOptions options = MQTTAsync_disconnectOptions_initializer;
    // Does not wait for messages still in progress. The disconnect, when it reaches the broker,
    // also keeps it from publishing the will.
    options.timeout = 0;
    MQTTAsync_disconnect(_handle, &options); // a failure to close changes nothing
}

} // namespace korva
