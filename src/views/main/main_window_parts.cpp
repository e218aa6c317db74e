#include "views/main/main_window_parts.h"

#include "utils/log_categories.h"

#include <QtGlobal>

namespace korva {

namespace {

// The composition root fills every factory before the window is built; a missing one is a
// wiring fault, so it stops the program naming the part instead of leaving a hole in the window.
template <typename Factory> const Factory& required(const Factory& factory, const char* part) {
    if (!factory)
        QMessageLogger(QT_MESSAGELOG_FILE, QT_MESSAGELOG_LINE, QT_MESSAGELOG_FUNC, lcViews().categoryName())
            .fatal("MainWindowParts: no factory for %s", part);
    return factory;
}

} // namespace

MainWindowParts& MainWindowParts::instance() {
    static MainWindowParts parts;
    return parts;
}

void MainWindowParts::resetForTesting() {
    instance() = MainWindowParts{};
}

ChatPaneSlot MainWindowParts::makeChatPane(const ChatPaneArgs& args, QWidget* parent) const {
    return required(chatPane, "chatPane")(args, parent);
}

ListPaneSlot MainWindowParts::makeListPane(const ListPaneArgs& args, QWidget* parent) const {
    return required(listPane, "listPane")(args, parent);
}

QWidget* MainWindowParts::makeContactsPage(const ContactsPageArgs& args, QWidget* parent) const {
    return required(contactsPage, "contactsPage")(args, parent);
}

QWidget* MainWindowParts::makeProfilePage(QWidget* parent) const {
    return required(profilePage, "profilePage")(parent);
}

QWidget* MainWindowParts::makeEditorDrawer(const EditorDrawerArgs& args, QWidget* parent) const {
    return required(editorDrawer, "editorDrawer")(args, parent);
}

QWidget* MainWindowParts::makeSettingsPage(const SettingsPageArgs& args, QWidget* parent) const {
    return required(settingsPage, "settingsPage")(args, parent);
}

} // namespace korva
