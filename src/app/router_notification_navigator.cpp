/*
 * Turns the notification service's page requests into moves on the route stack. Router::instance()
 * is asked again at every call and no pointer is kept, so without a router showsPage() answers
 * false and the two open calls do nothing.
 */
#include "app/router_notification_navigator.h"

#include "app/app_router.h"
#include "framework/router.h"
#include "live/notification_service.h"

#include <memory>

namespace korva {

bool RouterNotificationNavigator::showsPage() const {
    const Router* router = Router::instance();
    return router && !router->stack().isEmpty();
}

void RouterNotificationNavigator::openMain() {
    if (Router* router = Router::instance())
        router->replaceAll(AppRouter::kMain);
}

// Pushes on top, so the pages below stay, whereas openMain() discards the whole stack.
void RouterNotificationNavigator::openChat(const QVariantMap& arguments) {
    if (Router* router = Router::instance())
        router->push(AppRouter::kChat, arguments);
}

void installNotificationNavigator() {
    NotificationService::instance().setNavigator(std::make_shared<RouterNotificationNavigator>());
}

} // namespace korva
