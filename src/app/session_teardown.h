#pragma once

#include <QCoroTask>

namespace korva {

// The forced logout: disconnects the broker, clears the stored session, disposes the
// registered services and replaces the route stack with "/login". Makes no server call and
// leaves notifications alone. Handles the failures of its steps itself.
QCoro::Task<void> forceLogoutToLogin();

// Start-up step: makes forceLogoutToLogin the session guard's teardown.
void installSessionTeardown();

} // namespace korva
