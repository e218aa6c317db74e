/*
 * Gives the router a factory for each workspace controller, keyed by a name, so that a controller
 * is built only when its factory is called.
 */
#include "controllers/workspace_registration.h"

#include "app/app_router.h"
#include "controllers/contacts_controller.h"
#include "controllers/main_controller.h"
#include "controllers/profile_controller.h"
#include "controllers/project_controller.h"

#include <memory>

namespace korva {

void registerWorkspaceControllers() {
    // The class appears both as template argument and as text, and the compiler doesn't compare
    // the two, so a rename must change both. The unique_ptr hands ownership of each new controller
    // to whoever calls the factory.
    AppRouter::provideController<MainController>(QStringLiteral("MainController"),
                                                 [] { return std::make_unique<MainController>(); });
    AppRouter::provideController<ProjectController>(QStringLiteral("ProjectController"),
                                                    [] { return std::make_unique<ProjectController>(); });
    AppRouter::provideController<ContactsController>(QStringLiteral("ContactsController"),
                                                     [] { return std::make_unique<ContactsController>(); });
    AppRouter::provideController<ProfileController>(QStringLiteral("ProfileController"),
                                                    [] { return std::make_unique<ProfileController>(); });
}

} // namespace korva
