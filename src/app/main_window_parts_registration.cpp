/*
 * Fills the function slots through which the main window creates its panes, sections and overlays,
 * so it has to run before the window mounts them. The panes receive look-up functions instead of
 * controllers. The contacts page and the editor drawer share one piece of state, a weak pointer to
 * the contacts page built last, which lets a closing editor refresh the list.
 */
#include "app/main_window_parts_registration.h"

#include "app/contacts_registration.h"
#include "app/registered_or_none.h"
#include "business/conversation_service.h"
#include "controllers/chat_controller.h"
#include "controllers/chat_pane_controller.h"
#include "controllers/contacts_controller.h"
#include "controllers/main_controller.h"
#include "controllers/profile_controller.h"
#include "views/contacts/contacts_page.h"
#include "views/main/main_window_parts.h"
#include "views/main/panes_mount.h"
#include "views/pages/profile_page.h"
#include "views/pages/settings_page.h"

#include <QPointer>

namespace korva {

namespace {

// The contacts section on screen, if any: after the editor closes, it shows the saved row.
QPointer<ContactsPage>& shownContactsPage() {
    static QPointer<ContactsPage> page;
    return page;
}

// The main window's pane keeps a controller of its own under a key of its own, which type
// look-ups and deletions never reach; a "/chat" page takes the route's type registration.
std::shared_ptr<ChatController> chatControllerFor(ChatControllerSource source) {
    auto& registry = DependencyRegistry::instance();
    // A route request without a registered controller falls through and gets a keyed one, as a
    // pane does.
    if (source == ChatControllerSource::routeType && registry.isRegistered<ChatController>())
        return registry.find<ChatController>();
    static int serial = 0;
    // The counter only grows, so the first keys are desktop-chat-pane-1 and desktop-chat-pane-2,
    // and a pane made later never takes over the controller of an earlier one.
    const QString key = QStringLiteral("desktop-chat-pane-%1").arg(++serial);
    return registry.put<ChatController>(std::make_unique<ChatController>(), key);
}

PaneSources paneSources() {
    return {&chatControllerFor, &registeredOrNone<MainController>, &registeredOrNone<ContactsController>,
            &registeredOrNone<ProfileController>,
            conversationServiceQueries(&registeredInstance<ConversationService>)};
}

} // namespace

void registerMainWindowParts() {
    auto& parts = MainWindowParts::instance();
    parts.chatPane = [](const ChatPaneArgs& args, QWidget* parent) {
        return makeChatPane(args, paneSources(), parent);
    };
    parts.listPane = [](const ListPaneArgs& args, QWidget* parent) {
        return makeListPane(args, paneSources(), parent);
    };
    parts.contactsPage = [](const ContactsPageArgs& args, QWidget* parent) {
        QWidget* page = makeContactsPage(args.onOpenChat, args.onEditContact, parent);
        // A newer page replaces the remembered one, so refreshes go to the page built last.
        shownContactsPage() = qobject_cast<ContactsPage*>(page);
        return page;
    };
    parts.editorDrawer = [](const EditorDrawerArgs& args, QWidget* parent) {
        // The window's own callback runs first and may remove the contacts page; the pointer is
        // therefore read only afterwards. The callback is copied because args is a reference that
        // need not outlive this call.
        auto onClose = [close = args.onClose] {
            if (close)
                close();
            if (auto page = shownContactsPage())
                page->refresh();
        };
        return makeContactEditorDrawer(args.conversation, args.projectId, onClose, parent);
    };
    parts.profilePage = [](QWidget* parent) -> QWidget* {
        return new DesktopProfilePage(DependencyRegistry::instance().find<ProfileController>(), parent);
    };
    parts.settingsPage = [](const SettingsPageArgs& args, QWidget* parent) -> QWidget* {
        // Copied for the same reason: the page calls it long after args may be gone.
        const auto open = args.onOpenProjectPicker;
        return new DesktopSettingsPage(
            registeredOrNone<ProfileController>(), args.onClose,
            [open](QRect anchor) {
                if (open)
                    open(anchor);
            },
            parent);
    };
}

} // namespace korva
