/*
 * Runs one topic over one socket, from start to stop. _begin comes first and silences the earlier
 * run; _open then connects with hooks that carry the generation number and do nothing once it is
 * stale. Every connection empties the items and restarts the snapshot timer, which
 * _snapshotArrived stops.
 */
#include "services/feed_subscription.h"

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

int FeedSubscription::_begin(Hook onFail, Hook onWaiting) {
    _stopFeed();
    // Stored only after _stopFeed, which would clear them.
    _onFail = std::move(onFail);
    _onWaiting = std::move(onWaiting);
    return _generation;
}

QCoro::Task<void> FeedSubscription::_open(QString topic, QString token) {
    const int generation = _generation;
    _topic = std::move(topic);
    // Waiting starts before the connection, so the time limit also covers a server that never
    // answers.
    _waitForSnapshot();
    // The hooks are named locals (see utils/async.h).
    WebSocketClient::Hook onConnected = [this, generation] {
        if (!_isCurrent(generation))
            return;
        _waitForSnapshot();
        // _onWaiting may have stopped or restarted the feed, so the generation is checked again.
        if (_isCurrent(generation) && _topic)
            _socket.subscribe(*_topic);
    };
    WebSocketClient::Hook onDone = [this, generation] { _fail(generation); };
    WebSocketClient::ErrorHook onError = [this, generation](const QString&) { _fail(generation); };
    WebSocketClient::FrameHook onFrame = [this, generation](const QString& frame) {
        if (_isCurrent(generation))
            _handleFrame(frame);
    };
    co_await _socket.connect(std::move(onConnected), std::move(onDone), std::move(onError),
                             std::move(onFrame), token);
}

void FeedSubscription::_stopFeed() {
    // Comes first, so that hooks fired by the calls below already find themselves stale.
    ++_generation;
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
    const int generation = _generation;
    if (_onWaiting)
        _onWaiting();
    // Without this check, a stop made inside _onWaiting would be followed by a running timer.
    if (_isCurrent(generation))
        _snapshotTimer.start(_snapshotTimeout);
}

void FeedSubscription::_fail(int generation) {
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
