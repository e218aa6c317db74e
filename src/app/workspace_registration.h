#pragma once

namespace korva {

// Supplies the factories of the four controllers that the "/main" binding registers.
void registerWorkspaceControllers();

} // namespace korva
