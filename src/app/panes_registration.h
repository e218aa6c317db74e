#pragma once

namespace korva {

// Supplies the main window's conversation list pane and chat pane factories (see
// views/main/panes_mount.h).
void registerPanes();

} // namespace korva
