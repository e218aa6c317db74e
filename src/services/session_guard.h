#pragma once

// Ends the agent's session when the server does: one forced logout back to "/login" with one
// message, however many requests fail at the same moment.

#include "core/session_guard_hook.h"
#include "utils/shared_call.h"

#include <QCoroTask>
#include <QString>

#include <exception>
#include <functional>
#include <memory>

namespace korva {

class SessionGuard final : public SessionGuardHook {
public:
    using LogoutHook = std::function<QCoro::Task<void>()>;
    using LoggedOutHook = std::function<bool()>;
    using ToastHook = std::function<void(const QString& key)>;

    // The process-wide instance, created on first use and never released.
    static std::shared_ptr<SessionGuard> instance();
    // Start-up step: makes the instance the guard the safe call reaches.
    static void install();

    // Starts the forced logout, or joins the one running; completes when it has finished.
    // Does nothing while no login token is stored. Shows "error_device_conflict" for 301 and
    // "error_token_expired" for any other code, unless notify is false or the call joins.
    QCoro::Task<void> invalidate(int code, bool notify = true) override;

    bool isLoggingOut() const { return _logout.isRunning(); }

    // True when no login token is stored, or only white space.
    static bool _storageLoggedOut();
    // The key's translated text as a toast of the loading overlay.
    static void _toast(const QString& key);

    // The hooks are fixed when the guard is built: instance() uses forceLogoutToLogin,
    // _storageLoggedOut and _toast.
    SessionGuard(LogoutHook logoutHook, LoggedOutHook loggedOutHook, ToastHook toastHook);
    ~SessionGuard() override;

    // How the forced logout disconnects the broker: the broker service's disconnect unless
    // replaced (tests record it); an empty function restores that.
    static void setBrokerDisconnect(std::function<void()> disconnect);
    static void disconnectBroker();

private:
    const LogoutHook logoutHook;
    const LoggedOutHook loggedOutHook;
    const ToastHook toastHook;
    SharedCall _logout;
};

// The end of a session that both logouts share: the broker disconnected, the stored session
// cleared, the registered services disposed, then the route stack replaced with "/login".
// Each of the first three steps fails alone and is reported to stepFailed ("mqtt", "storage",
// "dispose"); the route change throws when there is no route stack.
struct SessionTeardown {
    std::function<void()> disconnectBroker = &SessionGuard::disconnectBroker;
    std::function<void(const char* step, std::exception_ptr error)> stepFailed;
    // Right before the services are disposed, and right before the route change.
    std::function<void()> beforeDispose;
    std::function<void()> beforeLogin;
};
QCoro::Task<void> tearDownSession(SessionTeardown teardown);

// The forced logout: disconnects the broker, clears the stored session, disposes the
// registered services and replaces the route stack with "/login". Makes no server call and
// leaves notifications alone. Handles the failures of its steps itself.
QCoro::Task<void> forceLogoutToLogin();

} // namespace korva
