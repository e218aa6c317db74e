#pragma once

#include "app/bootstrap.h"
#include "app/host_session.h"

#include <QString>

#include <functional>

namespace korva {

// The names the application gives the toolkit: application, organisation (they name the data
// folder) and the desktop file ("korva", installed as korva.desktop); and the brand mark as
// every window's icon.
void applyApplicationIdentity();

// Runs the whole application with what the host handed over: start-up, the plugins, the
// root window and the event loop. Returns the process exit code.
int runApplication(HostStart start);

// The start-up and the event loop, in a running application: runs the steps, then the loop.
// Without a window the agent is told so (tellNoStart) and the loop ends with 1.
int runStartUp(BootstrapSteps steps, std::function<void(const QString&)> tellNoStart);

} // namespace korva
