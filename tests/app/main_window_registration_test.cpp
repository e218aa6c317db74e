// The application's "/main", "/chat" and "/project" routes show their pages; the main window's
// parts all come from one registration, the sign-in's from another.
#include "app/app_router.h"
#include "app/login_registration.h"
#include "app/main_window_parts_registration.h"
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

// Each registration supplies its own kind: the sign-in only "/login", the window's pages
// "/main", "/chat" and "/project", the window's parts every part it mounts.
TEST(MainWindowRegistration, EachRegistrationSuppliesItsOwnKind) {
    AppRouter::resetProvidersForTesting();
    MainWindowParts::resetForTesting();
    const auto& parts = MainWindowParts::instance();
    const auto partsSet = [&] {
        return QList<bool>{bool(parts.chatPane),    bool(parts.listPane),     bool(parts.contactsPage),
                           bool(parts.profilePage), bool(parts.editorDrawer), bool(parts.settingsPage)};
    };
    const QList<bool> none(6, false);
    const QList<bool> all(6, true);

    registerLoginPages();
    EXPECT_FALSE(AppRouter::missing().contains(QStringLiteral("page /login")));
    EXPECT_TRUE(AppRouter::missing().contains(QStringLiteral("page /project")));
    EXPECT_EQ(partsSet(), none) << "the sign-in sets none of the window's parts";

    registerMainWindowPages();
    for (const char* page : {"page /main", "page /chat", "page /project"})
        EXPECT_FALSE(AppRouter::missing().contains(QString::fromLatin1(page))) << page;
    EXPECT_EQ(partsSet(), none);

    registerMainWindowParts();
    EXPECT_EQ(partsSet(), all);
    AppRouter::resetProvidersForTesting();
    MainWindowParts::resetForTesting();
}

} // namespace
} // namespace korva
