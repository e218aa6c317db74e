/*
 * Registers how the workspace's controllers are built, and tells the notification service how to
 * find the conversation behind a tapped banner. Both are stored as callbacks: the finder looks in
 * the contacts controller's active list at the moment it is called, and each factory builds a new
 * controller when it runs.
 */
#include "app/workspace_registration.h"

#include "app/app_router.h"
#include "controllers/contacts_controller.h"
#include "controllers/main_controller.h"
#include "controllers/profile_controller.h"
#include "controllers/project_controller.h"
#include "live/notification_service.h"

#include <memory>

namespace korva {

void registerWorkspaceControllers() {
    // The banner's tap opens a conversation of the list store's active list.
    NotificationService::instance().setConversationFinder([](const QString& recipient) -> ContactsModelPtr {
        auto& registry = DependencyRegistry::instance();
        // The controller may not be registered when a banner is tapped; null then means no
        // conversation, the same answer as for an unknown recipient.
        if (!registry.hasInstance<ContactsController>())
            return nullptr;
        for (const auto& row : registry.find<ContactsController>()->activeConversations().items())
            if (row->recipient == recipient)
                return row;
        return nullptr;
    });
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
