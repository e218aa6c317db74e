#include "live/session_guard.h"

#include "core/loading_overlay_host.h"
#include "l10n/app_translations.h"
#include "live/mqtt_service.h"
#include "storage/storage_service.h"
#include "utils/async.h"
#include "utils/logger.h"

#include <exception>
#include <stdexcept>
#include <utility>

namespace korva {

namespace {
std::function<void()>& brokerDisconnectHook() {
    static std::function<void()> hook;
    return hook;
}

SessionGuard::LogoutHook& teardownHook() {
    static SessionGuard::LogoutHook hook;
    return hook;
}

QCoro::Task<void> runTeardown() {
    // Copied: a teardown replaced while it runs stays alive until it has finished.
    const auto teardown = teardownHook();
    if (!teardown)
        throw std::logic_error("no session teardown set");
    co_await teardown();
}
} // namespace

std::shared_ptr<SessionGuard> SessionGuard::instance() {
    static const std::shared_ptr<SessionGuard> guard =
        std::make_shared<SessionGuard>(&runTeardown, &SessionGuard::_storageLoggedOut, &SessionGuard::_toast);
    return guard;
}

void SessionGuard::install() {
    SessionGuardHook::setInstance(instance());
}

SessionGuard::SessionGuard(LogoutHook logoutHook, LoggedOutHook loggedOutHook, ToastHook toastHook)
    : _logoutHook(std::move(logoutHook))
    , _loggedOutHook(std::move(loggedOutHook))
    , _toastHook(std::move(toastHook)) {}

SessionGuard::~SessionGuard() = default;

bool SessionGuard::_storageLoggedOut() {
    try {
        return !StorageService::hasLoginToken();
    } catch (const std::exception&) {
        // A value that is not a text is no usable session, but it is not "signed out" either:
        // the logout clears it.
        return false;
    }
}

void SessionGuard::_toast(const QString& key) {
    LoadingOverlayHost::instance().showToast(AppTranslations::tr(key));
}

QCoro::Task<void> SessionGuard::invalidate(int code, bool notify) {
    if (_loggedOutHook())
        co_return;
    // A caller that joins the running logout shows nothing; once the token is gone, later
    // callers return at once.
    if (notify && !_logout.isRunning())
        _toastHook(code == 301 ? QStringLiteral("error_device_conflict")
                               : QStringLiteral("error_token_expired"));
    co_await _logout.join(_logoutHook);
}

void SessionGuard::setBrokerDisconnect(std::function<void()> disconnect) {
    brokerDisconnectHook() = std::move(disconnect);
}

void SessionGuard::setTeardown(LogoutHook teardown) {
    teardownHook() = std::move(teardown);
}

void SessionGuard::disconnectBroker() {
    if (const auto disconnect = brokerDisconnectHook())
        disconnect();
    else
        MqttService::instance().disconnect();
}

} // namespace korva
