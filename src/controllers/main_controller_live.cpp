// The hub's side of the live connection: whether it is up, the "reconnecting" notice after a
// while down, and the catch-up after a reconnection (the broker's session is clean and its
// messages QoS 0, so what came while it was down is only on the server).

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
    if (++_liveConnections > 1)
        _catchUpAfterReconnect();
}

void MainController::_catchUpAfterReconnect() {
    // The list as a project switch fetches it, merged into the rows; the unread counts stay.
    auto& registry = DependencyRegistry::instance();
    if (registry.hasInstance<ContactsController>())
        spawn(registry.find<ContactsController>()->catchUp());
    else
        spawn(refreshArchivedConversations());
    Q_EMIT liveReconnected();
}

} // namespace korva
