/*
 * Builds the AI-hosting banner and the chat view for one controller and hands both to the pane.
 */
#include "views/chat/panes_chat_view.h"

#include "controllers/chat_controller.h"
#include "utils/wait_guard.h"
#include "views/chat/ai_host_banner.h"
#include "views/chat/chat_controller_port.h"
#include "views/chat/chat_media_binding.h"
#include "views/chat/chat_pane.h"
#include "views/chat/chat_view.h"

namespace korva {

void mountChatView(ChatPane* pane, ChatController* controller, const std::optional<QString>& agentFirstName) {
    auto* banner = new AiHostBanner;
    bindAiHostBanner(banner, controller);
    pane->setBanner(banner);
    ChatView* view = createChatView(controller, agentFirstName);
    // The guard makes a call that comes after the view's destruction do nothing instead of
    // reaching a deleted widget.
    pane->setChatView(view, [view, alive = WaitGuard::of(view)](QWidget* panel) {
        if (alive)
            view->setComposerOverride(panel);
    });
}

} // namespace korva
