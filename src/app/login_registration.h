#pragma once

namespace korva {

// Supplies the sign-in controller of "/login", its page, and the pages' way to switch the
// interface language.
void registerLoginPages();

} // namespace korva
