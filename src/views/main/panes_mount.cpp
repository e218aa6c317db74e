/*
 * Builds the chat pane and the conversation list pane and wraps each in a slot, a small bundle of
 * callbacks through which the main window drives it. The chat pane's requests go through an engine
 * to its chat controller, whose signals come back as pane updates. The list pane gets its store,
 * hub and profile once, when it is built, while the chat slot looks the hub up at each
 * reactivation. Slot callbacks check a guard before they touch their pane, because a slot can
 * outlive the widget.
 */
#include "views/main/panes_mount.h"

#include "controllers/chat_controller.h"
#include "controllers/contacts_controller.h"
#include "controllers/main_controller.h"
#include "controllers/profile_controller.h"
#include "utils/async.h"
#include "utils/wait_guard.h"
#include "views/chat/chat_pane.h"
#include "views/chat/panes_chat_view.h"
#include "views/conversations/conversation_list_pane.h"
#include "views/main/main_window_parts.h"

#include <QLineEdit>

namespace korva {

namespace {

// The chat pane's questions to the chat controller it works with.
class ChatControllerEngine : public ChatPaneEngine {
public:
    // Holds the controller by shared pointer, so it lives at least as long as this engine.
    explicit ChatControllerEngine(std::shared_ptr<ChatController> controller)
        : _controller(std::move(controller)) {}
    void loadForContact(const ContactsModelPtr& conversation,
                        const std::optional<QString>& projectId) override {
        // Loading is a task: spawn starts it and the pane's call returns without waiting for the
        // result.
        spawn(_controller->loadForContact(conversation, projectId));
    }
    void clearCurrentConversation() override { _controller->clearCurrentConversation(); }
    void fetchMessages(const std::optional<QString>& projectId,
                       const std::optional<QString>& requestId) override {
        spawn(_controller->fetchMessages(projectId, requestId));
    }
    void loadAiHostStatus() override { spawn(_controller->loadAiHostStatus()); }
    void setLeadId(const std::optional<QString>& leadId) override { _controller->setLeadId(leadId); }
    void releaseInputFocus() override { _controller->unfocusComposer(); }
    const std::shared_ptr<ChatController>& controller() const { return _controller; }

private:
    std::shared_ptr<ChatController> _controller;
};

} // namespace

ChatPaneSlot makeChatPane(const ChatPaneArgs& args, const PaneSources& sources, QWidget* parent) {
    // This source must be set and must yield a controller, as the result is used unchecked below;
    // the hub and profile sources may be empty.
    auto controller = sources.chatController(args.controller);
    // Without questions handed in, every check fails as one whose service is gone.
    auto queries = sources.replyWindow ? sources.replyWindow : conversationServiceQueries({});
    auto* pane = new ChatPane(std::make_shared<ChatControllerEngine>(controller), std::move(queries), parent);
    if (args.onEditContact)
        pane->setEditContactHandler(args.onEditContact);
    // Copies the controller's status and load error into the pane. The lambda is stored in
    // connections on the controller itself, so a shared pointer here would keep the controller
    // alive for good.
    const auto follow = [pane, weak = std::weak_ptr<ChatController>(controller)] {
        if (auto c = weak.lock()) {
            pane->setAiHostStatus(c->aiHostStatusKnown(), c->aiHostEnabled());
            pane->setLoadError(c->loadError());
        }
    };
    QObject::connect(controller.get(), &ChatController::aiHostChanged, pane, follow);
    QObject::connect(controller.get(), &ChatController::loadErrorChanged, pane, follow);
    // The signals report later changes only, so the present state is copied once by hand.
    follow();
    std::optional<QString> agentFirstName;
    // No profile source, no profile or no signed-in user each leave the name unset, and the view
    // is mounted without it.
    if (const auto profile = sources.profile ? sources.profile() : nullptr)
        if (const auto& user = profile->userInfo())
            agentFirstName = user->firstname;
    mountChatView(pane, controller.get(), agentFirstName);
    // The first conversation goes in last, when the handlers, the status and the view are in
    // place.
    pane->setConversation(args.conversation, args.projectId);

    ChatPaneSlot slot;
    slot.widget = pane;
    const WaitGuard alive = WaitGuard::of(pane);
    slot.setConversation = [pane, alive](const ContactsModelPtr& conversation,
                                         const std::optional<QString>& projectId) {
        if (alive)
            pane->setConversation(conversation, projectId);
    };
    // After a page above cleared the hub's open conversation: the one on screen is open again.
    slot.reactivate = [pane, alive, hubOf = sources.hub] {
        if (!alive || !pane->state()->conversation())
            return;
        // A conversation without a recipient, or a hub that is not there, makes this a no-op.
        const auto recipient = pane->state()->conversation()->recipient;
        // The hub clears the stored count and the badge too, not only the count on screen.
        if (auto hub = hubOf ? hubOf() : nullptr; hub && recipient)
            hub->reopenConversation(*recipient, pane->state()->projectId());
    };
    return slot;
}

ListPaneSlot makeListPane(const ListPaneArgs& args, const PaneSources& sources, QWidget* parent) {
    // Turns an unset source into a null controller, so the pane is built either way.
    const auto get = [](const auto& source) { return source ? source() : nullptr; };
    auto* pane = new ConversationListPane(get(sources.store), get(sources.hub), get(sources.profile), parent);
    // The pane is also the connection's context, so the handler is dropped together with it.
    if (args.onSelect)
        QObject::connect(pane, &ConversationListPane::conversationSelected, pane, args.onSelect);
    if (args.onOpenProjectPicker)
        QObject::connect(pane, &ConversationListPane::projectPickerRequested, pane, args.onOpenProjectPicker);
    ListPaneSlot slot;
    slot.widget = pane;
    slot.setSelected = [pane, alive = WaitGuard::of(pane)](const ContactsModelPtr& selected) {
        if (alive)
            pane->setSelected(selected);
    };
    slot.searchField = pane->searchField();
    return slot;
}

} // namespace korva
