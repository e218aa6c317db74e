#pragma once

namespace korva {

// Supplies the pages of "/main" (the main window) and "/chat" (one conversation over it).
void registerMainWindowPages();

} // namespace korva
