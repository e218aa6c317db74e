#pragma once

namespace korva {

// Sets the conversation list pane and chat pane factories on the main window's parts table.
// Does nothing while that table or the chat controller is not part of the build.
void mountPanes();

} // namespace korva
