#pragma once

namespace korva {

// Sets the main window's parts that come from the app's areas (the contacts section and the
// contact editor) on MainWindowParts; the panes set theirs in registerPanes().
void registerMainWindowParts();

} // namespace korva
