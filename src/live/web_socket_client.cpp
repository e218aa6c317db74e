/*
 * Runs one WebSocket connection and passes its text frames, in arrival order, through _inbox to
 * the owner's message hook. connect() stores the hooks and token and awaits _connect(); an error,
 * a close or a failed send leads to _scheduleReconnect(), whose timer starts _connect() again.
 * _connect() begins with _cleanup(), which advances _generation, so handlers and coroutines
 * holding an older ticket drop out at their next check. Hooks are called synchronously and may
 * call disconnect(), so state is settled before them and checked again after them.
 */
#include "live/web_socket_client.h"

#include "config/app_config.h"
#include "utils/async.h"
#include "utils/backoff_delay.h"
#include "utils/completion.h"
#include "utils/logger.h"
#include "utils/wait_guard.h"

#include <QCoroFuture>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QUrlQuery>
#include <QWebSocket>
#include <QtConcurrent>

#include <memory>

namespace korva {

namespace {

// Covers a failed or timed-out opening as well as an error on a live connection; the error hook
// cannot tell them apart by this text.
const QString kConnectionFailed = QStringLiteral("WebSocket connection failed");
const QString kSendFailed = QStringLiteral("WebSocket send failed");
const QString kTooLarge = QStringLiteral("WebSocket message too large");
const LogTag kTag{QStringLiteral("WebSocket"), &lcLiveWebSocket};

// Runs on the client's thread or on a pool thread, so it touches nothing but its argument. Empty
// text is a parse error too and gives nullopt.
std::optional<QJsonDocument> parseJson(const QString& text) {
    QJsonParseError error{};
    QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError)
        return std::nullopt;
    return doc;
}

// The worker gets a copy of its own: nothing is shared across the threads. (A plain function,
// not a lambda inside the co_await: g++ 12 mishandles those temporaries.)
QFuture<std::optional<QJsonDocument>> parseJsonLater(const QString& text) {
    // Building from pointer and size copies the characters; a plain QString copy would share the
    // buffer by reference count.
    return QtConcurrent::run(&parseJson, QString(text.constData(), text.size()));
}

// For "ping" this builds {"action":"heartbeat","payload":{"message":{"text":"ping"}}}, the same
// shape _handleHeartbeatResponse() looks for in incoming frames.
OrderedJson heartbeatFrame(const QString& text) {
    OrderedJson message = OrderedJson::object();
    message.add(QLatin1String("text"), text);
    OrderedJson payload = OrderedJson::object();
    payload.add(QLatin1String("message"), std::move(message));
    OrderedJson frame = OrderedJson::object();
    frame.add(QLatin1String("action"), QStringLiteral("heartbeat"));
    frame.add(QLatin1String("payload"), std::move(payload));
    return frame;
}

OrderedJson topicFrame(const QString& action, const QString& topic) {
    OrderedJson payload = OrderedJson::object();
    payload.add(QLatin1String("topic"), topic);
    payload.add(QLatin1String("message"), nullptr);
    payload.add(QLatin1String("method"), nullptr);
    OrderedJson frame = OrderedJson::object();
    frame.add(QLatin1String("action"), action);
    frame.add(QLatin1String("payload"), std::move(payload));
    return frame;
}

} // namespace

WebSocketClient::WebSocketClient(QObject* parent)
    : WebSocketClient(Options{}, parent) {}

WebSocketClient::WebSocketClient(Options options, QObject* parent)
    : QObject(parent)
    , _options(std::move(options)) {
    if (_options.baseUrl.isEmpty())
        _options.baseUrl = AppConfig::wsUrl();
    // Single shot: every retry has to be armed by _scheduleReconnect(), which is how the limit on
    // attempts can end the cycle.
    _reconnectTimer.setSingleShot(true);
    QObject::connect(&_reconnectTimer, &QTimer::timeout, this, [this] { spawn(_connect()); });
    // The ping goes through send(), so it is dropped while the connection is down, and a short
    // write leads to a reconnect.
    QObject::connect(&_heartbeatTimer, &QTimer::timeout, this,
                     [this] { sendJson(heartbeatFrame(QStringLiteral("ping"))); });
}

WebSocketClient::~WebSocketClient() {
    _shouldReconnect = false;
    _cleanup();
}

