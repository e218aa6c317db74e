#pragma once

namespace korva {

// Supplies the pages of "/main" (the main window), "/chat" (one conversation over it) and
// "/project" (the choice of project after sign-in).
void registerMainWindowPages();

} // namespace korva
