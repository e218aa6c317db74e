/*
 * Gives the tests a handle on the broker's process and an MQTT client beside the service under
 * test. The environment part reads ports and credentials from a key=value file and runs a script
 * to stop or start a broker. In the client, library callbacks pass through the free functions
 * below into members guarded by _mutex, while the test thread polls those members through
 * waitUntil. connect() creates the handle, so it has to come before subscribe() and publish().
 */
#include "broker_peer.h"

#include "support/task_runner.h"

#include <MQTTAsync.h>

#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTextStream>

#include <cstring>

namespace korva::test {

BrokerEnv BrokerEnv::load(const QString& name) {
    BrokerEnv env;
    env.name = name;
    // Port keys carry the broker's name except for "main": "spare2" reads SPARE2_TCP_PORT, "main"
    // reads TCP_PORT. TOKEN and CA have no prefix and are shared.
    const QString prefix = name == QLatin1String("main") ? QString() : name.toUpper() + QLatin1Char('_');
    QFile file(QStringLiteral(KORVA_BROKER_DIR "/broker.env"));
    if (!file.open(QIODevice::ReadOnly))
        return env;
    QTextStream in(&file);
    while (!in.atEnd()) {
        const QString line = in.readLine();
        // Splits at the first equals sign, so a value may contain more of them: "A=b=c" gives key
        // "A" and value "b=c".
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq < 0)
            continue;
        const QString key = line.left(eq), value = line.mid(eq + 1);
        if (key == prefix + QLatin1String("TCP_PORT"))
            env.tcpPort = value.toInt();
        else if (key == prefix + QLatin1String("WSS_PORT"))
            env.wssPort = value.toInt();
        else if (key == QLatin1String("TOKEN"))
            env.token = value;
        else if (key == QLatin1String("CA"))
            env.caFile = value;
    }
    env.logFile = QStringLiteral(KORVA_BROKER_DIR "/mosquitto-") + name + QStringLiteral(".log");
    return env;
}

static bool runScript(const char* command, const QString& name) {
    // Blocks without running the event loop until the script ends. A script that cannot start or
    // crashes gives a negative code, so it counts as failure too.
    return QProcess::execute(QStringLiteral(KORVA_BROKER_SCRIPT),
                             {QString::fromLatin1(command), QStringLiteral(KORVA_BROKER_DIR), name}) == 0;
}
bool BrokerEnv::stopBroker() const {
    return runScript("broker-stop", name);
}
bool BrokerEnv::startBroker() const {
    return runScript("broker-start", name);
}