// Replaces a token already in the base query and keeps the other parameters: a query
// "a=1&token=old" with the token " JWT ab+/= " becomes "a=1&token=ab%2B%2F%3D".
QUrl WebSocketClient::connectionUri(const QString& base, const QString& token) {
    static const QRegularExpression scheme(QStringLiteral("^JWT\\s+"),
                                           QRegularExpression::CaseInsensitiveOption);
    // Trim first: the pattern is anchored at the start, so a leading blank would leave the prefix
    // in place.
    QString cleaned = token.trimmed();
    cleaned.remove(scheme);
    QUrl url(base);
    QUrlQuery query(url);
    query.removeAllQueryItems(QStringLiteral("token"));
    // Kept in encoded form, so that an escaped "&" in another parameter does not turn into a
    // separator.
    QString text = query.query(QUrl::FullyEncoded);
    if (!text.isEmpty())
        text += QLatin1Char('&');
    // Percent-encode every reserved character: "+", "/" and "=" are common in tokens.
    text += QStringLiteral("token=") + QString::fromLatin1(QUrl::toPercentEncoding(cleaned));
    // The text is already encoded; tolerant mode keeps valid %XX sequences instead of encoding
    // their percent signs again.
    url.setQuery(text, QUrl::TolerantMode);
    return url;
}

// Calling this on a live client starts over: _cleanup() drops the old connection without calling
// onDone, and both failure counters begin at zero.
QCoro::Task<void> WebSocketClient::connect(Hook onConnected, Hook onDone, ErrorHook onError,
                                           FrameHook onMessage, const QString& token) {
    _token = token;
    _onConnected = std::move(onConnected);
    _onDone = std::move(onDone);
    _onError = std::move(onError);
    _onMessage = std::move(onMessage);
    _shouldReconnect = true;
    _reconnectAttempts = 0;
    _oversizedInARow = 0;
    co_await _connect();
}

void WebSocketClient::_cleanup() {
    // Advance before touching the socket: closing it may emit signals at once, and whoever they
    // wake must find its ticket stale.
    _generation.advance();
    _heartbeatTimer.stop();
    _reconnectTimer.stop();
    if (QWebSocket* channel = _channel) {
        // Cuts the handlers bound to this, not those an opening bound to its Completion, so
        // closing may still wake a waiting _connect().
        QObject::disconnect(channel, nullptr, this, nullptr);
        if (channel->state() == QAbstractSocket::ConnectedState) {
            // Let what was just sent (an unsubscribe) leave before the close.
            channel->flush();
            channel->close();
        } else {
            channel->abort();
        }
        // Deferred, because this can run inside one of the socket's own signals, when a hook calls
        // disconnect().
        channel->deleteLater();
    }
    _channel = nullptr;
    _isConnected = false;
    _inbox.clear();
    // A stale drain returns without clearing this flag. Left set, it would make _receive() queue
    // the next connection's frames with nobody to handle them.
    _draining = false;
}

