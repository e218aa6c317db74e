#include "views/main/chat_page.h"

#include "controllers/contacts_controller.h"
#include "framework/dependency_registry.h"
#include "framework/route_names.h"
#include "kit/korva_buttons.h"
#include "l10n/app_translations.h"
#include "theme/korva_colors.h"
#include "theme/theme.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QPainter>
#include <QPointer>
#include <QShortcut>
#include <QTimer>
#include <QVBoxLayout>

namespace korva {

std::optional<ChatPage::Target> ChatPage::resolve(const QVariantMap& arguments,
                                                  const ContactsController* store) {
    if (!store)
        return std::nullopt;
    const QVariant contact = arguments.value(QStringLiteral("contact"));
    const QVariant project = arguments.value(QStringLiteral("projectId"));
    if (!contact.canConvert<ContactsModelPtr>() || project.typeId() != QMetaType::QString)
        return std::nullopt;
    const auto row = contact.value<ContactsModelPtr>();
    const QString projectId = project.toString();
    // The payload's project reaches REST paths: only the store's own, well-formed id goes.
    if (!row || !store->projectId() || *store->projectId() != projectId ||
        !ContactsController::isObjectId(projectId))
        return std::nullopt;
    auto& rows = const_cast<ContactsController*>(store)->activeConversations();
    if (!rows.items().contains(row))
        return std::nullopt;
    return Target{row, projectId};
}

ChatPage::ChatPage(const RouteEntry& entry, QWidget* parent)
    : QWidget(parent)
    , _entry(entry.id) {
    setObjectName(QStringLiteral("chatPage"));
    // Takes the focus from the window beneath, so that window's keys stay dormant meanwhile.
    setFocusPolicy(Qt::ClickFocus);
    connect(&Theme::instance(), &Theme::changed, this, qOverload<>(&QWidget::update));

    auto& registry = DependencyRegistry::instance();
    std::shared_ptr<ContactsController> store;
    if (registry.isRegistered<ContactsController>())
        store = registry.find<ContactsController>();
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
    if (target) {
        args.conversation = target->conversation;
        args.projectId = target->projectId;
    }
    args.controller = ChatControllerSource::routeType;
    _pane = MainWindowParts::instance().makeChatPane(args, this);
    column->addWidget(_pane.widget, 1);

    // Keys bound to the page only: the main window's keys stay dormant beneath it.
    for (const QKeySequence& keys : {QKeySequence(Qt::Key_Escape), QKeySequence(Qt::ALT | Qt::Key_Left)}) {
        auto* shortcut = new QShortcut(keys, this);
        shortcut->setContext(Qt::WidgetWithChildrenShortcut);
        connect(shortcut, &QShortcut::activated, this, &ChatPage::leave);
    }

    if (!_accepted) {
        // The router may be building this page right now: open "/main" once that is done.
        QTimer::singleShot(0, this, [this] {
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

void ChatPage::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    QWidget* focused = QApplication::focusWidget();
    if (!focused || (focused != this && !isAncestorOf(focused)))
        setFocus(Qt::OtherFocusReason);
}

void ChatPage::leave() {
    Router* router = Router::instance();
    if (router && router->current().id == _entry) {
        if (router->stack().size() >= 2)
            router->pop();
        else
            router->replaceAll(RouteNames::kMain);
    }
}

} // namespace korva
