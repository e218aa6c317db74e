#pragma once

namespace korva {

// Sets every part the main window mounts on MainWindowParts: the chat and conversation list
// panes, the contacts and profile sections, the contact editor and the settings overlay.
void registerMainWindowParts();

} // namespace korva
