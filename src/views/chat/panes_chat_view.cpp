#include "views/chat/panes_chat_view.h"

#include "controllers/chat_controller.h"
#include "controllers/profile_controller.h"
#include "framework/dependency_registry.h"
#include "views/chat/ai_host_banner.h"
#include "views/chat/chat_controller_port.h"
#include "views/chat/chat_media_binding.h"
#include "views/chat/chat_pane.h"
#include "views/chat/chat_view.h"

#include <QPointer>

namespace korva {

void mountChatView(ChatPane* pane, ChatController* controller) {
    // The agent's own avatar shows the stored user's first name.
    std::optional<QString> firstName;
    auto& registry = DependencyRegistry::instance();
    if (registry.isRegistered<ProfileController>()) {
        try {
            if (const auto& user = registry.find<ProfileController>()->userInfo())
                firstName = user->firstname;
        } catch (...) {
        }
    }
    auto* banner = new AiHostBanner;
    bindAiHostBanner(banner, controller);
    pane->setBanner(banner);
    ChatView* view = createChatView(controller, firstName);
    QPointer<ChatView> guard(view);
    pane->setChatView(view, [guard](QWidget* panel) {
        if (guard)
            guard->setComposerOverride(panel);
    });
}

} // namespace korva
