#pragma once

namespace korva {

// The names the application gives the toolkit: application, organisation (they name the data
// folder) and the desktop file ("korva", installed as korva.desktop).
void applyApplicationIdentity();

// Runs the whole application: start-up, the root window and the event loop.
// Returns the process exit code.
int runApplication(int argc, char** argv);

} // namespace korva
