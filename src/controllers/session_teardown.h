#pragma once

// The end of a session, shared by the agent's logout (ProfileController) and the forced
// logout the session guard runs; the composition root installs the latter into the guard.

#include "live/session_guard.h"

#include <QCoroTask>

#include <exception>
#include <functional>

namespace korva {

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

// Start-up step: makes forceLogoutToLogin the session guard's teardown.
void installSessionTeardown();

} // namespace korva
