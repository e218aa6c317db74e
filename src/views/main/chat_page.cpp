/*
 * Shows one conversation as a routed page, with the contact editor sliding over the chat pane.
 * resolve checks the route's arguments against the contacts store; if they fail, the pane gets no
 * conversation and the page is left from a zero-delay timer. _editorOpen says whether the editor
 * is wanted, while _drawer can stay on until the closing motion ends. The motion's value drives
 * placeDrawer, and its dismissed signal drops the drawer. Navigation happens only while this
 * page's entry is the router's current one.
 */
#include "views/main/chat_page.h"

#include "controllers/contacts_controller.h"
#include "framework/dependency_registry.h"
#include "framework/route_names.h"
#include "kit/korva_buttons.h"
#include "l10n/app_translations.h"
#include "theme/korva_colors.h"
#include "theme/theme.h"
#include "views/main/motion.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QPainter>
#include <QPointer>
#include <QShortcut>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace korva {

std::optional<ChatPage::Target> ChatPage::resolve(const QVariantMap& arguments,
                                                  const ContactsController* store) {
    if (!store)
        return std::nullopt;
    const QVariant contact = arguments.value(QStringLiteral("contact"));
    const QVariant project = arguments.value(QStringLiteral("projectId"));
    // The project must be stored as a string: a number that could be converted is refused, and so
    // is a missing value.
    if (!contact.canConvert<ContactsModelPtr>() || project.typeId() != QMetaType::QString)
        return std::nullopt;
    const auto row = contact.value<ContactsModelPtr>();
    const QString projectId = project.toString();
    // The payload's project reaches REST paths: only the store's own, well-formed id goes.
    if (!row || !store->projectId() || *store->projectId() != projectId ||
        !ContactsController::isObjectId(projectId))
        return std::nullopt;
    // The cast is needed only because activeConversations() is not const; the list is just read
    // here.
    auto& rows = const_cast<ContactsController*>(store)->activeConversations();
    // A row that is no longer among the active conversations is refused, even when its project
    // matches.
    if (!rows.items().contains(row))
        return std::nullopt;
    return Target{row, projectId};
}

ChatPage::ChatPage(const RouteEntry& entry, std::shared_ptr<ContactsController> store, QWidget* parent)
    : QWidget(parent)
    , _entry(entry.id)
    , _drawerMotion(new Motion(std::chrono::milliseconds(240), std::chrono::milliseconds(180), this)) {
    setObjectName(QStringLiteral("chatPage"));
    // Takes the focus from the window beneath, so that window's keys stay dormant meanwhile.
    setFocusPolicy(Qt::ClickFocus);
    connect(&Theme::instance(), &Theme::changed, this, qOverload<>(&QWidget::update));

    const auto target = resolve(entry.arguments, store.get());
    _accepted = target.has_value();

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* bar = new QWidget(this);
    auto* barRow = new QHBoxLayout(bar);
    barRow->setContentsMargins(12, 6, 12, 6);
    auto* back = new KorvaGhostButton(
        AppTranslations::tr(QStringLiteral("desktopChatPageBack")), [this] { leave(); }, 32,
        QMargins(14, 0, 14, 0), bar);
    back->setObjectName(QStringLiteral("chatPageBack"));
    back->setCursor(Qt::PointingHandCursor);
    barRow->addWidget(back);
    barRow->addStretch();
    column->addWidget(bar);

    ChatPaneArgs args;
    // Without a target the pane is built with no conversation and no edit callback, and
    // _conversation stays empty, which makes openEditor return at once.
    if (target) {
        args.conversation = target->conversation;
        args.projectId = target->projectId;
        args.onEditContact = [this] { openEditor(); };
        _conversation = target->conversation;
        _projectId = target->projectId;
        _store = store;
    }
    args.controller = ChatControllerSource::routeType;
    _pane = MainWindowParts::instance().makeChatPane(args, this);
    column->addWidget(_pane.widget, 1);

    // Keys bound to the page only: the main window's keys stay dormant beneath it.
    for (const QKeySequence& keys : {QKeySequence(Qt::Key_Escape), QKeySequence(Qt::ALT | Qt::Key_Left)}) {
        auto* shortcut = new QShortcut(keys, this);
        // This context fires only while the focus is inside the page, which is why showEvent and
        // closeEditor move the focus here.
        shortcut->setContext(Qt::WidgetWithChildrenShortcut);
        connect(shortcut, &QShortcut::activated, this, &ChatPage::escape);
    }
    connect(_drawerMotion, &Motion::valueChanged, this, &ChatPage::placeDrawer);
    // Closed all the way: the drawer goes (a new one is built for the next opening).
    connect(_drawerMotion, &Motion::dismissed, this, [this] {
        // An editor reopened during the slide-out has set the flag again, and its drawer must
        // stay.
        if (!_editorOpen)
            dropDrawer();
    });

    if (!_accepted) {
        // The router may be building this page right now: open "/main" once that is done.
        QTimer::singleShot(0, this, [this] {
            // Another route may be on top by the time the timer fires; then nothing is left to
            // undo. A stack of "/main" and this page is popped, while one holding only this page
            // is replaced.
            Router* router = Router::instance();
            if (!router || router->current().id != _entry)
                return;
            const auto& stack = router->stack();
            if (stack.size() >= 2 && stack.at(stack.size() - 2).name == RouteNames::kMain)
                router->pop();
            else
                router->replaceAll(RouteNames::kMain);
        });
    }
}