QCoro::Task<void> WebSocketClient::_connect() {
    _cleanup();
    _endedOversized = false;
    // Taken after _cleanup(), which advances the generation; an earlier ticket would be stale at
    // once.
    const Generation::Ticket generation = _generation.current();
    if (!_shouldReconnect || !_token)
        co_return;

    auto* channel = new QWebSocket(QString(), QWebSocketProtocol::VersionLatest, this);
    // A message may come in one frame or several, so the same limit is set on both.
    channel->setMaxAllowedIncomingMessageSize(quint64(_options.maxIncomingMessageBytes));
    channel->setMaxAllowedIncomingFrameSize(quint64(_options.maxIncomingMessageBytes));
    if (_options.sslConfiguration)
        channel->setSslConfiguration(*_options.sslConfiguration);
    _channel = channel;

    // Ready, or failed: a failed opening reports its end before its error, so either settles it.
    auto settled = std::make_shared<Completion>();
    auto ready = std::make_shared<bool>(false);
    QObject::connect(channel, &QWebSocket::connected, settled.get(), [settled, ready] {
        *ready = true;
        settled->finish();
    });
    QObject::connect(channel, &QWebSocket::disconnected, settled.get(), [settled] { settled->finish(); });
    QObject::connect(channel, QOverload<QAbstractSocket::SocketError>::of(&QWebSocket::error), settled.get(),
                     [settled](QAbstractSocket::SocketError) { settled->finish(); });

    // Both the client and the socket may be deleted during the wait. Test alive before reading a
    // member, and guard before using the socket.
    const WaitGuard alive = WaitGuard::of(this);
    const QPointer<QWebSocket> guard(channel);
    // Opened once the handlers are in place, so that an early outcome is not missed.
    channel->open(connectionUri(_options.baseUrl, *_token));
    co_await settled->wait(_options.timing.openTimeout);
    if (!alive)
        co_return;
    // The three lambdas hold references to settled; cutting them lets it go.
    if (guard)
        QObject::disconnect(guard, nullptr, settled.get(), nullptr);

    if (!_isCurrent(generation)) {
        // An opening overtaken by disconnect() or a newer opening: close it, tell nobody.
        if (guard && guard != _channel) {
            guard->abort();
            guard->deleteLater();
        }
        co_return;
    }
    if (!*ready || !guard) {
        // Failed, or stalled past the limit: either way a failed attempt.
        if (guard) {
            QObject::disconnect(guard, nullptr, this, nullptr);
            guard->abort();
            guard->deleteLater();
        }
        // Settled before the hook runs. If the hook calls disconnect(), _scheduleReconnect() sees
        // _shouldReconnect cleared and arms nothing.
        _channel = nullptr;
        _isConnected = false;
        if (_onError)
            _onError(kConnectionFailed);
        _scheduleReconnect();
        co_return;
    }

    _isConnected = true;
    // _oversizedInARow is left alone here: a connection that ends on an oversized message also
    // opens normally, and a reset would keep the wait from growing.
    _reconnectAttempts = 0;

    // Listen until the first error or end; later events of this channel are ignored.
    auto ended = std::make_shared<bool>(false);
    QObject::connect(channel, &QWebSocket::textMessageReceived, this,
                     [this, generation, ended](const QString& frame) {
                         // The ticket stays current until the next _cleanup(), so ended is what
                         // stops frames arriving between the end and the retry.
                         if (*ended || !_isCurrent(generation))
                             return;
                         _receive(generation, frame);
                     });
    QObject::connect(channel, QOverload<QAbstractSocket::SocketError>::of(&QWebSocket::error), this,
                     [this, generation, ended](QAbstractSocket::SocketError) {
                         // An error is often followed by disconnected. The first to arrive sets
                         // ended, so one end gives one hook call and one retry.
                         if (*ended || !_isCurrent(generation))
                             return;
                         *ended = true;
                         _isConnected = false;
                         if (_onError)
                             _onError(kConnectionFailed);
                         _scheduleReconnect();
                     });
    QObject::connect(channel, &QWebSocket::disconnected, this, [this, generation, ended, channel] {
        if (*ended || !_isCurrent(generation))
            return;
        *ended = true;
        _isConnected = false;
        // Exceeding the size limits set above closes the socket with this code; such an end goes
        // to the error hook, not to onDone.
        if (channel->closeCode() == QWebSocketProtocol::CloseCodeTooMuchData) {
            _endOversized();
            return;
        }
        if (_onDone)
            _onDone();
        _scheduleReconnect();
    });

    if (_onConnected)
        _onConnected();
    // onConnected may have disconnected, or sent something that failed; then no heartbeat must
    // start.
    if (_isCurrent(generation) && _isConnected)
        _startHeartbeat();
}

// Arms one retry at a time: a second report of the same failure finds the timer active and costs
// no further attempt.
void WebSocketClient::_scheduleReconnect() {
    if (!_shouldReconnect || _reconnectTimer.isActive())
        return;
    _heartbeatTimer.stop();
    const Timing& timing = _options.timing;
    if (_endedOversized) {
        // A server that keeps sending oversized messages must neither use up the attempts (the
        // feed would stay down) nor be fetched from every few seconds: wait longer each time.
        _lastReconnectDelay =
            backoffDelay(timing.reconnectDelay, timing.maxReconnectDelay, timing.reconnectJitter,
                         _oversizedInARow, QRandomGenerator::global()->generateDouble());
        _reconnectTimer.start(_lastReconnectDelay);
        return;
    }
    // With the default of 10, ten retries are armed without a successful opening between them; the
    // next failure arms none, and the client stays down until connect() is called.
    if (_reconnectAttempts < timing.maxReconnectAttempts) {
        ++_reconnectAttempts;
        _lastReconnectDelay = timing.reconnectDelay;
        _reconnectTimer.start(_lastReconnectDelay);
    }
}

void WebSocketClient::_startHeartbeat() {
    _heartbeatTimer.stop();
    _heartbeatTimer.start(_options.timing.heartbeat);
}

