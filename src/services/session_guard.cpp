/*
 * Ends the session after a server refusal with a single forced logout. invalidate() checks the
 * stored token, shows at most one toast per logout and joins the shared run of the logout hook.
 * For the process-wide guard that hook is forceLogoutToLogin(), which hands the ordered steps to
 * tearDownSession() and keeps their errors from its caller. The guard is reached through
 * SessionGuardHook once install() has run.
 */
#include "services/session_guard.h"

#include "app/app_dependencies.h"
#include "app/app_router.h"
#include "app/router.h"
#include "core/loading_overlay_host.h"
#include "l10n/app_translations.h"
#include "services/mqtt_service.h"
#include "services/storage_service.h"
#include "utils/async.h"
#include "utils/logger.h"

#include <exception>
#include <stdexcept>
#include <utility>

namespace korva {

namespace {
const QString kTag = QStringLiteral("SessionGuard");

// The static is built on the first call, so it exists no matter how early setBrokerDisconnect()
// runs; the setter and disconnectBroker() share it through the reference.
std::function<void()>& brokerDisconnectHook() {
    static std::function<void()> hook;
    return hook;
}

void replaceStackWithLogin() {
    Router* router = Router::instance();
    // Throwing tells forceLogoutToLogin() that the route did not change, so it can log that and
    // try once more.
    if (!router)
        throw std::runtime_error("no route stack to navigate");
    router->replaceAll(AppRouter::kLogin);
}
} // namespace

std::shared_ptr<SessionGuard> SessionGuard::instance() {
    static const std::shared_ptr<SessionGuard> guard = std::make_shared<SessionGuard>(
        forceLogoutToLogin, &SessionGuard::_storageLoggedOut, &SessionGuard::_toast);
    return guard;
}

void SessionGuard::install() {
    SessionGuardHook::setInstance(instance());
}

SessionGuard::SessionGuard(LogoutHook logoutHook, LoggedOutHook loggedOutHook, ToastHook toastHook)
    : logoutHook(std::move(logoutHook))
    , loggedOutHook(std::move(loggedOutHook))
    , toastHook(std::move(toastHook)) {}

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
    if (loggedOutHook())
        co_return;
    // A caller that joins the running logout shows nothing; once the token is gone, later
    // callers return at once.
    if (notify && !_logout.isRunning())
        toastHook(code == 301 ? QStringLiteral("error_device_conflict")
                              : QStringLiteral("error_token_expired"));
    // The toast is decided before this line because joining starts the logout. With two 301
    // failures, the first finds nothing running and shows "error_device_conflict"; the second
    // joins silently.
    co_await _logout.join(logoutHook);
}

void SessionGuard::setBrokerDisconnect(std::function<void()> disconnect) {
    brokerDisconnectHook() = std::move(disconnect);
}

void SessionGuard::disconnectBroker() {
    // Calls a copy, so a hook that replaces itself while running does not destroy the function
    // being executed.
    if (const auto disconnect = brokerDisconnectHook())
        disconnect();
    else
        MqttService::instance().disconnect();
}

// Taken by value: the coroutine owns the hooks across the wait for storage.
QCoro::Task<void> tearDownSession(SessionTeardown teardown) {
    // Each of the first three steps fails alone: whatever breaks, the agent ends on "/login".
    const auto failed = [&teardown](const char* step) {
        if (teardown.stepFailed)
            teardown.stepFailed(step, std::current_exception());
    };
    try {
        teardown.disconnectBroker();
    } catch (...) {
        failed("mqtt");
    }
    try {
        co_await StorageService::clearAll();
    } catch (...) {
        failed("storage");
    }
    try {
        // beforeDispose shares this try, so when it throws, dispose() is skipped and the failure
        // is reported as "dispose".
        if (teardown.beforeDispose)
            teardown.beforeDispose();
        AppDependencies::dispose();
    } catch (...) {
        failed("dispose");
    }
    // Outside the try blocks: an exception from here or from the route change reaches the caller.
    if (teardown.beforeLogin)
        teardown.beforeLogin();
    replaceStackWithLogin();
}

QCoro::Task<void> forceLogoutToLogin() {
    try {
        const SessionTeardown teardown; // a named local (see utils/async.h)
        co_await tearDownSession(teardown);
    } catch (...) {
        Logger::e(kTag, QStringLiteral("Force logout failed: ") + Logger::describe(std::current_exception()));
        // Swallowing a second failure lets the logout complete normally for everyone who joined
        // it.
        try {
            replaceStackWithLogin();
        } catch (...) {
            Logger::e(kTag,
                      QStringLiteral("Force logout failed: ") + Logger::describe(std::current_exception()));
        }
    }
}

} // namespace korva