void ChatPage::paintEvent(QPaintEvent*) {
    QPainter(this).fillRect(rect(), KorvaColors::of().background);
}

void ChatPage::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The drawer is not part of the layout, so it has to be placed by hand after each resize.
    placeDrawer();
}

void ChatPage::openEditor() {
    if (!_conversation)
        return;
    _editorOpen = true;
    // A drawer still sliding out is taken up again instead of building a second one; closeEditor
    // disabled it, hence the setEnabled below.
    if (!_drawer) {
        EditorDrawerArgs args;
        args.conversation = _conversation;
        args.projectId = _projectId;
        args.onClose = [this] { closeEditor(); };
        _drawer = MainWindowParts::instance().makeEditorDrawer(args, this);
        _drawer->setObjectName(QStringLiteral("editor-") + _conversation->recipient.value_or(QString()));
    }
    _drawer->setEnabled(true);
    _drawer->show();
    _drawer->raise();
    placeDrawer();
    driveDrawer(true);
}

void ChatPage::closeEditor() {
    if (!_editorOpen)
        return;
    // Cleared before the motion runs back, since the dismissed handler drops the drawer only when
    // this flag is false.
    _editorOpen = false;
    if (_drawer) {
        // No key or click reaches a drawer on its way out.
        QWidget* focused = QApplication::focusWidget();
        // Moved before the drawer is disabled, so the focus stays within the page and Escape keeps
        // working.
        if (focused && _drawer->isAncestorOf(focused))
            setFocus(Qt::OtherFocusReason);
        _drawer->setEnabled(false);
    }
    // A save changes the row in place: its list row and the pane's header show it again.
    if (const auto store = _store.lock()) {
        // The store may be gone, or the row may have left the list meanwhile; indexOf then gives
        // -1 and no row is refreshed.
        if (const qsizetype row = store->activeConversations().items().indexOf(_conversation); row >= 0)
            store->activeConversations().refreshAt(int(row));
    }
    if (_pane.setConversation && _conversation)
        _pane.setConversation(_conversation, _projectId);
    driveDrawer(false);
}

void ChatPage::driveDrawer(bool shown) {
    // With animations off the value jumps straight to its end, 1 for open and 0 for closed.
    if (MotionPolicy::animationsDisabled())
        _drawerMotion->setValue(shown ? 1 : 0);
    else if (shown)
        _drawerMotion->forward();
    else
        _drawerMotion->reverse();
}

void ChatPage::dropDrawer() {
    if (!_drawer)
        return;
    _drawer->hide();
    // Closing can start inside the drawer's own onClose callback, so the widget must outlive the
    // current call; deleteLater frees it from the event loop.
    _drawer->deleteLater();
    _drawer = nullptr;
}

void ChatPage::placeDrawer() {
    if (!_drawer || !_pane.widget)
        return;
    // Over the pane, from one full width beyond the end edge to its place.
    const QRect area = _pane.widget->geometry();
    // With a pane 800 wide starting at x = 0 and dw = 400, a curved value of 0 gives shift 400 and
    // x = 800, just outside; 0.25 gives x = 700 and 1 gives x = 400. The + 1 is there because
    // QRect::right() is the last column inside, 799. visualRect mirrors the result for
    // right-to-left layouts.
    const int dw = std::min(area.width(), kDrawerMaxWidth);
    const int shift = int(std::lround((1.0 - _drawerMotion->curved()) * dw));
    const QRect logical(area.right() + 1 - dw + shift, area.top(), dw, area.height());
    _drawer->setGeometry(QStyle::visualRect(layoutDirection(), rect(), logical));
}

// Closes one layer at a time: the first press shuts an open editor, the next one leaves the page.
void ChatPage::escape() {
    if (_editorOpen)
        closeEditor();
    else
        leave();
}

void ChatPage::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    QWidget* focused = QApplication::focusWidget();
    // A child that already has the focus keeps it; only focus outside the page, or none, is pulled
    // in.
    if (!focused || (focused != this && !isAncestorOf(focused)))
        setFocus(Qt::OtherFocusReason);
}

void ChatPage::leave() {
    Router* router = Router::instance();
    // A second call after the page has been left finds another entry on top and does nothing, so
    // no further page is popped.
    if (router && router->current().id == _entry) {
        if (router->stack().size() >= 2)
            router->pop();
        else
            router->replaceAll(RouteNames::kMain);
    }
}

} // namespace korva
