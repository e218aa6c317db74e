/*
 * Keeps an MQTT session open for the signed-in user and hands incoming publications to registered
 * handlers. connect() stores the hooks and runs _doConnect(), which builds a new client under a
 * new generation number and waits for its outcome; the client's signals come back tagged with that
 * number and are dropped once it is out of date. A lost connection or a failed attempt leads to
 * _scheduleReconnect(), whose timer starts _doConnect() again. Incoming data runs through
 * _onMessage() and _routeMessage(), outgoing data through _publish(). disconnect() sets
 * _signedOut, which blocks further attempts until connect() is called again.
 */
#include "live/mqtt_service.h"

#include "config/app_config.h"
#include "live/paho_client.h"
#include "storage/storage_service.h"
#include "utils/async.h"
#include "utils/backoff_delay.h"
#include "utils/completion.h"
#include "utils/logger.h"
#include "utils/wait_guard.h"

#include <QCoreApplication>
#include <QCoroTimer>
#include <QDateTime>
#include <QNetworkInformation>
#include <QRandomGenerator>
#include <QUrl>

#include <algorithm>
#include <vector>

namespace korva {

namespace {

const LogTag kTag{QStringLiteral("MQTT"), &lcLiveMqtt};
// Also serves as a code: publishMessage() compares the reported error with this text to see that
// the connection was down, so _publish() must go on reporting exactly this value in that case.
const QString kNotConnected = QStringLiteral("未连接");
const QString kNoUser = QStringLiteral("appId 或 userId 为空");
const QString kBadSegment = QStringLiteral("invalid topic segment");
const QString kIdTooLong = QStringLiteral("message id too long");
constexpr qsizetype kMaxMessageIdBytes = 1024;
const QString kTopicTooLong = QStringLiteral("topic longer than 65535 bytes");
const QString kPayloadTooLarge = QStringLiteral("message larger than MQTT can carry");

// Clients in their closing grace (UI thread only), each with a serial of its own. What is left
// when the application goes is freed at the start of its teardown: the bridge thread closes a
// TLS socket as its client goes, and that needs Qt still whole, which it no longer is when the
// event loop's leftovers are destroyed.
struct ClosingClient {
    quint64 serial = 0;
    std::shared_ptr<PahoClient> client;
};
std::vector<ClosingClient>& closingClients() {
    static std::vector<ClosingClient> clients;
    return clients;
}
// True while releaseAtTeardown is registered with the current application object, so that closing
// many clients registers it once.
bool releaseRegistered = false;

// Qt runs a post routine once, when the application object is destroyed. Clearing the flag lets a
// client closed under a later application object register it again.
void releaseAtTeardown() {
    releaseRegistered = false;
    MqttService::releaseClosingClients();
}

// A stored value of another type counts as none: these reads run inside the event loop,
// where an exception has nowhere to go.
std::optional<QString> storedText(const char* key) {
    return StorageService::stringOrNone(QString::fromLatin1(key));
}

// Folds a missing value, one of another type and an empty text into nullopt, so callers need a
// single test.
std::optional<QString> storedNonEmpty(const char* key) {
    auto value = storedText(key);
    if (!value || value->isEmpty())
        return std::nullopt;
    return value;
}

// The hooks run from the event loop; a failing one is logged, never let loose there.
void callHook(const std::function<void()>& hook) {
    try {
        hook();
    } catch (...) {
        Logger::e(kTag, QStringLiteral("连接异常: ") + Logger::describe(std::current_exception()));
    }
}

// Shared by connect() and the spawned attempt, because either can end first: connect() may stop
// waiting at its time limit, and the attempt may finish long before or after that.
struct AttemptOutcome {
    std::shared_ptr<Completion> latch = std::make_shared<Completion>();
    std::exception_ptr error;
};

// Turns the end of a task into an opened latch, whether it returned or threw. The error is stored
// before the latch opens, so a waiter that wakes up can already read it, and no exception leaves
// the spawned coroutine.
QCoro::Task<void> runThenOpen(QCoro::Task<void> task, std::shared_ptr<AttemptOutcome> outcome) {
    try {
        co_await std::move(task);
    } catch (...) {
        outcome->error = std::current_exception();
    }
    outcome->latch->finish();
}

} // namespace

// One connection attempt; its latch opens when the client reports the outcome or the
// attempt is given up for a newer one.
struct MqttService::Attempt {
    // The number of the client this attempt belongs to. Client events and _closeClient() compare
    // it before they touch the attempt, so an event of one client can't settle the attempt of
    // another.
    quint64 generation = 0;
    std::shared_ptr<Completion> latch = std::make_shared<Completion>();
    bool connected = false;
    // An open latch alone doesn't tell the outcome: connected means success, superseded means
    // given up without a report, and neither of the two means failure, with the reason in error.
    bool superseded = false;
    QString error;
};

MqttService& MqttService::instance() {
    // Built on the first call and not deleted here, so static destruction doesn't run the
    // destructor at a time when Qt's application object is already gone.
    static MqttService* service = [] {
        Options options;
        options.followNetwork = true;
        return new MqttService(std::move(options));
    }();
    return *service;
}

MqttService::MqttService(Options options, QObject* parent)
    : QObject(parent)
    , _options(std::move(options)) {
    if (_options.serverUrl.isEmpty())
        _options.serverUrl = AppConfig::mqttUrl();
}

// Attempts still waiting are released, not left hanging: _closeClient() gives up the one that
// belongs to the current client, and the block after it covers one that belongs to no current
// client. superseded is set before the latch opens, so the resumed coroutine leaves without
// reporting an error.
MqttService::~MqttService() {
    _reconnectTimer.stop();
    _closeClient();
    if (_attempt) {
        _attempt->superseded = true;
        _attempt->latch->finish();
    }
}

QString MqttService::generateClientId() {
    // The bound is exclusive, so the value runs from 0 to 65535 and fits four hex digits; 255
    // becomes 00ff. With the time in milliseconds this tells apart clients of the same user, whose
    // ids also end their presence topics.
    const quint32 random = QRandomGenerator::global()->bounded(65536u);
    return QStringLiteral("korva_") + QString::number(QDateTime::currentMSecsSinceEpoch()) +
           QLatin1Char('_') + QStringLiteral("%1").arg(random, 4, 16, QLatin1Char('0'));
}

QString MqttService::topicRoot(const QString& imUserId) {
    return mqttUserTopicRoot(imUserId);
}

// For text from outside that becomes one level of a topic. A slash would add a level, plus and
// hash are MQTT wildcards, and MQTT strings may not contain a null character. "a/b" is refused,
// since it would address a different, deeper topic; an empty segment is refused as well.
bool MqttService::isSafeTopicSegment(QStringView segment) {
    if (segment.isEmpty())
        return false;
    for (const QChar c : segment)
        if (c == u'/' || c == u'+' || c == u'#' || c == QChar(0))
            return false;
    return true;
}

// ---- connection -------------------------------------------------------------------------

QCoro::Task<void> MqttService::connect(Hook onConnected, Hook onDisconnected, ErrorHook onError,
                                       QObject* guard) {
    // Ties the hooks to the life of guard: once that object is gone they do nothing. Empty hooks
    // stay unwrapped, because a wrapper would look set to the later tests and then call an empty
    // function, which throws.
    if (guard) {
        const WaitGuard g = WaitGuard::of(guard);
        if (onConnected)
            onConnected = [g, f = std::move(onConnected)] {
                if (g)
                    f();
            };
        if (onDisconnected)
            onDisconnected = [g, f = std::move(onDisconnected)] {
                if (g)
                    f();
            };
        if (onError)
            onError = [g, f = std::move(onError)](const QString& e) {
                if (g)
                    f(e);
            };
    }
    // A further call replaces the hooks of the one before, also when the connection is already up.
    _onConnected = std::move(onConnected);
    _onDisconnected = std::move(onDisconnected);
    _onError = std::move(onError);
    _signedOut = false;
    if (_options.followNetwork)
        _followNetwork();

    // A live connection is kept. The new hook is told at once, because no connected event will
    // follow for it.
    if (_isConnected) {
        if (_onConnected)
            _onConnected();
        co_return;
    }

    // Taken before the first wait. The service can be destroyed while this coroutine is suspended,
    // so each resumption tests it before touching a member.
    const WaitGuard alive = WaitGuard::of(this);
    const Timing timing = _options.timing;
    try {
        auto outcome = std::make_shared<AttemptOutcome>();
        // Spawned, not awaited, so that the wait below can end at connectWait while the attempt
        // itself carries on.
        spawn(runThenOpen(_doConnect(), outcome));
        const bool finished = co_await outcome->latch->wait(timing.connectWait);
        if (!alive)
            co_return;
        // Brings an exception from the spawned attempt into the catch block below, so it is logged
        // and reported like one thrown here.
        if (outcome->error)
            std::rethrow_exception(outcome->error);
        if (!finished) {
            // The attempt goes on; it may still succeed later.
            Logger::e(kTag, QStringLiteral("连接超时"));
            _isConnected = false;
        }
        // Extra time after the first wait, whatever ended it. With 10 polls of 200 ms, for
        // example, this adds about two seconds, and it stops early as soon as _isConnected turns
        // true, be it through this attempt or a later reconnection.
        for (int i = 0; i < timing.pollCount && !_isConnected; ++i) {
            co_await QCoro::sleepFor(timing.pollInterval);
            if (!alive)
                co_return;
        }
        if (!_isConnected) {
            Logger::e(kTag, QStringLiteral("连接未能完全建立"));
            if (_onError)
                _onError(QStringLiteral("连接超时"));
        }
    } catch (...) {
        if (!alive)
            co_return;
        const QString error = Logger::describe(std::current_exception());
        Logger::e(kTag, QStringLiteral("连接异常: ") + error);
        _isConnected = false;
        if (_onError)
            _onError(error);
    }
}

// Replaces the current client and suspends until the new one has an outcome. It returns quietly
// when there is no login, when it connected or when it was superseded; a failure is logged, passed
// to the error hook and followed by another attempt, if the hook hasn't changed the situation. The
// waiting has no limit of its own here: connect() limits how long it waits itself.
QCoro::Task<void> MqttService::_doConnect(AttemptKind kind) {
    if (_signedOut)
        co_return;
    const auto userId = storedNonEmpty(StorageService::kImUserId);
    const auto token = storedNonEmpty(StorageService::kImAuthToken);
    // Without a login there is no session to connect for, whatever IM values are left.
    const bool login = StorageService::hasLoginToken();
    if (!userId || !token || !login)
        co_return;

    // The next timed attempt counts from this one's start.
    if (kind == AttemptKind::timed)
        _scheduleReconnect();
    // Closing comes before the new state is set up: it supersedes an attempt still waiting on the
    // old client and forgets the subscriptions made on it.
    _closeClient();
    _clientId = generateClientId();

    const QUrl url(_options.serverUrl);
    PahoClient::Settings settings;
    settings.url = url;
    // QUrl reports -1 when the address names no port; 443 is then filled in, while a port given in
    // the address stays.
    if (url.port() < 0)
        settings.url.setPort(443);
    settings.trustStore = _options.trustStore;
    settings.clientId = _clientId->toUtf8();
    settings.username = QByteArrayLiteral("JWT");
    settings.password = token->toUtf8();
    // The same topic setPresence() and removePresence() write to, built from the same client id.
    // The broker publishes the will itself when the connection ends without a proper MQTT
    // disconnect, so others learn of a crash or a lost network too.
    settings.willTopic = (topicRoot(*userId) + QStringLiteral("/presence/") + *_clientId).toUtf8();
    settings.willPayload = QByteArrayLiteral("{\"disconnected\":true}");
    settings.keepAliveSeconds = _options.timing.keepAliveSeconds;
    settings.connectTimeoutSeconds = _options.timing.connectTimeoutSeconds;

    auto attempt = std::make_shared<Attempt>();
    const WaitGuard alive = WaitGuard::of(this);
    auto client = std::make_shared<PahoClient>(std::move(settings));
    // Each client gets a number that the signal lambdas below carry along. If client 3 is replaced
    // by client 4, an event still tagged 3 no longer equals _clientGeneration and is ignored.
    const quint64 generation = ++_lastGeneration;
    _client = client;
    _clientGeneration = generation;
    _pendingSubscriptions.clear();
    _subscribedHooks.clear();
    attempt->generation = generation;
    _attempt = attempt;
    PahoClient* raw = client.get();
    // All signals are connected before start(), so no outcome can slip by unseen. Passing this as
    // the context ends the connections when the service is destroyed.
    QObject::connect(raw, &PahoClient::connected, this, [this, generation] { _clientConnected(generation); });
    QObject::connect(raw, &PahoClient::connectFailed, this,
                     [this, generation](const QString& error) { _clientConnectFailed(generation, error); });
    QObject::connect(raw, &PahoClient::lost, this, [this, generation] { _clientLost(generation); });
    QObject::connect(raw, &PahoClient::message, this,
                     [this, generation](const MqttPublication& p) { _clientMessage(generation, p); });
    QObject::connect(raw, &PahoClient::subscribeFailed, this, [this, generation](int subscribeToken) {
        _clientSubscribeFailed(generation, subscribeToken);
    });
    QObject::connect(raw, &PahoClient::subscribed, this, [this, generation](int subscribeToken) {
        _clientSubscribed(generation, subscribeToken);
    });

    // An immediate refusal is treated like a reported failure: the error is stored and the latch
    // opened by hand. Were it left closed, _attemptRunning() would stay true and block
    // reconnectNow() and the timer's attempts. Otherwise the wait is unlimited and ends through a
    // client event or _closeClient().
    if (const auto error = client->start()) {
        attempt->error = *error;
        attempt->latch->finish();
    } else
        co_await attempt->latch->wait(std::chrono::milliseconds(-1));

    // alive has to be tested first, since the members used further down may be gone; the attempt
    // itself is held by this coroutine and can still be read.
    if (!alive || attempt->superseded || attempt->connected)
        co_return;
    Logger::e(kTag, QStringLiteral("连接异常: ") + attempt->error);
    _isConnected = false;
    if (_onError)
        _onError(attempt->error);
    if (!alive || _signedOut || _isConnected || _attemptRunning())
        co_return; // the hook logged out, or started an attempt of its own
    // The timer fired while this attempt was under way and left its turn here. The flag is cleared
    // before the spawn, so that turn is used once.
    if (_reconnectDue) {
        _reconnectDue = false;
        spawn(_doConnect(AttemptKind::timed));
    } else if (!_reconnectTimer.isActive()) {
        // No schedule running (the first connection, a fresh token): start one.
        _scheduleReconnect();
    }
}

// A finished attempt stays in _attempt until the next one replaces it, so the pointer alone
// doesn't show that one is running; the latch does.
bool MqttService::_attemptRunning() const {
    return _attempt && !_attempt->latch->isDone();
}

void MqttService::_closeClient() {
    // Gives up the attempt waiting on this client. superseded must be set before the latch opens:
    // _doConnect() would otherwise take it for a failure, call the error hook and schedule a
    // reconnection.
    if (_attempt && _attempt->generation == _clientGeneration && !_attempt->latch->isDone()) {
        _attempt->superseded = true;
        _attempt->latch->finish();
    }
    if (!_client)
        return;
    // The member is emptied and the generation set to 0 before the client is shut down, so an
    // event of the old client that still arrives finds no match.
    std::shared_ptr<PahoClient> client = std::move(_client);
    _client.reset();
    _clientGeneration = 0;
    // They belonged to that connection.
    _pendingSubscriptions.clear();
    _subscribedHooks.clear();
    _subscribedTopics.clear();
    _confirmedTopics.clear();
    // Cuts the signals to this service first, so closing on purpose isn't handled as a lost
    // connection and doesn't arm the reconnect timer.
    client->disconnect(this);
    client->close();
    // Let the library send what it has queued (the presence at logout), then free it here.
    static quint64 lastSerial = 0;
    // The timer below remembers the serial and not a position, because other clients may be added
    // or removed during the grace time. If releaseClosingClients() has emptied the list by then,
    // the serial matches nothing and the timer has no effect.
    const quint64 serial = ++lastSerial;
    closingClients().push_back({serial, std::move(client)});
    if (!releaseRegistered) {
        releaseRegistered = true;
        qAddPostRoutine(&releaseAtTeardown);
    }
    // The application is the timer's context, not this service, so the client is still freed on
    // time when the service is destroyed during the grace time.
    QTimer::singleShot(_options.timing.closeGrace, QCoreApplication::instance(), [serial] {
        std::erase_if(closingClients(), [serial](const ClosingClient& c) { return c.serial == serial; });
    });
}

void MqttService::releaseClosingClients() {
    // The list is emptied before the clients are released, so code that reaches it during their
    // destruction finds it empty and not half cleared.
    std::vector<ClosingClient> clients = std::exchange(closingClients(), {});
    clients.clear();
}

// The attempt is marked as connected first, then the state and the hook run, and the latch opens
// last, so whoever waits on it finds the session set up. _attempt is looked at again after the
// hook, because the hook may have closed the client or started a new attempt.
void MqttService::_clientConnected(quint64 generation) {
    if (generation != _clientGeneration)
        return;
    if (_attempt && _attempt->generation == generation)
        _attempt->connected = true;
    _onMqttConnected();
    if (_attempt && _attempt->generation == generation)
        _attempt->latch->finish();
}

// Records the reason and wakes _doConnect(), which does the logging, the error hook and the next
// schedule. Doing any of that here as well would handle the failure twice.
void MqttService::_clientConnectFailed(quint64 generation, const QString& error) {
    if (generation != _clientGeneration)
        return;
    if (_attempt && _attempt->generation == generation) {
        _attempt->error = error;
        _attempt->latch->finish();
    }
}

void MqttService::_clientLost(quint64 generation) {
    if (generation != _clientGeneration)
        return;
    _onMqttDisconnected();
}

void MqttService::_clientMessage(quint64 generation, const MqttPublication& publication) {
    if (generation != _clientGeneration)
        return;
    _onMessage({publication});
}

void MqttService::_clientSubscribeFailed(quint64 generation, int token) {
    if (generation != _clientGeneration)
        return;
    // take() both names the topic for the log and ends its wait for an acknowledgement. The hook
    // is dropped uncalled, as it stands for a confirmed subscription.
    Logger::e(kTag, QStringLiteral("❌ 订阅失败: ") + _pendingSubscriptions.take(token));
    _subscribedHooks.remove(token);
}

void MqttService::_clientSubscribed(quint64 generation, int token) {
    if (generation != _clientGeneration)
        return;
    // The topic is confirmed before the hook runs, so a hook that calls subscribe() for it again
    // gets its answer at once. Taking the hook out of the map makes it run a single time.
    if (const auto topic = _pendingSubscriptions.take(token); !topic.isEmpty())
        _confirmedTopics.insert(topic);
    if (auto hook = _subscribedHooks.take(token))
        callHook(hook);
}

void MqttService::_onMqttConnected() {
    // A reconnection armed by an earlier drop would replace this healthy client.
    _reconnectTimer.stop();
    _reconnectDue = false;
    // Must be set before setPresence(), because _publish() refuses while it is false. The presence
    // goes out before the hook, so it precedes whatever the hook publishes. Resetting the counter
    // makes the next drop start again with the short delays.
    _isConnected = true;
    _reconnectAttempts = 0;
    setPresence();
    if (_onConnected)
        callHook(_onConnected);
}

// The topic records are cleared because subscribe() would otherwise skip them as already requested
// after the reconnection. Scheduling comes after the hook, so a hook that signs out leaves
// _signedOut set and no timer is started.
void MqttService::_onMqttDisconnected() {
    _isConnected = false;
    _subscribedTopics.clear();
    _confirmedTopics.clear();
    if (_onDisconnected)
        callHook(_onDisconnected);
    _scheduleReconnect();
}

// The first attempts use a constant delay and later ones grow. With 5 steady attempts, numbers 1
// to 5 get reconnectDelay, and number 6 is passed on as 6 - 5 + 1 = 2, the step after the first. A
// steady count below 1 is treated as 1, and a negative constant delay as 0. unit is the random
// share for the jitter, passed in so the result can be reproduced.
std::chrono::milliseconds MqttService::reconnectDelayFor(const Timing& timing, int attempt, double unit) {
    const int steady = std::max(1, timing.steadyReconnectAttempts);
    if (attempt <= steady)
        return std::max(timing.reconnectDelay, std::chrono::milliseconds(0));
    return backoffDelay(timing.reconnectDelay, timing.maxReconnectDelay, timing.reconnectJitter,
                        attempt - steady + 1, unit);
}

// Leaves at most one reconnection pending, since the old timer and a turn left over by it are
// dropped first.
void MqttService::_scheduleReconnect() {
    _reconnectTimer.stop();
    _reconnectDue = false;
    if (_signedOut)
        return;
    // While signed in the service never gives up: a laptop's sleep, a Wi-Fi change or a
    // deploy of the back end must not end live messaging for the rest of the session.
    const int limit = _options.timing.maxReconnectAttempts;
    // A negative limit means no limit. With a limit of 3, attempts are scheduled at counts 0, 1
    // and 2 and no more after that; 0 allows none. The count goes up when an attempt is scheduled,
    // not when it runs. Without a stored user id or token the chain ends here.
    if ((limit < 0 || _reconnectAttempts < limit) && storedNonEmpty(StorageService::kImUserId) &&
        storedNonEmpty(StorageService::kImAuthToken)) {
        ++_reconnectAttempts;
        _lastReconnectDelay = reconnectDelayFor(_options.timing, _reconnectAttempts,
                                                QRandomGenerator::global()->generateDouble());
        _reconnectTimer.start(_lastReconnectDelay, this, [this] { _reconnectTimerFired(); });
    }
}

void MqttService::_reconnectTimerFired() {
    // An attempt still under way is not cut short; its failure starts this one.
    if (_attemptRunning()) {
        _reconnectDue = true;
        return;
    }
    spawn(_doConnect(AttemptKind::timed));
}

// For moments when waiting for the timer makes no sense, such as the network coming back. It does
// nothing while connected, signed out or already trying, so it can be called freely. The timer
// isn't stopped here; a successful connection stops it.
void MqttService::reconnectNow() {
    if (_signedOut || _isConnected || _attemptRunning())
        return;
    if (!storedNonEmpty(StorageService::kImUserId) || !storedNonEmpty(StorageService::kImAuthToken) ||
        !StorageService::hasLoginToken())
        return;
    spawn(_doConnect());
}

void MqttService::_followNetwork() {
    if (_followingNetwork)
        return;
    // Set before the backend is tried, so repeated calls of connect() neither load it again nor
    // connect the signal twice.
    _followingNetwork = true;
    // Containers and bare sessions have no backend; the timers alone then bring it back.
    if (!QNetworkInformation::instance() && !QNetworkInformation::loadDefaultBackend())
        return;
    QNetworkInformation* info = QNetworkInformation::instance();
    if (!info)
        return;
    QObject::connect(info, &QNetworkInformation::reachabilityChanged, this,
                     [this](QNetworkInformation::Reachability reachability) {
                         // Reports of a working network while the session is up are harmless, as
                         // reconnectNow() returns when connected.
                         if (reachability == QNetworkInformation::Reachability::Online)
                             reconnectNow();
                     });
}

// Closes the connection even when it is healthy, because the token is handed over when a client is
// built and can't be changed on a running one.
QCoro::Task<void> MqttService::reconnectWithFreshToken() {
    // A token refresh that finishes after a logout must not bring the connection back.
    if (_signedOut)
        co_return;
    _reconnectTimer.stop();
    _reconnectDue = false;
    _reconnectAttempts = 0;
    _closeClient();
    // _closeClient() cuts the signals, so no lost event will reset this flag. The disconnected
    // hook isn't called for this change of clients.
    _isConnected = false;
    _subscribedTopics.clear();
    _confirmedTopics.clear();
    co_await _doConnect();
}

void MqttService::disconnect() {
    _reconnectTimer.stop();
    _reconnectDue = false;
    // Has to come before _closeClient(), since publishing needs the live client; the grace time of
    // the closed client then gives the message a chance to go out.
    removePresence();
    _closeClient();
    _isConnected = false;
    _subscribedTopics.clear();
    _confirmedTopics.clear();
    // Registrations and acknowledged ids belong to the session, so the next login has to register
    // its handlers again.
    _handlers.clear();
    _ackedMessageIds.clear();
    // The owner of the hooks goes with the logout; nothing may call into it afterwards.
    _onConnected = {};
    _onDisconnected = {};
    _onError = {};
    // Stops the timer path, the network watcher and a late token refresh from opening a new
    // session; connect() clears it.
    _signedOut = true;
}

void MqttService::setPresence() {
    const auto userId = storedText(StorageService::kImUserId);
    if (!userId || !_clientId)
        return;
    _publish(topicRoot(*userId) + QStringLiteral("/presence/") + *_clientId,
             QStringLiteral("{\"connected\":true}"));
}

// The topic is built from the stored user id, so a logout has to call disconnect() before it
// removes that value; otherwise nothing is sent.
void MqttService::removePresence() {
    const auto userId = storedText(StorageService::kImUserId);
    if (!userId || !_clientId)
        return;
    _publish(topicRoot(*userId) + QStringLiteral("/presence/") + *_clientId,
             QStringLiteral("{\"connected\":false}"));
}

// The single way out for publications. The callback, if set, runs once before this returns, on
// success and on each refusal; publishMessage() relies on that. nullopt means that the client
// accepted the message, not that the broker has received it.
void MqttService::_publish(const QString& topic, const QString& text, MqttPublishCallback callback) {
    // Our flag lags the library's by one queued event: ask the client too, so nothing
    // counts as handed over to a connection that is already gone.
    if (!_isConnected || !_client || !_client->isConnected()) {
        if (callback)
            callback(kNotConnected);
        return;
    }
    if (topic.contains(u'+') || topic.contains(u'#')) {
        // The broker drops a connection that publishes on a wildcard.
        if (callback)
            callback(kBadSegment);
        return;
    }
    // The limits below are in UTF-8 bytes, not characters: 未 is one QChar but three bytes, so the
    // sizes must be taken after the conversion.
    const QByteArray topicBytes = topic.toUtf8();
    const QByteArray payload = text.toUtf8();
    // The library writes a topic's length in 16 bits: a longer one would reach the broker cut
    // off (another topic) or break the connection.
    const QString tooLong = topicBytes.size() > PahoClient::kMaxTopicBytes ? kTopicTooLong
                            : 2 + topicBytes.size() + payload.size() > PahoClient::kMaxPacketBytes
                                ? kPayloadTooLarge
                                : QString();
    // The packet check counts the two-byte length field in front of the topic: a topic of 100
    // bytes and a payload of 1000 count as 1102. A size equal to its limit still passes.
    if (!tooLong.isEmpty()) {
        Logger::e(kTag, QStringLiteral("发布失败: ") + tooLong);
        if (callback)
            callback(tooLong);
        return;
    }
    if (const auto error = _client->publish(topicBytes, payload)) {
        Logger::e(kTag, QStringLiteral("发布失败: ") + *error);
        if (callback)
            callback(*error);
        return;
    }
    if (callback)
        callback(std::nullopt);
}

// ---- topics and routing -----------------------------------------------------------------

void MqttService::subscribe(const QString& topic, std::function<void()> onSubscribed) {
    // Nothing is queued while offline: the request and its hook are dropped. Topics have to be
    // requested again after each reconnection, for which the connected hook is the natural place.
    if (!_client || !_isConnected)
        return;
    // A topic is requested from the broker once per connection. A repeated call only has to deal
    // with its hook: run it now if the broker has confirmed, else attach it to the pending
    // request.
    if (_subscribedTopics.contains(topic)) {
        if (!onSubscribed)
            return;
        if (_confirmedTopics.contains(topic)) {
            callHook(onSubscribed);
            return;
        }
        // Asked for already on this connection: its acknowledgement runs the hook too.
        for (auto it = _pendingSubscriptions.cbegin(); it != _pendingSubscriptions.cend(); ++it)
            if (it.value() == topic) {
                // Indexing creates an empty hook if the first caller gave none, hence the test of
                // first in the chain. With hooks A and B for one topic, the single acknowledgement
                // runs A and then B.
                auto& waiting = _subscribedHooks[it.key()];
                waiting = [first = std::move(waiting), then = std::move(onSubscribed)] {
                    if (first)
                        first();
                    then();
                };
                return;
            }
        return;
    }
    if (const auto token = _client->subscribe(topic.toUtf8())) {
        _pendingSubscriptions.insert(*token, topic);
        if (onSubscribed)
            _subscribedHooks.insert(*token, std::move(onSubscribed));
    }
    _subscribedTopics.insert(topic);
}

void MqttService::unsubscribe(const QString& topic) {
    if (!_client)
        return;
    // While offline there is nothing to tell the broker, but the local records are still removed,
    // so a later subscribe() sends a new request.
    if (_isConnected)
        _client->unsubscribe(topic.toUtf8());
    _subscribedTopics.remove(topic);
    _confirmedTopics.remove(topic);
}

// Registrations with a conversation are unique by type and conversation: a second one returns the
// id of the first and its callback is discarded, so removing that id ends it for both callers.
// Registrations without a conversation are always added separately.
int MqttService::_addHandler(MqttCallbackType type, MqttEventCallback callback,
                             std::optional<QString> conversWith, QObject* guard) {
    if (conversWith) {
        for (const auto& [id, handler] : _handlers)
            if (handler.type == type && handler.conversWith == conversWith)
                return id;
    }
    const int id = ++_lastHandlerId;
    _handlers.emplace(id, Handler{type, std::move(conversWith), std::move(callback),
                                  guard ? std::optional<WaitGuard>(WaitGuard::of(guard)) : std::nullopt});
    return id;
}

// Calling this twice with the same type gives two registrations with separate ids, and both get
// the publication.
int MqttService::onEvent(MqttCallbackType type, MqttEventCallback cb, QObject* guard) {
    return _addHandler(type, std::move(cb), std::nullopt, guard);
}
int MqttService::onMessageAdded(MqttEventCallback cb, QObject* guard) {
    return _addHandler(MqttCallbackType::messageAdded, std::move(cb), std::nullopt, guard);
}
int MqttService::onMessageAddedInConversation(const QString& conversWith, MqttEventCallback cb,
                                              QObject* guard) {
    return _addHandler(MqttCallbackType::messageAdded, std::move(cb), conversWith, guard);
}
int MqttService::onMessageUpdated(MqttEventCallback cb, QObject* guard) {
    return _addHandler(MqttCallbackType::messageUpdated, std::move(cb), std::nullopt, guard);
}
int MqttService::onConversationAdded(MqttEventCallback cb, QObject* guard) {
    return _addHandler(MqttCallbackType::conversationAdded, std::move(cb), std::nullopt, guard);
}
int MqttService::onConversationUpdated(MqttEventCallback cb, QObject* guard) {
    return _addHandler(MqttCallbackType::conversationUpdated, std::move(cb), std::nullopt, guard);
}
int MqttService::onConversationDeleted(MqttEventCallback cb, QObject* guard) {
    return _addHandler(MqttCallbackType::conversationDeleted, std::move(cb), std::nullopt, guard);
}
int MqttService::onArchivedConversationAdded(MqttEventCallback cb, QObject* guard) {
    return _addHandler(MqttCallbackType::archivedConversationAdded, std::move(cb), std::nullopt, guard);
}
int MqttService::onArchivedConversationDeleted(MqttEventCallback cb, QObject* guard) {
    return _addHandler(MqttCallbackType::archivedConversationDeleted, std::move(cb), std::nullopt, guard);
}
int MqttService::onGroupUpdated(MqttEventCallback cb, QObject* guard) {
    return _addHandler(MqttCallbackType::groupUpdated, std::move(cb), std::nullopt, guard);
}
int MqttService::onPresenceChanged(MqttEventCallback cb, QObject* guard) {
    return _addHandler(MqttCallbackType::presenceChanged, std::move(cb), std::nullopt, guard);
}
int MqttService::onTypingChanged(MqttEventCallback cb, QObject* guard) {
    return _addHandler(MqttCallbackType::typingChanged, std::move(cb), std::nullopt, guard);
}

// An id that is unknown or already removed is ignored.
void MqttService::removeHandler(int id) {
    _handlers.erase(id);
}

// Takes the sixth level of the topic and needs at least seven: "a/b/c/d/e/f/g" gives "f", while
// "a/b/c/d/e/f" gives nothing. A leading slash counts as an empty first level and shifts the rest
// by one.
std::optional<MqttTopicInfo> MqttService::parseTopic(const QString& topic) {
    const QStringList segments = topic.split(QLatin1Char('/'));
    if (segments.size() < 7)
        return std::nullopt;
    return MqttTopicInfo{segments.at(5)};
}

// The slashes on both sides matter: "/archived_conversations/" doesn't contain "/conversations/",
// because an underscore stands before that word, so archive events don't reach the handlers of
// normal conversations. Presence and typing are recognised by their level alone, whatever the
// topic ends with.
bool MqttService::topicMatches(MqttCallbackType type, const QString& topic) {
    const auto has = [&](const char* part) { return topic.contains(QLatin1String(part)); };
    const auto ends = [&](const char* part) { return topic.endsWith(QLatin1String(part)); };
    switch (type) {
    case MqttCallbackType::messageAdded:
        return has("/messages/") && ends("/clientadded");
    case MqttCallbackType::messageUpdated:
        return has("/messages/") && ends("/clientupdated");
    case MqttCallbackType::conversationAdded:
        return has("/conversations/") && ends("/clientadded");
    case MqttCallbackType::conversationUpdated:
        return has("/conversations/") && ends("/clientupdated");
    case MqttCallbackType::conversationDeleted:
        return has("/conversations/") && ends("/clientdeleted");
    case MqttCallbackType::archivedConversationAdded:
        return has("/archived_conversations/") && ends("/clientadded");
    case MqttCallbackType::archivedConversationDeleted:
        return has("/archived_conversations/") && ends("/clientdeleted");
    case MqttCallbackType::groupUpdated:
        return has("/groups/") && ends("/clientupdated");
    case MqttCallbackType::presenceChanged:
        return has("/presence/");
    case MqttCallbackType::typingChanged:
        return has("/typings/");
    }
    return false;
}

void MqttService::_onMessage(const QList<MqttPublication>& batch) {
    for (const MqttPublication& publication : batch) {
        // The try block is inside the loop, so a payload that can't be decoded or a callback that
        // throws costs that publication alone and the rest of the batch is still handled.
        try {
            const MqttPayload payload =
                publication.decoded ? *publication.decoded : decodeMqttPayload(publication.payload);
            const auto info = parseTopic(publication.topic);
            if (!info)
                continue;
            _routeMessage(publication.topic, payload, *info);
        } catch (...) {
            Logger::e(kTag, QStringLiteral("消息处理异常: ") + Logger::describe(std::current_exception()));
        }
    }
}

void MqttService::_routeMessage(const QString& topic, const MqttPayload& payload, const MqttTopicInfo& info) {
    // Take the matching ids first and look each up again before calling it: a callback may
    // add or remove registrations while the publication is delivered.
    QList<int> ids;
    // A handler added by a callback during delivery isn't in this list and first sees the next
    // matching publication.
    for (const auto& [id, handler] : _handlers)
        if (topicMatches(handler.type, topic))
            ids.append(id);
    for (const int id : ids) {
        const auto it = _handlers.find(id);
        if (it == _handlers.end())
            continue;
        // Registrations of destroyed owners are cleaned up here, when a matching publication turns
        // up, so they can stay in the map for a while without being called.
        if (it->second.owner && !*it->second.owner) {
            _handlers.erase(it);
            continue;
        }
        const MqttEventCallback callback = it->second.callback; // survives its own removal
        if (callback)
            callback(payload, info);
    }
}

// Confirms a message from someone else once. Messages without a sender, from "system" or from the
// user are skipped.
void MqttService::ackReceivedMessage(const QString& conversation, const QString& messageId,
                                     const std::optional<QString>& sender) {
    if (!sender || sender->isEmpty() || *sender == QLatin1String("system"))
        return;
    if (sender == storedText(StorageService::kImUserId))
        return;
    if (messageId.isEmpty() || _ackedMessageIds.contains(messageId))
        return;
    // The id is remembered after the publication was accepted, not before. If the connection was
    // down, the same message can be acknowledged when it is seen again.
    updateMessageStatus(
        [this, alive = WaitGuard::of(this), messageId](const std::optional<QString>& error) {
            if (alive && !error)
                _ackedMessageIds.insert(messageId);
        },
        conversation, messageId);
}

void MqttService::updateMessageStatus(MqttPublishCallback callback, const QString& conversation,
                                      const QString& messageId) {
    const auto userId = storedText(StorageService::kImUserId);
    if (!userId) {
        if (callback)
            callback(kNoUser);
        return;
    }
    // Both texts become levels of the topic, so a slash in either would send the status to another
    // address.
    if (!isSafeTopicSegment(conversation) || !isSafeTopicSegment(messageId)) {
        if (callback)
            callback(kBadSegment);
        return;
    }
    if (messageId.toUtf8().size() > kMaxMessageIdBytes) {
        // No real id is this long; the topic would be of no use to the back end.
        Logger::e(kTag,
                  QStringLiteral("消息状态未发送: message id of %1 bytes").arg(messageId.toUtf8().size()));
        if (callback)
            callback(kIdTooLong);
        return;
    }
    _publish(topicRoot(*userId) + QStringLiteral("/messages/") + conversation + QLatin1Char('/') + messageId +
                 QStringLiteral("/update"),
             QStringLiteral("{\"status\":200}"), std::move(callback));
}

// Sends a JSON body to the recipient's outgoing topic. The result reaches the callback before this
// returns, except that a missing user id or an unusable recipient ends the call before anything is
// built.
void MqttService::publishMessage(MqttPublishCallback callback, const QString& recipient,
                                 const std::optional<QString>& senderFullName, const QString& text,
                                 const QString& type, const std::optional<OrderedJson>& metadata) {
    const auto userId = storedText(StorageService::kImUserId);
    if (!userId) {
        if (callback)
            callback(kNoUser);
        return;
    }
    if (!isSafeTopicSegment(recipient)) {
        if (callback)
            callback(kBadSegment);
        return;
    }
    OrderedJson body = OrderedJson::object();
    body.add(QLatin1String("text"), text);
    body.add(QLatin1String("type"), type);
    if (senderFullName)
        body.add(QLatin1String("sender_fullname"), *senderFullName);
    if (metadata)
        body.add(QLatin1String("metadata"), *metadata);
    body.add(QLatin1String("channel_type"), QStringLiteral("group"));
    // Captured by reference below, which holds because _publish() calls the callback before it
    // returns. If it ever kept the callback for later, this variable would be gone by then.
    bool down = false;
    _publish(QStringLiteral("apps/") + QStringLiteral("didoduvu") + QStringLiteral("/outgoing/users/") +
                 *userId + QStringLiteral("/messages/") + recipient + QStringLiteral("/outgoing"),
             QString::fromUtf8(body.toJsonText()),
             [&down, callback = std::move(callback)](const std::optional<QString>& error) {
                 // True for a missing connection alone. Success and errors such as an oversized
                 // message leave it false, as a new connection wouldn't help them.
                 down = error == kNotConnected;
                 if (callback)
                     callback(error);
             });
    // The send still fails, but the agent is there and waiting: try the connection at once
    // instead of at the next timed attempt, so a retry a moment later can go through.
    if (down)
        reconnectNow();
}

// The table is indexed by the enum's value, so value 2 gives "MqttCallbackType.conversationAdded".
// A new type needs its name at the same position, or the names shift or the read goes past the
// end.
QString toString(MqttCallbackType type) {
    static const char* const names[] = {"messageAdded",
                                        "messageUpdated",
                                        "conversationAdded",
                                        "conversationUpdated",
                                        "conversationDeleted",
                                        "archivedConversationAdded",
                                        "archivedConversationDeleted",
                                        "groupUpdated",
                                        "presenceChanged",
                                        "typingChanged"};
    return QStringLiteral("MqttCallbackType.") + QLatin1String(names[int(type)]);
}

} // namespace korva
