#include "app/main_window_parts_registration.h"

#include "app/contacts_registration.h"
#include "views/contacts/contacts_page.h"
#include "views/main/main_window_parts.h"

#include <QPointer>

namespace korva {

namespace {

// The contacts section on screen, if any: after the editor closes, it shows the saved row.
QPointer<ContactsPage>& shownContactsPage() {
    static QPointer<ContactsPage> page;
    return page;
}

} // namespace

void registerMainWindowParts() {
    auto& parts = MainWindowParts::instance();
    parts.contactsPage = [](const ContactsPageArgs& args, QWidget* parent) {
        QWidget* page = makeContactsPage(args.onOpenChat, args.onEditContact, parent);
        shownContactsPage() = qobject_cast<ContactsPage*>(page);
        return page;
    };
    parts.editorDrawer = [](const EditorDrawerArgs& args, QWidget* parent) {
        auto onClose = [close = args.onClose] {
            if (close)
                close();
            if (auto page = shownContactsPage())
                page->refresh();
        };
        return makeContactEditorDrawer(args.conversation, args.projectId, onClose, parent);
    };
}

} // namespace korva
