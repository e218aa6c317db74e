/*
 * Ends a session on this machine and brings the user to the login route. installSessionTeardown()
 * hands forceLogoutToLogin() to the session guard, which starts it when a session has to end.
 * Clean-up comes first and navigation last; a failed clean-up step is swallowed without a log
 * line, while a failed navigation is logged and tried once more.
 */
#include "app/session_teardown.h"

#include "app/app_router.h"
#include "app/framework/app_dependencies.h"
#include "app/framework/router.h"
#include "services/session_guard.h"
#include "services/storage/storage_service.h"
#include "utils/logger.h"

#include <stdexcept>

namespace korva {

namespace {
const QString kTag = QStringLiteral("SessionGuard");

void replaceStackWithLogin() {
    Router* router = Router::instance();
    // Throws instead of returning, so that a missing router reaches the caller's log.
    if (!router)
        throw std::runtime_error("no route stack to navigate");
    router->replaceAll(AppRouter::kLogin);
}
} // namespace

QCoro::Task<void> forceLogoutToLogin() {
    try {
        // Each of the first three steps fails alone: whatever breaks, the agent ends on "/login".
        try {
            SessionGuard::disconnectBroker();
        } catch (...) {
        }
        try {
            co_await StorageService::clearAll();
        } catch (...) {
        }
        try {
            AppDependencies::dispose();
        } catch (...) {
        }
        replaceStackWithLogin();
    } catch (...) {
        Logger::e(kTag, QStringLiteral("Force logout failed: ") + Logger::describe(std::current_exception()));
        // The retry has its own try block, since an exception thrown inside a handler would
        // otherwise leave the coroutine. With no router both attempts throw, and the message is
        // logged twice.
        try {
            replaceStackWithLogin();
        } catch (...) {
            Logger::e(kTag,
                      QStringLiteral("Force logout failed: ") + Logger::describe(std::current_exception()));
        }
    }
}

void installSessionTeardown() {
    SessionGuard::setTeardown(forceLogoutToLogin);
}

} // namespace korva