// Frames are handled in the order they came; a large one is parsed on a worker thread while
// the ones behind it wait.
void WebSocketClient::_receive(Generation::Ticket generation, const QString& text) {
    _inbox.push_back(text);
    if (!_draining)
        spawn(_drainInbox(generation));
}

QCoro::Task<void> WebSocketClient::_drainInbox(Generation::Ticket generation) {
    _draining = true;
    // Covers the client's life and the generation together, so it can be tested after a suspension
    // or a hook without reading members first.
    const WaitGuard current = WaitGuard::of(this).round(_generation, generation);
    while (!_inbox.empty()) {
        Frame frame{_inbox.front(), std::nullopt};
        _inbox.pop_front();
        // Counts UTF-16 units, not bytes: 262144 of them are still parsed here, one more goes to
        // the worker.
        if (frame.text.size() > kOffThreadParseChars) {
            QFuture<std::optional<QJsonDocument>> parsing = parseJsonLater(frame.text);
            frame.json = co_await parsing;
            if (!current)
                co_return; // the connection it came on is gone; so are the frames behind it
        } else {
            frame.json = parseJson(frame.text);
        }
        if (!_isCurrent(generation))
            co_return;
        // A frame within the limit breaks the run, even if it is not JSON, so the next oversized
        // end counts as the first again.
        _oversizedInARow = 0;
        _handleHeartbeatResponse(frame);
        // Answering a ping can fail, and the error hook may then have called disconnect().
        if (_isCurrent(generation) && _onMessage)
            _onMessage(frame);
        // Tested before the loop reads _inbox, as the hook may have deleted the client. _draining
        // stays untouched: a newer drain may own it by now.
        if (!current)
            co_return;
    }
    _draining = false;
}

void WebSocketClient::_endOversized() {
    // The address holds the token: it stays out of the log.
    Logger::e(kTag,
              QStringLiteral("连接已关闭: message over %1 bytes").arg(_options.maxIncomingMessageBytes));
    // The flag and the count must be set before _scheduleReconnect(), which chooses the growing
    // delay by them.
    _endedOversized = true;
    ++_oversizedInARow;
    if (_onError)
        _onError(kTooLarge);
    _scheduleReconnect();
}

// Frames lacking a part, or with one of another type, are passed over. Replying to "pong" as well
// could leave the two ends answering each other forever.
void WebSocketClient::_handleHeartbeatResponse(const Frame& frame) {
    if (!frame.json || !frame.json->isObject())
        return;
    const QJsonObject object = frame.json->object();
    if (object.value(QLatin1String("action")) != QLatin1String("heartbeat"))
        return;
    const QJsonValue payload = object.value(QLatin1String("payload"));
    if (!payload.isObject())
        return;
    const QJsonValue message = payload.toObject().value(QLatin1String("message"));
    if (!message.isObject() || message.toObject().value(QLatin1String("text")) != QLatin1String("ping"))
        return;
    sendJson(heartbeatFrame(QStringLiteral("pong")));
}

// Text sent while the connection is down is dropped without an error; nothing is queued for the
// next connection.
void WebSocketClient::send(const QString& text) {
    if (!_isConnected || !_channel)
        return;
    // sendTextMessage() returns bytes, so the comparison needs the UTF-8 size: "é" is one
    // character but two bytes.
    const qint64 expected = text.toUtf8().size();
    if (_channel->sendTextMessage(text) < expected) {
        // Marked down before the hook, so a send() from inside it returns at once instead of
        // failing again.
        _isConnected = false;
        if (_onError)
            _onError(kSendFailed);
        _scheduleReconnect();
    }
}

void WebSocketClient::sendJson(const OrderedJson& object) {
    send(QString::fromUtf8(object.toJsonText()));
}

// Topics are not remembered. After a reconnect the owner has to subscribe again, for example in
// onConnected, which runs after each successful opening.
void WebSocketClient::subscribe(const QString& topic) {
    sendJson(topicFrame(QStringLiteral("subscribe"), topic));
}

void WebSocketClient::unsubscribe(const QString& topic) {
    sendJson(topicFrame(QStringLiteral("unsubscribe"), topic));
}

// Also forgets the token and the hooks, which frees what they captured. onDone is not called for
// an end the owner asked for.
void WebSocketClient::disconnect() {
    _shouldReconnect = false;
    _cleanup();
    _token.reset();
    _onMessage = {};
    _onError = {};
    _onConnected = {};
    _onDone = {};
}

} // namespace korva
