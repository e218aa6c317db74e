#pragma once

// The count on the application's badge: the total of unread messages. Requests never fail
// towards the caller; a platform without a badge has each failure logged.

#include "live/badge_backend.h"

#include <QCoroTask>

#include <memory>

namespace korva {

class BadgeService {
public:
    // The process-wide instance, created on first use.
    static BadgeService& instance();

    // Shows count when above 0, else clears the badge.
    QCoro::Task<void> updateBadge(int count);
    QCoro::Task<void> clearBadge();

    // The facility in use; the platform's own until replaced (tests inject a recording one).
    // nullptr goes back to the platform's.
    void setBackend(std::shared_ptr<BadgeBackend> backend);

private:
    BadgeService() = default;
    std::shared_ptr<BadgeBackend> backend();

    std::shared_ptr<BadgeBackend> _backend;
};

// Start-up step: clearing the stored session clears the badge too.
void installBadgeHooks();

} // namespace korva
