#pragma once

namespace korva {

// Gives the follow-up store and cards what they may not read themselves: the default
// key-value store's raw values (the store's read fallback) and the agent's user id.
void installContactsFollowups();

} // namespace korva
