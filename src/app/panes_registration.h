#pragma once

namespace korva {

// Supplies the main window's conversation list pane and chat pane factories. The window's
// parts table and the chat controller come with their own areas; until both are part of the
// build this registers nothing.
void registerPanes();

} // namespace korva
