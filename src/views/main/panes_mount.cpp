#include "views/main/panes_mount.h"

#include "controllers/chat_controller.h"
#include "controllers/contacts_controller.h"
#include "controllers/main_controller.h"
#include "controllers/profile_controller.h"
#include "framework/dependency_registry.h"
#include "utils/async.h"
#include "utils/wait_guard.h"
#include "views/chat/chat_pane.h"
#include "views/chat/panes_chat_view.h"
#include "views/conversations/conversation_list_pane.h"
#include "views/main/main_window_parts.h"

#include <QLineEdit>

namespace korva {

namespace {

template <typename T> std::shared_ptr<T> registered() {
    auto& registry = DependencyRegistry::instance();
    if (!registry.isRegistered<T>())
        return nullptr;
    try {
        return registry.find<T>();
    } catch (...) {
        return nullptr;
    }
}

// The chat pane's questions to the chat controller it works with.
class ChatControllerEngine : public ChatPaneEngine {
public:
    explicit ChatControllerEngine(std::shared_ptr<ChatController> controller)
        : _controller(std::move(controller)) {}
    void loadForContact(const ContactsModelPtr& conversation,
                        const std::optional<QString>& projectId) override {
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

// The main window's pane keeps a controller of its own under a key of its own, which type
// look-ups and deletions never reach; a "/chat" page takes the route's type registration.
std::shared_ptr<ChatController> chatControllerFor(ChatControllerSource source) {
    auto& registry = DependencyRegistry::instance();
    if (source == ChatControllerSource::routeType && registry.isRegistered<ChatController>())
        return registry.find<ChatController>();
    static int serial = 0;
    const QString key = QStringLiteral("desktop-chat-pane-%1").arg(++serial);
    return registry.put<ChatController>(std::make_unique<ChatController>(), key);
}

ChatPaneSlot makeChatPane(const ChatPaneArgs& args, QWidget* parent) {
    auto controller = chatControllerFor(args.controller);
    auto* pane = new ChatPane(std::make_shared<ChatControllerEngine>(controller),
                              registryReplyWindowQueries(), parent);
    if (args.onEditContact)
        pane->setEditContactHandler(args.onEditContact);
    const auto follow = [pane, weak = std::weak_ptr<ChatController>(controller)] {
        if (auto c = weak.lock()) {
            pane->setAiHostStatus(c->aiHostStatusKnown(), c->aiHostEnabled());
            pane->setLoadError(c->loadError());
        }
    };
    QObject::connect(controller.get(), &ChatController::aiHostChanged, pane, follow);
    QObject::connect(controller.get(), &ChatController::loadErrorChanged, pane, follow);
    follow();
    mountChatView(pane, controller.get());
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
    slot.reactivate = [pane, alive] {
        if (!alive || !pane->state()->conversation())
            return;
        const auto recipient = pane->state()->conversation()->recipient;
        // The hub clears the stored count and the badge too, not only the count on screen.
        if (auto hub = registered<MainController>(); hub && recipient)
            hub->reopenConversation(*recipient, pane->state()->projectId());
    };
    return slot;
}

ListPaneSlot makeListPane(const ListPaneArgs& args, QWidget* parent) {
    auto* pane = new ConversationListPane(registered<ContactsController>(), registered<MainController>(),
                                          registered<ProfileController>(), parent);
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

} // namespace

void mountPanes() {
    auto& parts = MainWindowParts::instance();
    parts.chatPane = &makeChatPane;
    parts.listPane = &makeListPane;
}

} // namespace korva
