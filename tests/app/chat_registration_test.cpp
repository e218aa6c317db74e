// The chat route's controller is supplied by the composition root.
#include "app/app_router.h"
#include "app/chat_registration.h"

#include <gtest/gtest.h>

namespace korva {
namespace {

TEST(ChatRegistration, SuppliesTheChatRoutesController) {
    AppRouter::resetProvidersForTesting();
    ASSERT_TRUE(AppRouter::missing().contains(QStringLiteral("controller ChatController")));
    registerChatController();
    EXPECT_FALSE(AppRouter::missing().contains(QStringLiteral("controller ChatController")));
    AppRouter::resetProvidersForTesting();
}

} // namespace
} // namespace korva
