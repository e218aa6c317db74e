/*
 * Gives the router the builders of three pages. Controllers are looked up inside the builders,
 * when a page is made, so registering the pages starts none of them and needs only the router.
 */
#include "app/main_window_registration.h"

#include "app/app_router.h"
#include "app/registered_or_none.h"
#include "controllers/contacts_controller.h"
#include "controllers/main_controller.h"
#include "controllers/profile_controller.h"
#include "controllers/project_controller.h"
#include "views/main/chat_page.h"
#include "views/main/main_page_desktop.h"
#include "views/pages/project_page.h"

#include <memory>

namespace korva {

// The parts the window mounts come from registerMainWindowParts(); the window needs all of them.
void registerMainWindowPages() {
    // A braced list is evaluated from left to right, so the look-ups run in the order main,
    // project, contacts, profile. Reordering the fields changes the order in which the controllers
    // start.
    AppRouter::providePage(AppRouter::kMain, [](const RouteEntry& entry) -> std::unique_ptr<QWidget> {
        // The workspace controllers of "/main": looking them up starts them.
        MainPageControllers controllers{
            registeredOrNone<MainController>(), registeredOrNone<ProjectController>(),
            registeredOrNone<ContactsController>(), registeredOrNone<ProfileController>()};
        return std::make_unique<MainPageDesktop>(std::move(controllers), entry.id);
    });
    // The contacts controller is optional here, while the project page below uses the registry's
    // find() directly.
    AppRouter::providePage(AppRouter::kChat, [](const RouteEntry& entry) -> std::unique_ptr<QWidget> {
        return std::make_unique<ChatPage>(entry, registeredOrNone<ContactsController>());
    });
    AppRouter::providePage(AppRouter::kProject, [](const RouteEntry&) -> std::unique_ptr<QWidget> {
        return std::make_unique<ProjectPage>(DependencyRegistry::instance().find<ProjectController>());
    });
}

} // namespace korva
