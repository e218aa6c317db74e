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

    // The hooks are fixed when the guard is built: instance() uses the teardown set with
    // setTeardown(),
    // _storageLoggedOut and _toast.
    SessionGuard(LogoutHook logoutHook, LoggedOutHook loggedOutHook, ToastHook toastHook);
    ~SessionGuard() override;

    // How the forced logout disconnects the broker: the broker service's disconnect unless
    // replaced (tests record it); an empty function restores that.
    static void setBrokerDisconnect(std::function<void()> disconnect);
    static void disconnectBroker();

    // What the instance's forced logout runs: the session teardown the composition root
    // installs. Without one a forced logout fails (and the token stays).
    static void setTeardown(LogoutHook teardown);

private:
    const LogoutHook _logoutHook;
    const LoggedOutHook _loggedOutHook;
    const ToastHook _toastHook;
    SharedCall _logout;
};

} // namespace korva
