#include "app/main_window_registration.h"

#include "app/app_router.h"
#include "views/main/chat_page.h"
#include "views/main/main_page_desktop.h"

#include <memory>

namespace korva {

// The panes the window mounts come from their areas' own registrations, each setting its
// factory on MainWindowParts::instance() (chatPane, listPane, contactsPage, profilePage,
// editorDrawer, settingsPage); the window needs all of them.
void registerMainWindowPages() {
    AppRouter::providePage(AppRouter::kMain, [](const RouteEntry& entry) -> std::unique_ptr<QWidget> {
        return std::make_unique<MainPageDesktop>(entry.id);
    });
    AppRouter::providePage(AppRouter::kChat, [](const RouteEntry& entry) -> std::unique_ptr<QWidget> {
        return std::make_unique<ChatPage>(entry);
    });
}

} // namespace korva
