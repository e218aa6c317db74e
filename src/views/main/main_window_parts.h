#pragma once

// The panes and pages the main window and the "/chat" page mount. Each area supplies its
// factory from the composition root (app/), which fills all of them before a window is built.

#include "models/contacts_model.h"

#include <QRect>
#include <QString>

#include <functional>
#include <optional>

class QWidget;

namespace korva {

// Which chat controller a chat pane works with. The main window's pane always keeps one of
// its own under a registry key of its own; a "/chat" page takes the instance of the route's
// type registration. So the two never share a controller, and one never clears the other's.
enum class ChatControllerSource { ownKeyed, routeType };

struct ChatPaneArgs {
    ContactsModelPtr conversation;
    std::optional<QString> projectId;
    // Empty: the pane shows no edit-contact button.
    std::function<void()> onEditContact;
    ChatControllerSource controller = ChatControllerSource::ownKeyed;
};

struct ChatPaneSlot {
    QWidget* widget = nullptr;
    // A new selection (none: the empty state) and the project it belongs to.
    std::function<void(const ContactsModelPtr&, const std::optional<QString>&)> setConversation;
    // Makes the conversation on screen the hub's open conversation again and clears its
    // unread count (after a page above it cleared the key). Optional.
    std::function<void()> reactivate;
};

struct ListPaneArgs {
    std::function<void(const ContactsModelPtr&)> onSelect;
    // anchor: the control's bounds in window coordinates; restoreFocus: where the focus goes
    // back to after the popover (may be null).
    std::function<void(const QRect& anchor, QWidget* restoreFocus)> onOpenProjectPicker;
};

struct ListPaneSlot {
    QWidget* widget = nullptr;
    // The selected conversation as the window holds it.
    std::function<void(const ContactsModelPtr&)> setSelected;
    // The conversation search field Ctrl+F focuses; null: the child named "desktop_search_field".
    QWidget* searchField = nullptr;
};

struct ContactsPageArgs {
    std::function<void(const ContactsModelPtr&)> onOpenChat;
    std::function<void(const ContactsModelPtr&)> onEditContact;
};

struct EditorDrawerArgs {
    ContactsModelPtr conversation;
    std::optional<QString> projectId;
    std::function<void()> onClose;
};

struct SettingsPageArgs {
    std::function<void()> onClose;
    std::function<void(const QRect& anchor)> onOpenProjectPicker;
};

class MainWindowParts {
public:
    using ChatPaneFactory = std::function<ChatPaneSlot(const ChatPaneArgs&, QWidget* parent)>;
    using ListPaneFactory = std::function<ListPaneSlot(const ListPaneArgs&, QWidget* parent)>;
    using ContactsPageFactory = std::function<QWidget*(const ContactsPageArgs&, QWidget* parent)>;
    using ProfilePageFactory = std::function<QWidget*(QWidget* parent)>;
    using EditorDrawerFactory = std::function<QWidget*(const EditorDrawerArgs&, QWidget* parent)>;
    using SettingsPageFactory = std::function<QWidget*(const SettingsPageArgs&, QWidget* parent)>;

    ChatPaneFactory chatPane;
    ListPaneFactory listPane;
    ContactsPageFactory contactsPage;
    ProfilePageFactory profilePage;
    EditorDrawerFactory editorDrawer;
    SettingsPageFactory settingsPage;

    static MainWindowParts& instance();
    static void resetForTesting();

    // The supplied factories; a missing one stops the program (a wiring fault).
    ChatPaneSlot makeChatPane(const ChatPaneArgs& args, QWidget* parent) const;
    ListPaneSlot makeListPane(const ListPaneArgs& args, QWidget* parent) const;
    QWidget* makeContactsPage(const ContactsPageArgs& args, QWidget* parent) const;
    QWidget* makeProfilePage(QWidget* parent) const;
    QWidget* makeEditorDrawer(const EditorDrawerArgs& args, QWidget* parent) const;
    QWidget* makeSettingsPage(const SettingsPageArgs& args, QWidget* parent) const;
};

} // namespace korva
