#include "live/feed_subscription.h"

#include <QJsonDocument>

#include <utility>

namespace korva {

FeedSubscription::FeedSubscription(const WebSocketClient::Options& socket,
                                   std::chrono::milliseconds snapshotTimeout, QObject* parent)
    : QObject(parent)
    , _socket(socket)
    , _snapshotTimeout(snapshotTimeout) {
    _snapshotTimer.setSingleShot(true);
    QObject::connect(&_snapshotTimer, &QTimer::timeout, this, [this] { _snapshotExpired(); });
}

Generation::Ticket FeedSubscription::_begin(Hook onFail, Hook onWaiting) {
    _stopFeed();
    _onFail = std::move(onFail);
    _onWaiting = std::move(onWaiting);
    return _generation.current();
}

QCoro::Task<void> FeedSubscription::_open(QString topic, QString token) {
    const Generation::Ticket generation = _generation.current();
    _topic = std::move(topic);
    _waitForSnapshot();
    // The hooks are named locals (see utils/async.h).
    WebSocketClient::Hook onConnected = [this, generation] {
        if (!_isCurrent(generation))
            return;
        _waitForSnapshot();
        if (_isCurrent(generation) && _topic)
            _socket.subscribe(*_topic);
    };
    WebSocketClient::Hook onDone = [this, generation] { _fail(generation); };
    WebSocketClient::ErrorHook onError = [this, generation](const QString&) { _fail(generation); };
    WebSocketClient::FrameHook onFrame = [this, generation](const WebSocketClient::Frame& frame) {
        if (!_isCurrent(generation))
            return;
        try {
            _handleFrame(frame);
        } catch (...) {
            _fail(_generation.current());
        }
    };
    co_await _socket.connect(std::move(onConnected), std::move(onDone), std::move(onError),
                             std::move(onFrame), token);
}

std::optional<FeedSubscription::Frame>
FeedSubscription::_readFrame(const WebSocketClient::Frame& read) const {
    if (!read.json)
        throw FeedFrameRejected("Invalid frame");
    if (!read.json->isObject())
        return std::nullopt;
    const QJsonObject object = read.json->object();
    Frame frame{object.value(QLatin1String("action")), object.value(QLatin1String("payload"))};
    frame.aboutTopic = frame.payload.isObject() && _topic &&
                       frame.payload.toObject().value(QLatin1String("topic")) == *_topic;
    return frame;
}

std::optional<QJsonArray> FeedSubscription::_publishedItems(const QJsonObject& payload) const {
    const QJsonValue method = payload.value(QLatin1String("method"));
    if (method != QLatin1String("CREATE") && method != QLatin1String("UPDATE"))
        return std::nullopt;
    if (_waitingForSnapshot && method != QLatin1String("CREATE"))
        return std::nullopt;
    const QJsonValue message = payload.value(QLatin1String("message"));
    if (message.isArray())
        return message.toArray();
    if (message.isObject())
        return QJsonArray{message};
    throw FeedFrameRejected("Invalid snapshot");
}

void FeedSubscription::_stopFeed() {
    _generation.advance();
    _snapshotTimer.stop();
    if (const auto topic = std::exchange(_topic, std::nullopt))
        _socket.unsubscribe(*topic);
    _socket.disconnect();
    _clearItems();
    _onFail = {};
    _onWaiting = {};
}

void FeedSubscription::_waitForSnapshot() {
    _waitingForSnapshot = true;
    _clearItems();
    const Generation::Ticket generation = _generation.current();
    if (_onWaiting)
        _onWaiting();
    if (_isCurrent(generation))
        _snapshotTimer.start(_snapshotTimeout);
}

void FeedSubscription::_fail(Generation::Ticket generation) {
    if (!_isCurrent(generation))
        return;
    _snapshotTimer.stop();
    if (_onFail)
        _onFail();
}

void FeedSubscription::_snapshotArrived() {
    _waitingForSnapshot = false;
    _snapshotTimer.stop();
}

} // namespace korva
