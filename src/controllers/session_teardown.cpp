/*
 * Ends a session in a fixed order: notifications, broker, stored data, registered services, then
 * the login route. tearDownSession does the work for both logouts, and forceLogoutToLogin runs it
 * with the default callbacks and logs what escapes it. installSessionTeardown hands the forced
 * variant to SessionGuard.
 */
#include "controllers/session_teardown.h"

#include "framework/app_dependencies.h"
#include "framework/route_names.h"
#include "framework/router.h"
#include "live/notification_service.h"
#include "storage/storage_service.h"
#include "utils/logger.h"

#include <stdexcept>

namespace korva {

namespace {
const LogTag kTeardownTag{QStringLiteral("SessionGuard"), &lcControllersSession};

void replaceStackWithLogin() {
    Router* router = Router::instance();
    if (!router)
        throw std::runtime_error("no route stack to navigate");
    router->replaceAll(RouteNames::kLogin);
}
} // namespace

QCoro::Task<void> tearDownSession(SessionTeardown teardown) {
    // Each of the first three steps fails alone: whatever breaks, the agent ends on "/login".
    const auto failed = [&teardown](const char* step) {
        // std::current_exception gives the caught error only inside a handler, so failed must be
        // called from a catch block.
        if (teardown.stepFailed)
            teardown.stepFailed(step, std::current_exception());
    };
    // Nothing of the session stays on screen, nor comes while it ends.
    NotificationService::instance().endSession();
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
        if (teardown.beforeDispose)
            teardown.beforeDispose();
        AppDependencies::dispose();
    } catch (...) {
        failed("dispose");
    }
    // Runs outside the try blocks: an exception here would skip the route change, so the callback
    // must catch its own.
    if (teardown.beforeLogin)
        teardown.beforeLogin();
    replaceStackWithLogin();
}

QCoro::Task<void> forceLogoutToLogin() {
    try {
        const SessionTeardown teardown; // a named local (see utils/async.h)
        co_await tearDownSession(teardown);
    } catch (...) {
        Logger::e(kTeardownTag,
                  QStringLiteral("Force logout failed: ") + Logger::describe(std::current_exception()));
        // A second attempt at the route, since the exception may have come before it was tried.
        try {
            replaceStackWithLogin();
        } catch (...) {
            Logger::e(kTeardownTag,
                      QStringLiteral("Force logout failed: ") + Logger::describe(std::current_exception()));
        }
    }
}

void installSessionTeardown() {
    SessionGuard::setTeardown(forceLogoutToLogin);
}

} // namespace korva