// Reads the file anew on each call, so lines added since the last call are seen; an unreadable
// file looks the same as an empty one.
QString BrokerEnv::log() const {
    QFile file(logFile);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

QString uniqueId(const QString& prefix) {
    // Base 16 without padding: a random value of 255 after "peer" would give "peer-ff".
    return prefix + QStringLiteral("-%1").arg(QRandomGenerator::global()->generate64(), 0, 16);
}

namespace {
BrokerPeer* peerOf(void* context) {
    return static_cast<BrokerPeer*>(context);
}
int messageArrived(void* context, char* topic, int topicLen, MQTTAsync_message* message) {
    PeerMessage m;
    // The library passes length 0 for a topic without embedded NULs, and then the terminator marks
    // the end.
    m.topic = QString::fromUtf8(topic, topicLen > 0 ? topicLen : qsizetype(std::strlen(topic)));
    m.payload = QByteArray(static_cast<const char*>(message->payload), message->payloadlen);
    m.retained = message->retained != 0;
    // Both buffers belong to this callback once it returns 1, so they are freed here, after the
    // copies above are made. Returning 0 would make the library deliver the message again.
    MQTTAsync_freeMessage(&message);
    MQTTAsync_free(topic);
    peerOf(context)->_received(std::move(m));
    return 1;
}
void connectionLost(void* context, char* cause) {
    if (cause)
        MQTTAsync_free(cause);
    peerOf(context)->_lost();
}
// Runs for the first connection and for automatic reconnections alike, which is why connect() sets
// no success callback of its own.
void connected(void* context, char* cause) {
    if (cause)
        MQTTAsync_free(cause);
    peerOf(context)->_connectedNow();
}
void connectFailed(void* context, MQTTAsync_failureData*) {
    peerOf(context)->_connectResult(false);
}
void subscribed(void* context, MQTTAsync_successData*) {
    peerOf(context)->_subscribeResult();
}
} // namespace

BrokerPeer::BrokerPeer(const BrokerEnv& env, bool autoReconnect)
    : _env(env)
    , _autoReconnect(autoReconnect) {}

BrokerPeer::~BrokerPeer() {
    // Null when connect() was never called, so there is nothing to close.
    if (!_handle)
        return;
    MQTTAsync_disconnectOptions options = MQTTAsync_disconnectOptions_initializer;
    options.timeout = 0;
    MQTTAsync_disconnect(_handle, &options);
    // Destroyed before the members go, because the callbacks hold this object as their context.
    MQTTAsync_destroy(&_handle);
}

bool BrokerPeer::connect(const QString& clientId) {
    const QByteArray uri = QStringLiteral("tcp://127.0.0.1:%1").arg(_env.tcpPort).toUtf8();
    const QByteArray id = (clientId.isEmpty() ? uniqueId(QStringLiteral("peer")) : clientId).toUtf8();
    if (MQTTAsync_create(&_handle, uri.constData(), id.constData(), MQTTCLIENT_PERSISTENCE_NONE, nullptr) !=
        MQTTASYNC_SUCCESS)
        return false;
    // Callbacks have to be in place before the connection starts, or early events would have no
    // receiver.
    MQTTAsync_setCallbacks(_handle, this, &connectionLost, &messageArrived, nullptr);
    MQTTAsync_setConnected(_handle, this, &connected);
    // Kept in a named variable because the options hold only a pointer to its bytes.
    const QByteArray password = _env.token.toUtf8();
    MQTTAsync_connectOptions options = MQTTAsync_connectOptions_initializer;
    options.keepAliveInterval = 10;
    options.cleansession = 1;
    options.username = "JWT";
    options.password = password.constData();
    options.onFailure = &connectFailed;
    options.context = this;
    options.automaticReconnect = _autoReconnect ? 1 : 0;
    // Equal bounds keep the library's retry wait at one second instead of letting it grow.
    options.minRetryInterval = 1;
    options.maxRetryInterval = 1;
    if (MQTTAsync_connect(_handle, &options) != MQTTASYNC_SUCCESS)
        return false;
    // Either outcome ends the wait, so a refused connection returns false at once and not at the
    // time limit.
    return waitUntil([this] {
               std::lock_guard lock(_mutex);
               return _connected || _connectFailed;
           }) &&
           isConnected();
}

bool BrokerPeer::subscribe(const QString& topic) {
    int before = 0;
    {
        std::lock_guard lock(_mutex);
        _topics.append(topic);
        // Taken before the request goes out, so an answer that arrives before the wait begins
        // still counts: with 2 before, the success makes it 3. No failure callback is set, so a
        // failed request shows up as a timeout.
        before = _subscribed;
    }
    const QByteArray bytes = topic.toUtf8();
    MQTTAsync_responseOptions options = MQTTAsync_responseOptions_initializer;
    options.onSuccess = &subscribed;
    options.context = this;
    if (MQTTAsync_subscribe(_handle, bytes.constData(), 1, &options) != MQTTASYNC_SUCCESS)
        return false;
    return waitUntil([this, before] {
        std::lock_guard lock(_mutex);
        return _subscribed > before;
    });
}

int BrokerPeer::publish(const QString& topic, const QByteArray& payload, int qos) {
    const QByteArray bytes = topic.toUtf8();
    MQTTAsync_responseOptions options = MQTTAsync_responseOptions_initializer;
    // Success means that the library accepted the message, not that the broker has it. The 0 after
    // qos leaves the message unretained.
    return MQTTAsync_send(_handle, bytes.constData(), int(payload.size()), payload.constData(), qos, 0,
                          &options);
}

bool BrokerPeer::isConnected() const {
    std::lock_guard lock(_mutex);
    return _connected;
}

QList<PeerMessage> BrokerPeer::messages() const {
    std::lock_guard lock(_mutex);
    return _messages;
}

QList<PeerMessage> BrokerPeer::messagesOn(const QString& topic) const {
    QList<PeerMessage> result;
    // Works on the copy from messages(), which takes the lock itself; holding the non-recursive
    // _mutex here as well would deadlock.
    for (const auto& m : messages())
        if (m.topic == topic)
            result.append(m);
    return result;
}

void BrokerPeer::clear() {
    std::lock_guard lock(_mutex);
    _messages.clear();
}

// Includes the first connection, so 2 means one reconnection.
int BrokerPeer::connectionCount() const {
    std::lock_guard lock(_mutex);
    return _connections;
}

void BrokerPeer::_received(PeerMessage message) {
    std::lock_guard lock(_mutex);
    _messages.append(std::move(message));
}

void BrokerPeer::_lost() {
    std::lock_guard lock(_mutex);
    _connected = false;
}

void BrokerPeer::_connectedNow() {
    // Copied under the lock and subscribed after it is released, so no library call is made while
    // callbacks may be waiting for _mutex.
    QStringList topics;
    {
        std::lock_guard lock(_mutex);
        _connected = true;
        ++_connections;
        if (_connections > 1)
            topics = _topics; // a clean session forgets them
    }
    for (const QString& topic : topics) {
        const QByteArray bytes = topic.toUtf8();
        // No success callback here: these renewals must not raise _subscribed, which subscribe()
        // reads as the answer to its own request.
        MQTTAsync_responseOptions options = MQTTAsync_responseOptions_initializer;
        MQTTAsync_subscribe(_handle, bytes.constData(), 1, &options);
    }
}

void BrokerPeer::_connectResult(bool ok) {
    std::lock_guard lock(_mutex);
    // Only failure is recorded; success is reported through _connectedNow().
    if (!ok)
        _connectFailed = true;
}

void BrokerPeer::_subscribeResult() {
    std::lock_guard lock(_mutex);
    ++_subscribed;
}

} // namespace korva::test
