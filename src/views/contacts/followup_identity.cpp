/*
 * Keeps one process-wide source for the user id and asks it on every call; without one, userId
 * gives nullopt.
 */
#include "views/contacts/followup_identity.h"

namespace korva {

namespace {
FollowupIdentity::Source& source() {
    static FollowupIdentity::Source s;
    return s;
}
} // namespace

void FollowupIdentity::setUserIdSource(Source s) {
    source() = std::move(s);
}

std::optional<QString> FollowupIdentity::userId() {
    return source() ? source()() : std::nullopt;
}

} // namespace korva
