#pragma once

#include "live/notification_navigator.h"

namespace korva {

// The notification service's navigator on the route stack that is current at each call.
class RouterNotificationNavigator final : public NotificationNavigator {
public:
    bool showsPage() const override;
    void openMain() override;
    void openChat(const QVariantMap& arguments) override;
};

// Start-up step: binds the notification service to the route stack.
void installNotificationNavigator();

} // namespace korva
