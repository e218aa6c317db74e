#pragma once

// The page of "/chat": one conversation in a chat pane of its own over the main window, opened
// from the in-app banner. It works with the chat controller of the route's registration, never
// the main window's, and takes the project from the list store: a banner that names another
// project, or that is malformed, opens "/main" instead.

#include "framework/router.h"
#include "models/contacts_model.h"
#include "views/main/main_window_parts.h"

#include <QString>
#include <QVariantMap>
#include <QWidget>

#include <memory>
#include <optional>

namespace korva {

class ContactsController;

class ChatPage : public QWidget {
    Q_OBJECT
public:
    // What the page shows, when the arguments hold.
    struct Target {
        ContactsModelPtr conversation;
        QString projectId;
    };
    // The conversation must be a row of the store's active list and the project the store's
    // own, a well-formed id; else none.
    static std::optional<Target> resolve(const QVariantMap& arguments, const ContactsController* store);

    // Builds the page of the route entry; with arguments that do not hold, it shows the empty
    // pane and opens "/main" right after.
    explicit ChatPage(const RouteEntry& entry, QWidget* parent = nullptr);

    bool accepted() const { return _accepted; }
    QWidget* pane() const { return _pane.widget; }

    // Back to the window beneath.
    void leave();

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    RouteEntryId _entry;
    bool _accepted = false;
    ChatPaneSlot _pane;
};

} // namespace korva
