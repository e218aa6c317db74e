#pragma once

namespace korva {

// Sets the conversation list pane and chat pane factories on the main window's parts table;
// the composition root calls it once, before the main window is built.
void mountPanes();

} // namespace korva
