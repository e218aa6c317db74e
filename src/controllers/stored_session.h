#pragma once

#include "utils/generation.h"

#include <QString>

#include <optional>

namespace korva {

// What the hub and its parts read of the stored session on every broker message, decoded once
// per session number: the store raises it whenever the sign-in, the user, the IM id or the
// selected project really changes and at logout, so a snapshot of the same number is still
// what is stored. Damaged values count as none (the store's quiet readers log them). UI thread.
struct StoredSession {
    std::optional<Generation::Ticket> session;
    std::optional<QString> agentUserId;
    std::optional<QString> projectId;
    std::optional<QString> projectUserId;
    std::optional<QString> imUserId;

    static const StoredSession& current();
};

} // namespace korva
