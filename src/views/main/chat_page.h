#pragma once

// The page of "/chat": one conversation in a chat pane of its own over the main window, opened
// from the in-app banner. It works with the chat controller of the route's registration, never
// the main window's, and takes the project from the list store: a banner that names another
// project, or that is malformed, opens "/main" instead. Its pane's "Contact details" opens the
// contact editor drawer over the page, as the main window's does over its own.

#include "framework/router.h"
#include "models/contacts_model.h"
#include "views/main/main_window_parts.h"

#include <QPointer>
#include <QString>
#include <QVariantMap>
#include <QWidget>

#include <memory>
#include <optional>

namespace korva {

class ContactsController;
class Motion;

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
    // store: the list store whose rows the entry's arguments name (none: nothing to show).
    ChatPage(const RouteEntry& entry, std::shared_ptr<ContactsController> store, QWidget* parent = nullptr);

    bool accepted() const { return _accepted; }
    QWidget* pane() const { return _pane.widget; }
    // The contact editor drawer of the page's conversation, while it is open or closing.
    QWidget* editorDrawer() const { return _drawer; }
    bool editorOpen() const { return _editorOpen; }
    static constexpr int kDrawerMaxWidth = 420;

    // The contact editor of the page's conversation, and its closing (Escape closes it too).
    void openEditor();
    void closeEditor();
    // Back to the window beneath.
    void leave();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void placeDrawer();
    void driveDrawer(bool shown);
    void dropDrawer();
    void escape();

    RouteEntryId _entry;
    bool _accepted = false;
    ChatPaneSlot _pane;
    ContactsModelPtr _conversation;
    QString _projectId;
    std::weak_ptr<ContactsController> _store;
    QPointer<QWidget> _drawer;
    bool _editorOpen = false;
    Motion* _drawerMotion;
};

} // namespace korva
