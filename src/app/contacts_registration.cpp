/*
 * Joins the contacts views to the storage, controllers and services that they are handed rather
 * than look up. One function installs two readers for follow-up data; the other two build the
 * contacts page and the editor drawer and pass their signals on to the caller's callbacks, any of
 * which may be empty.
 */
#include "app/contacts_registration.h"

#include "app/registered_or_none.h"
#include "business/conversation_service.h"
#include "business/followup_local_store.h"
#include "controllers/contacts_controller.h"
#include "models/user_info_model.h"
#include "storage/key_value_store.h"
#include "storage/storage_service.h"
#include "views/contacts/contact_editor_drawer.h"
#include "views/contacts/contacts_page.h"
#include "views/contacts/followup_identity.h"

#include <QPointer>

namespace korva {

void installContactsFollowups() {
    FollowupLocalStore::setFallbackReader(
        [](const QString& key) -> std::optional<QJsonValue> { return StorageService::box().read(key); });
    // The lambda reads storage whenever it is called, so a changed user needs no second
    // installation.
    FollowupIdentity::setUserIdSource([]() -> std::optional<QString> {
        // The IM user id, else the stored user's id; a value of the wrong type counts as none.
        if (auto imUserId = StorageService::stringOrNone(QString::fromLatin1(StorageService::kImUserId)))
            return imUserId;
        if (const auto user = StorageService::userInfoOrNone())
            return user->id;
        return std::nullopt;
    });
}

QWidget* makeContactsPage(std::function<void(const ContactsModelPtr&)> onOpenChat,
                          std::function<void(const ContactsModelPtr&)> onEditContact, QWidget* parent) {
    // Over the list store's active list and project (none registered: an empty list).
    ObservableList<ContactsModel>* conversations = nullptr;
    ContactDetailPane::ProjectIdSource projectId;
    if (const auto store = registeredOrNone<ContactsController>()) {
        // The lambda below keeps only this weak pointer, not a share in the controller; once the
        // controller is gone, the project id reads as none.
        QPointer<ContactsController> controller = store.get();
        conversations = &controller->activeConversations();
        projectId = [controller]() -> std::optional<QString> {
            return controller ? controller->projectId() : std::nullopt;
        };
    }
    // The service is given as a look-up function, not as an instance, so it is resolved when the
    // page calls that function and not while the page is being built.
    auto* page = new ContactsPage(conversations, std::move(projectId),
                                  &registeredInstance<ConversationService>, parent);
    // With the page as context object, the connection and its copy of the callback end with the
    // page.
    QObject::connect(page, &ContactsPage::openChatRequested, page, [onOpenChat](const ContactsModelPtr& row) {
        if (onOpenChat)
            onOpenChat(row);
    });
    QObject::connect(page, &ContactsPage::editContactRequested, page,
                     [onEditContact](const ContactsModelPtr& row) {
                         if (onEditContact)
                             onEditContact(row);
                     });
    return page;
}

QWidget* makeContactEditorDrawer(ContactsModelPtr conversation, std::optional<QString> projectId,
                                 std::function<void()> onClose, QWidget* parent) {
    auto* drawer = new ContactEditorDrawer(std::move(conversation), std::move(projectId),
                                           &registeredInstance<ConversationService>, parent);
    // The drawer is also the context object, so a close still queued when the drawer is deleted is
    // dropped and onClose does not run for it.
    QObject::connect(
        drawer, &ContactEditorDrawer::closeRequested, drawer,
        [onClose] {
            if (onClose)
                onClose();
        },
        Qt::QueuedConnection);
    return drawer;
}

} // namespace korva
