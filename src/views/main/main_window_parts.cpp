#include "views/main/main_window_parts.h"

#include "theme/korva_colors.h"

#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>
#include <QWidget>

namespace korva {

namespace {

// Fills its place in the surface colour; the name only helps when looking at a picture.
QWidget* placeholder(const QString& name, QWidget* parent) {
    auto* widget = new QWidget(parent);
    widget->setObjectName(name);
    widget->setAutoFillBackground(true);
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, KorvaColors::of().surface);
    widget->setPalette(palette);
    return widget;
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
    if (chatPane)
        return chatPane(args, parent);
    ChatPaneSlot slot;
    slot.widget = placeholder(QStringLiteral("chatPanePlaceholder"), parent);
    slot.setConversation = [](const ContactsModelPtr&, const std::optional<QString>&) {};
    return slot;
}

ListPaneSlot MainWindowParts::makeListPane(const ListPaneArgs& args, QWidget* parent) const {
    if (listPane)
        return listPane(args, parent);
    ListPaneSlot slot;
    slot.widget = placeholder(QStringLiteral("listPanePlaceholder"), parent);
    // The search field is part of what the window relies on (Ctrl+F), so even the
    // placeholder has one.
    auto* layout = new QVBoxLayout(slot.widget);
    auto* search = new QLineEdit(slot.widget);
    search->setObjectName(QStringLiteral("desktop_search_field"));
    layout->addWidget(search);
    layout->addStretch();
    slot.searchField = search;
    slot.setSelected = [](const ContactsModelPtr&) {};
    return slot;
}

QWidget* MainWindowParts::makeContactsPage(const ContactsPageArgs& args, QWidget* parent) const {
    return contactsPage ? contactsPage(args, parent)
                        : placeholder(QStringLiteral("contactsPagePlaceholder"), parent);
}

QWidget* MainWindowParts::makeProfilePage(QWidget* parent) const {
    return profilePage ? profilePage(parent) : placeholder(QStringLiteral("profilePagePlaceholder"), parent);
}

QWidget* MainWindowParts::makeEditorDrawer(const EditorDrawerArgs& args, QWidget* parent) const {
    return editorDrawer ? editorDrawer(args, parent)
                        : placeholder(QStringLiteral("editorDrawerPlaceholder"), parent);
}

QWidget* MainWindowParts::makeSettingsPage(const SettingsPageArgs& args, QWidget* parent) const {
    return settingsPage ? settingsPage(args, parent)
                        : placeholder(QStringLiteral("settingsPagePlaceholder"), parent);
}

} // namespace korva
