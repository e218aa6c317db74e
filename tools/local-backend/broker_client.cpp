/*
 * Keeps one MQTT connection to the local broker and moves its events from the library's threads to
 * the object's own. The free functions turn C callbacks into calls on the BrokerClient passed as
 * context; those members queue lambdas, so the flags are set and the signals emitted on the Qt
 * thread. publish() goes through _held, which _sendHeld() drains at once or when a connection
 * comes up.
 */
#include "broker_client.h"

#include <MQTTAsync.h>

#include <QMetaObject>
#include <QPointer>

#include <vector>

namespace korva::local {

namespace {

// Payload and topic are copied into Qt types before both buffers go back to the library. A
// topicLen of zero means a NUL-terminated topic. Returning 1 tells the library the message is
// taken; 0 would make it deliver again.
int onMessage(void* context, char* topicName, int topicLen, MQTTAsync_message* message) {
    auto* self = static_cast<BrokerClient*>(context);
    const QString topic =
        topicLen > 0 ? QString::fromUtf8(topicName, topicLen) : QString::fromUtf8(topicName);
    const QByteArray payload(static_cast<const char*>(message->payload), message->payloadlen);
    MQTTAsync_freeMessage(&message);
    MQTTAsync_free(topicName);
    self->_arrived(topic, payload);
    return 1;
}

void onLost(void* context, char*) {
    static_cast<BrokerClient*>(context)->_lost();
}

void onConnected(void* context, char*) {
    static_cast<BrokerClient*>(context)->_connectedNow();
}

void onSubscribed(void* context, MQTTAsync_successData*) {
    static_cast<BrokerClient*>(context)->_subscribedNow();
}

} // namespace

BrokerClient::BrokerClient(quint16 port, QString password, QStringList topics, QObject* parent)
    : QObject(parent)
    , _port(port)
    , _password(password.toUtf8())
    , _topics(std::move(topics)) {}

BrokerClient::~BrokerClient() {
    if (!_handle)
        return;
    auto handle = static_cast<MQTTAsync>(_handle);
    MQTTAsync_setCallbacks(handle, nullptr, nullptr, nullptr, nullptr);
    MQTTAsync_setConnected(handle, nullptr, nullptr);
    MQTTAsync_disconnectOptions options = MQTTAsync_disconnectOptions_initializer;
    options.timeout = 200;
    MQTTAsync_disconnect(handle, &options);
    MQTTAsync_destroy(&handle);
}

bool BrokerClient::start() {
    const QByteArray uri = "tcp://127.0.0.1:" + QByteArray::number(_port);
    MQTTAsync handle = nullptr;
    if (MQTTAsync_create(&handle, uri.constData(), "korva-local-backend", MQTTCLIENT_PERSISTENCE_NONE,
                         nullptr) != MQTTASYNC_SUCCESS)
        return false;
    // Stored before connecting, since _connectedNow() uses _handle on a library thread and may run
    // before this function returns.
    _handle = handle;
    MQTTAsync_setCallbacks(handle, this, onLost, onMessage, nullptr);
    MQTTAsync_setConnected(handle, this, onConnected);
    MQTTAsync_connectOptions options = MQTTAsync_connectOptions_initializer;
    options.keepAliveInterval = 20;
    options.cleansession = 1;
    options.username = "JWT";
    options.password = _password.constData();
    options.automaticReconnect = 1;
    options.minRetryInterval = 1;
    options.maxRetryInterval = 2;
    return MQTTAsync_connect(handle, &options) == MQTTASYNC_SUCCESS;
}

void BrokerClient::publish(const QString& topic, const QByteArray& payload) {
    // A bound, so a broker stopped for hours does not take the back end's memory.
    constexpr int kMostHeld = 20000;
    // When the list is full the newest message is dropped and the older ones keep their place.
    if (_held.size() < kMostHeld)
        _held.append({topic.toUtf8(), payload});
    if (_connected)
        _sendHeld();
}

// In order; what the library refuses stays for the next connection.
void BrokerClient::_sendHeld() {
    // An entry leaves the list only after _send() succeeded, so a refusal stops the loop with that
    // message still first and the order kept.
    while (!_held.isEmpty() && _send(_held.first().first, _held.first().second))
        _held.removeFirst();
}

// True means the library took the message, not that the broker has it: it goes out with QoS 0,
// unretained.
bool BrokerClient::_send(const QByteArray& topic, const QByteArray& payload) {
    return _handle && MQTTAsync_send(static_cast<MQTTAsync>(_handle), topic.constData(), int(payload.size()),
                                     payload.constData(), 0, 0, nullptr) == MQTTASYNC_SUCCESS;
}

void BrokerClient::_arrived(QString topic, QByteArray payload) {
    QMetaObject::invokeMethod(
        this, [this, topic, payload] { Q_EMIT received(topic, payload); }, Qt::QueuedConnection);
}

void BrokerClient::_connectedNow() {
    // Subscriptions of a clean session are gone after a reconnection.
    QList<QByteArray> topics;
    // The library wants char pointers. The UTF-8 bytes belong to topics, which must outlive the
    // subscribe call; names only points into it.
    std::vector<char*> names;
    std::vector<int> qos;
    for (const QString& topic : _topics)
        topics.append(topic.toUtf8());
    for (QByteArray& t : topics) {
        names.push_back(t.data());
        qos.push_back(0);
    }
    MQTTAsync_responseOptions options = MQTTAsync_responseOptions_initializer;
    options.onSuccess = &onSubscribed;
    options.context = this;
    MQTTAsync_subscribeMany(static_cast<MQTTAsync>(_handle), int(names.size()), names.data(), qos.data(),
                            &options);
    // Queued after the subscribe request, so this flush of held messages follows the request for
    // the subscriptions.
    QMetaObject::invokeMethod(
        this,
        [this] {
            _connected = true;
            _sendHeld();
            Q_EMIT connectedChanged(true);
        },
        Qt::QueuedConnection);
}

void BrokerClient::_subscribedNow() {
    QMetaObject::invokeMethod(
        this,
        [this] {
            _subscribed = true;
            Q_EMIT subscribed();
        },
        Qt::QueuedConnection);
}

void BrokerClient::_lost() {
    QMetaObject::invokeMethod(
        this,
        [this] {
            _connected = false;
            // The next clean session starts without subscriptions, so this stays false until a new
            // acknowledgement.
            _subscribed = false;
            Q_EMIT connectedChanged(false);
        },
        Qt::QueuedConnection);
}

} // namespace korva::local
