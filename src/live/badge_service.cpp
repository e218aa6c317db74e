#include "live/badge_service.h"

#include "storage/storage_service.h"
#include "utils/async.h"
#include "utils/logger.h"

namespace korva {

namespace {
const LogTag kTag{QStringLiteral("Badge"), &lcLiveBadge};
}

BadgeService& BadgeService::instance() {
    static BadgeService* service = new BadgeService();
    return *service;
}

std::shared_ptr<BadgeBackend> BadgeService::backend() {
    if (!_backend)
        _backend = BadgeBackend::platformDefault();
    return _backend;
}

void BadgeService::setBackend(std::shared_ptr<BadgeBackend> backend) {
    _backend = std::move(backend);
}

QCoro::Task<void> BadgeService::updateBadge(int count) {
    if (count <= 0) {
        co_await clearBadge();
        co_return;
    }
    // Held across the wait: a backend replaced meanwhile stays alive until its call ends.
    const auto facility = backend();
    try {
        co_await facility->setCount(count);
    } catch (...) {
        Logger::e(kTag, QStringLiteral("更新桌面角标失败"), std::current_exception());
    }
}

QCoro::Task<void> BadgeService::clearBadge() {
    const auto facility = backend();
    try {
        co_await facility->setCount(0);
    } catch (...) {
        Logger::e(kTag, QStringLiteral("清除桌面角标失败"), std::current_exception());
    }
}

void installBadgeHooks() {
    StorageService::setBadgeClearer([] { spawn(BadgeService::instance().clearBadge()); });
}

} // namespace korva
