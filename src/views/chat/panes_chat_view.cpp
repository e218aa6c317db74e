#include "views/chat/panes_chat_view.h"

#include "framework/dependency_registry.h"
#include "controllers/chat_controller.h"
#include "controllers/profile_controller.h"
#include "views/chat/chat_pane.h"
#include "views/chat/chat_controller_port.h"
#include "views/chat/chat_view.h"

// The AI-hosting banner is one of the media widgets, built in their own list (panes.cmake
// decides).
#ifdef KORVA_CHAT_BANNER
#include "views/chat/ai_host_banner.h"
#include "views/chat/chat_media_binding.h"
#endif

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
#ifdef KORVA_CHAT_BANNER
    auto* banner = new AiHostBanner;
    bindAiHostBanner(banner, controller);
    pane->setBanner(banner);
#endif
    ChatView* view = createChatView(controller, firstName);
    QPointer<ChatView> guard(view);
    pane->setChatView(view, [guard](QWidget* panel) {
        if (guard)
            guard->setComposerOverride(panel);
    });
}

} // namespace korva
