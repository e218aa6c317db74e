// The application's "/main" and "/chat" routes show the main window and the chat page.
#include "app/app_router.h"
#include "app/main_window_registration.h"
#include "support/plain_window_parts.h"
#include "views/main/chat_page.h"
#include "views/main/main_page_desktop.h"

#include <gtest/gtest.h>

namespace korva {
namespace {

TEST(MainWindowRegistration, MainAndChatShowTheirPagesNotPlaceholders) {
    AppRouter::resetProvidersForTesting();
    registerMainWindowPages();
    test::installPlainWindowParts();
    EXPECT_FALSE(AppRouter::missing().contains(QStringLiteral("page /main")));
    EXPECT_FALSE(AppRouter::missing().contains(QStringLiteral("page /chat")));
    for (const auto& route : AppRouter::routes()) {
        if (route.name != AppRouter::kMain && route.name != AppRouter::kChat)
            continue;
        SCOPED_TRACE(route.name.toStdString());
        // No controllers registered: the window and the page still build, empty (plain parts).
        auto page = route.page(RouteEntry{7, route.name, {}});
        if (route.name == AppRouter::kMain) {
            auto* main = qobject_cast<MainPageDesktop*>(page.get());
            ASSERT_NE(main, nullptr);
            EXPECT_FALSE(main->selectedContact());
            EXPECT_NE(main->searchField(), nullptr);
        } else {
            auto* chat = qobject_cast<ChatPage*>(page.get());
            ASSERT_NE(chat, nullptr);
            EXPECT_FALSE(chat->accepted());
        }
    }
    AppRouter::resetProvidersForTesting();
    MainWindowParts::resetForTesting();
}

} // namespace
} // namespace korva
