#pragma once

namespace korva {

// Supplies the sign-in controller of "/login", the "/login" and "/project" pages, the main
// window's profile section and settings overlay, and the pages' way to switch the interface
// language.
void registerLoginPages();

} // namespace korva
