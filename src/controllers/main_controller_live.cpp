// The hub's side of the live connection: whether it is up, the "reconnecting" notice after a
// while down, and the catch-up at every connection (the broker's session is clean and its
// messages QoS 0, so what came before the subscription took is only on the server: while it
// was down, and at a start, between the first fetches and the first connection).

#include "controllers/contacts_controller.h"
#include "controllers/main_controller.h"
#include "utils/async.h"
#include "utils/logger.h"

#include <QDateTime>

namespace korva {

namespace {
std::chrono::milliseconds& noticeDelay() {
    static std::chrono::milliseconds delay{10000};
    return delay;
}
} // namespace

std::chrono::milliseconds MainController::reconnectingNoticeDelay() {
    return noticeDelay();
}

void MainController::setReconnectingNoticeDelayForTesting(std::chrono::milliseconds delay) {
    noticeDelay() = delay;
}

void MainController::_setReconnecting(bool on) {
    if (_reconnecting == on)
        return;
    _reconnecting = on;
    Q_EMIT reconnectingChanged();
}

void MainController::_onLiveDown() {
    ++_connectionSerial; // a subscription of the connection that went confirms nothing
    if (_liveConnected)
        _lastLiveLossAt = QDateTime::currentMSecsSinceEpoch();
    _liveConnected = false;
    if (_reconnectingNotice.isActive() || _reconnecting)
        return;
    _reconnectingNotice.setSingleShot(true);
    QObject::disconnect(&_reconnectingNotice, nullptr, this, nullptr);
    QObject::connect(&_reconnectingNotice, &QTimer::timeout, this, [this] {
        if (!_liveConnected && !_hubClosed)
            _setReconnecting(true);
    });
    _reconnectingNotice.start(reconnectingNoticeDelay());
}

void MainController::_onLiveUp() {
    _reconnectingNotice.stop();
    _liveConnected = true;
    _setReconnecting(false);
}

void MainController::_catchUpAfterConnect() {
    const bool first = !_firstSubscriptionTaken;
    _firstSubscriptionTaken = true;
    _firstConnectRunning = false;
    // The list as a project switch fetches it, merged into the rows; the unread counts stay.
    auto& registry = DependencyRegistry::instance();
    if (registry.hasInstance<ContactsController>()) {
        const auto list = registry.find<ContactsController>();
        QObject::disconnect(_listStartConnection);
        if (list->isStarted()) {
            spawn(list->catchUp());
        } else if (list->listAsks() == 0 && list->takesPulseDuringFirstFetch()) {
            // Its first fetch asks the server after the subscription took, and takes what comes
            // meanwhile: its answer misses nothing, so a second fetch of a possibly very long
            // list would only cost its time and memory.
        } else {
            // Its first fetch was asked for before the subscription took (its answer may predate
            // it) and the list takes no pulse until it is in: the catch-up follows it.
            const std::weak_ptr<ContactsController> weak = list;
            _listStartConnection = QObject::connect(
                list.get(), &ContactsController::startedChanged, this,
                [this, weak] {
                    QObject::disconnect(_listStartConnection);
                    const auto started = weak.lock();
                    if (started && started->isStarted() && !_hubClosed && _liveConnected)
                        spawn(started->catchUp());
                },
                Qt::QueuedConnection);
        }
    } else if (_lastLiveLossAt > 0) {
        // A reconnection (the first connection's archive is the ready hook's).
        spawn(refreshArchivedConversations());
    }
    Q_EMIT liveConnected();
    if (first)
        Q_EMIT firstSubscriptionSettled();
}

} // namespace korva
