#pragma once

#include "services/web_socket_client.h"

#include <QCoroTask>
#include <QObject>
#include <QTimer>

#include <chrono>
#include <functional>
#include <optional>

namespace korva {

// What the two request-feed subscriptions share: one socket of their own, one topic, the wait
// for the server's snapshot, and a generation that silences everything an earlier start set up.
class FeedSubscription : public QObject {
    Q_OBJECT
public:
    using Hook = std::function<void()>;

    bool isWaitingForSnapshot() const { return _waitingForSnapshot; }

protected:
    FeedSubscription(const WebSocketClient::Options& socket, std::chrono::milliseconds snapshotTimeout,
                     QObject* parent);

    bool _isCurrent(int generation) const { return generation == _generation; }
    // Stops what runs, takes the hooks of a new start and returns its generation.
    int _begin(Hook onFail, Hook onWaiting);
    // Opens the socket and subscribes to the topic on every connection, waiting for a snapshot.
    QCoro::Task<void> _open(QString topic, QString token);
    // Stops and silences everything; the subclass clears its own hooks after it.
    void _stopFeed();
    void _waitForSnapshot();
    void _fail(int generation);
    // A publication completed the list: no longer waiting.
    void _snapshotArrived();

    // The subclass's list of items, emptied whenever a new snapshot is awaited.
    virtual void _clearItems() = 0;
    virtual void _handleFrame(const WebSocketClient::Frame& frame) = 0;
    // No snapshot in time: a failure, unless the subclass says otherwise.
    virtual void _snapshotExpired() { _fail(_generation); }

    WebSocketClient _socket;
    std::optional<QString> _topic;
    int _generation = 0;
    bool _waitingForSnapshot = true;
    Hook _onFail;

private:
    QTimer _snapshotTimer;
    std::chrono::milliseconds _snapshotTimeout;
    Hook _onWaiting;
};

} // namespace korva
