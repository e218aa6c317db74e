#pragma once

#include "live/web_socket_client.h"
#include "utils/generation.h"

#include <QCoroTask>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QObject>
#include <QTimer>

#include <chrono>
#include <functional>
#include <optional>
#include <stdexcept>

namespace korva {

// What the two request-feed subscriptions share: one socket of their own, one topic, the wait
// for the server's snapshot, and a generation that silences everything an earlier start set up.
// Ends the handling of one frame as a failure of the feed; nobody is shown its text.
struct FeedFrameRejected : std::runtime_error {
    using std::runtime_error::runtime_error;
};

class FeedSubscription : public QObject {
    Q_OBJECT
public:
    struct Options {
        WebSocketClient::Options socket;
        std::chrono::milliseconds snapshotTimeout{20000};
    };
    using Hook = std::function<void()>;

    bool isWaitingForSnapshot() const { return _waitingForSnapshot; }

protected:
    FeedSubscription(const WebSocketClient::Options& socket, std::chrono::milliseconds snapshotTimeout,
                     QObject* parent);

    bool _isCurrent(Generation::Ticket generation) const { return _generation.isCurrent(generation); }
    // Stops what runs, takes the hooks of a new start and returns its generation.
    Generation::Ticket _begin(Hook onFail, Hook onWaiting);
    // Opens the socket and subscribes to the topic on every connection, waiting for a snapshot.
    QCoro::Task<void> _open(QString topic, QString token);
    // Stops and silences everything; the subclass clears its own hooks after it.
    void _stopFeed();
    void _waitForSnapshot();
    void _fail(Generation::Ticket generation);
    // A publication completed the list: no longer waiting.
    void _snapshotArrived();

    // A frame as read: none when it is JSON but no object; text that is not JSON is rejected.
    struct Frame {
        QJsonValue action;
        QJsonValue payload;
        bool aboutTopic = false; // the payload is an object naming this subscription's topic
    };
    std::optional<Frame> _readFrame(const WebSocketClient::Frame& read) const;
    // What a publication creates or changes: none for another method, or for a change while
    // the snapshot is awaited; rejected when its message is neither an object nor a list.
    std::optional<QJsonArray> _publishedItems(const QJsonObject& payload) const;

    // The subclass's list of items, emptied whenever a new snapshot is awaited.
    virtual void _clearItems() = 0;
    // A frame of the current start; whatever it throws fails the feed.
    virtual void _handleFrame(const WebSocketClient::Frame& frame) = 0;
    // No snapshot in time: a failure, unless the subclass says otherwise.
    virtual void _snapshotExpired() { _fail(_generation.current()); }

    WebSocketClient _socket;
    std::optional<QString> _topic;
    Generation _generation;
    bool _waitingForSnapshot = true;
    Hook _onFail;

private:
    QTimer _snapshotTimer;
    std::chrono::milliseconds _snapshotTimeout;
    Hook _onWaiting;
};

// A feed that hands its owner the whole list of rows after every accepted publication.
template <class Row> class SnapshotFeed : public FeedSubscription {
public:
    using SnapshotHook = std::function<void(const QList<Row>& rows)>;

    void stop() {
        _stopFeed();
        _onSnapshot = {};
    }

protected:
    SnapshotFeed(const Options& options, QObject* parent)
        : FeedSubscription(options.socket, options.snapshotTimeout, parent) {}

    // Stops what runs and takes the hooks of a new start; false, after onFail, when the start's
    // arguments cannot open a feed.
    bool _beginStart(Hook onFail, Hook onWaiting, SnapshotHook onSnapshot, bool valid) {
        _begin(std::move(onFail), std::move(onWaiting));
        _onSnapshot = std::move(onSnapshot);
        if (!valid && _onFail)
            _onFail();
        return valid;
    }

    SnapshotHook _onSnapshot;
};

} // namespace korva
