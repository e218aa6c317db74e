#pragma once

// Plain stand-ins for every part of the main window, for tests that build the window without
// the real panes and pages: each is an empty widget named after the part; the list pane has
// the search field the window's Ctrl+F needs.

#include "views/main/main_window_parts.h"

#include <QLineEdit>
#include <QVBoxLayout>
#include <QWidget>

namespace korva::test {

inline QWidget* plainPart(const char* name, QWidget* parent) {
    auto* widget = new QWidget(parent);
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

// The chat pane: an empty widget that takes any conversation.
inline ChatPaneSlot plainChatPane(QWidget* parent) {
    ChatPaneSlot slot;
    slot.widget = plainPart("plainChatPane", parent);
    slot.setConversation = [](const ContactsModelPtr&, const std::optional<QString>&) {};
    return slot;
}

// The list pane: its search field in a column.
inline ListPaneSlot plainListPane(QWidget* parent) {
    ListPaneSlot slot;
    slot.widget = plainPart("plainListPane", parent);
    auto* layout = new QVBoxLayout(slot.widget);
    auto* search = new QLineEdit(slot.widget);
    search->setObjectName(QStringLiteral("desktop_search_field"));
    layout->addWidget(search);
    layout->addStretch();
    slot.searchField = search;
    slot.setSelected = [](const ContactsModelPtr&) {};
    return slot;
}

inline void installPlainWindowParts() {
    auto& parts = MainWindowParts::instance();
    parts.chatPane = [](const ChatPaneArgs&, QWidget* parent) { return plainChatPane(parent); };
    parts.listPane = [](const ListPaneArgs&, QWidget* parent) { return plainListPane(parent); };
    parts.contactsPage = [](const ContactsPageArgs&, QWidget* parent) {
        return plainPart("plainContactsPage", parent);
    };
    parts.profilePage = [](QWidget* parent) { return plainPart("plainProfilePage", parent); };
    parts.editorDrawer = [](const EditorDrawerArgs&, QWidget* parent) {
        return plainPart("plainEditorDrawer", parent);
    };
    parts.settingsPage = [](const SettingsPageArgs&, QWidget* parent) {
        return plainPart("plainSettingsPage", parent);
    };
}

} // namespace korva::test
