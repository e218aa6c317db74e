#pragma once

#include "models/contacts_model.h"

#include <functional>
#include <optional>

class QWidget;

namespace korva {

// Gives the follow-up store and cards what they may not read themselves: the default
// key-value store's raw values (the store's read fallback) and the agent's user id.
void installContactsFollowups();

// The contacts section and the contact editor as the main window mounts them, with its
// callbacks. The drawer's onClose comes through the event loop, so the window may delete
// the drawer in it even when a button of the drawer asked.
QWidget* makeContactsPage(std::function<void(const ContactsModelPtr&)> onOpenChat,
                          std::function<void(const ContactsModelPtr&)> onEditContact, QWidget* parent);
QWidget* makeContactEditorDrawer(ContactsModelPtr conversation, std::optional<QString> projectId,
                                 std::function<void()> onClose, QWidget* parent);

} // namespace korva
