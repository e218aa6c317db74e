#pragma once

namespace korva {

// Runs the whole application: start-up, the root window and the event loop.
// Returns the process exit code.
int runApplication(int argc, char** argv);

} // namespace korva
