/*
 * Lays out a two-page pane, with an empty state at index 0 and a conversation at index 1, and
 * keeps it in step with a ChatPaneController. Signals from the controller, the theme and the
 * setters end in four render methods, which read the current state afresh and can be run again at
 * no risk of piling up changes. The status panel is the one widget that moves: it stands in the
 * pane's own column or, through an override callback, inside the chat view. It must therefore be
 * fetched back before that view is deleted. Whether sending is allowed is worked out together with
 * the bottom area.
 */
#include "views/chat/chat_pane.h"

#include "kit/korva_avatar.h"
#include "kit/korva_text.h"
#include "l10n/app_translations.h"
#include "theme/korva_colors.h"
#include "theme/theme.h"
#include "views/chat/window_status_panel_view.h"
#include "views/main/pane_parts.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace korva {

namespace {

// Shared by the real header and the placeholder of the empty state, so the line under the header
// does not jump when the pages switch.
constexpr int kHeaderHeight = 60;

// The AI-hosting dot of the header.
class AiDot : public QWidget {
public:
    explicit AiDot(QWidget* parent)
        : QWidget(parent) {
        setFixedSize(10, 10);
    }
    // A plain field: setting it repaints nothing, so the caller has to call update() afterwards.
    bool enabled = false;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(enabled ? KorvaColors::of().accent : KorvaColors::of().online);
        // The circle is drawn 8 by 8 inside the 10 by 10 widget, which leaves its smoothed edge
        // room on each side.
        p.drawEllipse(QRectF(rect()).adjusted(1, 1, -1, -1));
    }
};

// A bar with a border line at its bottom.
class HeaderBar : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        const KorvaColors& c = KorvaColors::of();
        p.fillRect(rect(), c.background);
        // The last pixel row: at a height of 60 the line lies at y = 59.
        p.fillRect(QRect(0, height() - 1, width(), 1), c.border);
    }
};

// A plain-text label on a rounded pill of its Window colour.
class PillLabel : public QLabel {
public:
    using QLabel::QLabel;

protected:
    void paintEvent(QPaintEvent* event) override {
        {
            // The inner block ends this painter before QLabel opens its own; two painters must not
            // be active on one widget at the same time. The pill also has to come first, or it
            // would cover the text.
            QPainter p(this);
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(Qt::NoPen);
            p.setBrush(palette().color(QPalette::Window));
            // A radius of half the height makes the ends full half circles: a label 20 pixels high
            // gets a radius of 10.
            p.drawRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
        }
        QLabel::paintEvent(event);
    }
};

// A missing value and one of blanks alone both come out as an empty string, so callers need a
// single isEmpty() test.
QString trimmed(const std::optional<QString>& t) {
    return t ? t->trimmed() : QString();
}

} // namespace

// Builds both pages once; later changes just fill, show or hide what stands here. The connections
// and the first _renderTexts() come last because the render methods use nearly all of these
// widgets without null checks.
ChatPane::ChatPane(std::shared_ptr<ChatPaneEngine> engine, std::shared_ptr<ReplyWindowQueries> queries,
                   QWidget* parent)
    : QWidget(parent)
    , _state(new ChatPaneController(std::move(engine), std::move(queries), this))
    , _pages(new QStackedWidget(this)) {
    setObjectName(QStringLiteral("desktop_chat_pane"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(_pages);

    // Empty state: a placeholder header of the same height, then the texts at the top left.
    auto* empty = new QWidget;
    auto* emptyColumn = new QVBoxLayout(empty);
    emptyColumn->setContentsMargins(0, 0, 0, 0);
    emptyColumn->setSpacing(0);
    auto* placeholder = new HeaderBar(empty);
    placeholder->setFixedHeight(kHeaderHeight);
    emptyColumn->addWidget(placeholder);
    auto* emptyTexts = new QVBoxLayout;
    emptyTexts->setContentsMargins(24, 24, 24, 24);
    emptyTexts->setSpacing(6);
    _emptyTitle = new QLabel(empty);
    _emptyDetail = new QLabel(empty);
    for (QLabel* l : {_emptyTitle, _emptyDetail}) {
        // Plain text keeps markup characters in a translation from being read as rich text.
        l->setTextFormat(Qt::PlainText);
        l->setWordWrap(true);
        emptyTexts->addWidget(l);
    }
    _emptyTitle->setObjectName(QStringLiteral("desktop_empty_chat_title"));
    _emptyTitle->setFont(text::font(16, 600));
    _emptyDetail->setFont(text::font(13, 400));
    emptyColumn->addLayout(emptyTexts);
    emptyColumn->addStretch(1);
    // Has to be the first page added: _renderHeader() and showsEmptyState() rely on index 0 being
    // the empty state.
    _pages->addWidget(empty);

    // Conversation.
    auto* page = new QWidget;
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    _header = new HeaderBar(page);
    _header->setObjectName(QStringLiteral("desktop_chat_header"));
    _header->setFixedHeight(kHeaderHeight);
    auto* bar = new QHBoxLayout(_header);
    // The bottom margin of 1 keeps the header's widgets off the border line that HeaderBar paints
    // there.
    bar->setContentsMargins(16, 0, 16, 1);
    bar->setSpacing(10);
    _avatar = new KorvaAvatar(std::nullopt, 36, 14, _header);
    _title = new PaneText(
        15, 600, [] { return KorvaColors::of().primary; }, _header);
    _title->setObjectName(QStringLiteral("desktop_chat_title"));
    _aiDot = new AiDot(_header);
    _aiDot->setObjectName(QStringLiteral("desktop_chat_ai_dot"));
    _noLeadTag = new PillLabel(_header);
    _noLeadTag->setTextFormat(Qt::PlainText);
    _noLeadTag->setObjectName(QStringLiteral("desktop_no_lead_tag"));
    _noLeadTag->setFont(text::font(11, 600));
    _noLeadTag->setContentsMargins(8, 2, 8, 2);
    // Fixed in both directions, the label stays at its size hint and the pill hugs its text
    // instead of stretching with the bar.
    _noLeadTag->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    _refresh = new PaneButton(PaneButton::Look::icon, _header);
    _refresh->setObjectName(QStringLiteral("desktop_window_refresh"));
    _editButton = new PaneButton(PaneButton::Look::bordered, _header);
    _editButton->setObjectName(QStringLiteral("desktopContactDetailsButton"));
    bar->addWidget(_avatar);
    // The title alone has a stretch, so it takes the spare width and pushes the dot, the tag and
    // the buttons to the right edge.
    bar->addWidget(_title, 1);
    bar->addWidget(_aiDot);
    bar->addWidget(_noLeadTag, 0, Qt::AlignVCenter);
    bar->addWidget(_refresh);
    bar->addWidget(_editButton);
    column->addWidget(_header);

    _loadFailure = new WindowStatusPanelView(page);
    _loadFailure->setObjectName(QStringLiteral("desktop_messages_load_failed"));
    column->addWidget(_loadFailure);
    // An empty slot with the column's only stretch: a view mounted later gets all the height that
    // the header, panels and composer leave.
    _viewSlot = new QVBoxLayout;
    _viewSlot->setContentsMargins(0, 0, 0, 0);
    column->addLayout(_viewSlot, 1);
    _statusPanel = new WindowStatusPanelView(page);
    column->addWidget(_statusPanel);
    _conversationPage = page;
    _bottomColumn = column;
    // Comes after the status panel in the column; _takePanelBack() uses this slot to find the
    // panel's place again.
    _composerSlot = new QVBoxLayout;
    _composerSlot->setContentsMargins(0, 0, 0, 0);
    column->addLayout(_composerSlot);
    _pages->addWidget(page);

    connect(_refresh, &QAbstractButton::clicked, _state, [this] { _state->refreshWindow(true); });
    // The handler is looked up at click time, so it may be set or replaced after construction.
    connect(_editButton, &QAbstractButton::clicked, this, [this] {
        if (_editContact)
            _editContact();
    });
    connect(_statusPanel, &WindowStatusPanelView::actionTriggered, _state,
            &ChatPaneController::runPanelAction);
    connect(_loadFailure, &WindowStatusPanelView::actionTriggered, _state,
            &ChatPaneController::retryMessages);
    // The load-failure panel is left out here because it depends on the conversation and the
    // stored error, not on the reply window.
    connect(_state, &ChatPaneController::windowChanged, this, [this] {
        _renderHeader();
        _renderBottom();
    });
    connect(_state, &ChatPaneController::conversationChanged, this, [this] {
        _renderHeader();
        _renderBottom();
        _renderLoadFailure();
    });
    // Label and tag colours are copied into palettes, so a theme change has to run through
    // _renderTexts() to reach them.
    connect(&Theme::instance(), &Theme::changed, this, &ChatPane::_renderTexts);
    _renderTexts();
}

// Detaches the controller while the child widgets still exist; QWidget's destructor deletes the
// children after this body has run.
ChatPane::~ChatPane() {
    _state->detach();
}

// The flag is set before start(), so a nested call from there would count as a new selection. The
// three renders run directly, whether or not the controller emitted a signal.
void ChatPane::setConversation(ContactsModelPtr conversation, std::optional<QString> projectId) {
    if (!_started) {
        _started = true;
        _state->start(std::move(conversation), std::move(projectId));
    } else {
        _state->setArguments(std::move(conversation), std::move(projectId));
    }
    _renderHeader();
    _renderBottom();
    _renderLoadFailure();
}

// The cursor follows the handler: an empty function brings back the arrow, and a click then does
// nothing.
void ChatPane::setEditContactHandler(std::function<void()> handler) {
    _editContact = std::move(handler);
    _editButton->setCursor(_editContact ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

// The null override puts the pane itself in charge of placing the status panel.
void ChatPane::setChatView(QWidget* view) {
    setChatView(view, nullptr);
}

// Swaps the view and its override as a pair. A call with the view already mounted returns before
// the override is looked at, so a new override takes effect only along with a different view.
void ChatPane::setChatView(QWidget* view, std::function<void(QWidget* panel)> composerOverride) {
    if (_chatView == view)
        return;
    // The panel may stand inside the old view: take it back before the view goes.
    if (_override && _overrideHanded)
        _override(nullptr);
    _overrideHanded = false;
    // Without this, a panel that is a child of the old view would be deleted with it and
    // _statusPanel would dangle.
    _takePanelBack();
    delete _chatView;
    _chatView = view;
    _override = std::move(composerOverride);
    if (view)
        _viewSlot->addWidget(view);
    // A panel that still stands is handed to the new override here, since _overrideHanded was
    // cleared above.
    _renderBottom();
}

void ChatPane::setBanner(QWidget* banner) {
    if (_banner == banner)
        return;
    delete _banner;
    _banner = banner;
    // The header is item 0 of the column, so the banner becomes item 1, above the load-failure
    // panel.
    if (banner)
        _bottomColumn->insertWidget(_bottomColumn->indexOf(_header) + 1, banner);
}

void ChatPane::setComposer(QWidget* composer) {
    if (_composer == composer)
        return;
    delete _composer;
    _composer = composer;
    if (composer)
        _composerSlot->addWidget(composer);
    // Brings the new composer into line at once: it is hidden and disabled if a panel stands or no
    // conversation is open.
    _renderBottom();
}

// Does nothing while the panel is still a child of the conversation page. Otherwise it comes back
// hidden, directly above the composer slot; showing it again is up to _renderBottom().
void ChatPane::_takePanelBack() {
    if (_statusPanel->parentWidget() == _conversationPage)
        return;
    _statusPanel->hide();
    _statusPanel->setParent(_conversationPage);
    _bottomColumn->insertWidget(_bottomColumn->indexOf(_composerSlot), _statusPanel);
}

void ChatPane::setAiHostStatus(bool known, bool enabled) {
    _aiKnown = known;
    _aiEnabled = enabled;
    _renderHeader();
}

void ChatPane::setLoadError(std::optional<QString> error) {
    _loadError = std::move(error);
    _renderLoadFailure();
}

bool ChatPane::showsEmptyState() const {
    return _pages->currentIndex() == 0;
}

// Picks the page first and stops there without a conversation, so the header widgets keep their
// old contents unseen on the hidden page.
void ChatPane::_renderHeader() {
    const ContactsModelPtr& c = _state->conversation();
    _pages->setCurrentIndex(c ? 1 : 0);
    if (!c)
        return;
    const QString name = c->displayName();
    _avatar->setName(name.isEmpty() ? std::nullopt : std::optional<QString>(name));
    _title->setText(name.isEmpty() ? AppTranslations::tr(QStringLiteral("chat")) : name);
    _aiDot->setVisible(_aiKnown);
    // The header declares the dot as a QWidget because AiDot is local to this source file. The
    // cast holds since the constructor creates an AiDot for it.
    static_cast<AiDot*>(_aiDot)->enabled = _aiEnabled;
    _aiDot->update();
    // A lead id made of blanks counts as none, so the tag shows for it too.
    _noLeadTag->setVisible(trimmed(c->leadId).isEmpty());
    _refresh->setEnabled(!_state->checking());
}

// Decides who shows the status panel, then the composer, then whether sending is allowed. The
// panel is filled before it is shown or handed over, so it never appears with the previous texts.
void ChatPane::_renderBottom() {
    const auto panel = _state->panel();
    const bool conversation = bool(_state->conversation());
    if (panel)
        _statusPanel->setPanel(*panel);
    if (_override) {
        // The view places the panel in the composer's stead and hides its composer.
        if (panel && !_overrideHanded) {
            _overrideHanded = true;
            _override(_statusPanel);
        } else if (!panel && _overrideHanded) {
            _overrideHanded = false;
            _override(nullptr);
            // Runs after the view was told to let go, so the view can still take the panel out of
            // its own layout first.
            _takePanelBack();
        }
    } else {
        _statusPanel->setVisible(bool(panel));
    }
    const bool allowed = conversation && !panel;
    if (_composer) {
        if (allowed) {
            _composer->setEnabled(true);
            _composer->show();
        } else {
            // Disabled as well as hidden: a disabled widget takes no keys, its shortcuts
            // stay quiet and the focus leaves it; its contents stay as typed.
            _composer->setEnabled(false);
            _composer->hide();
        }
    }
    // Emits on a real change only, and last, when the widgets and sendAllowed() already agree.
    // Example: a conversation opens without a panel (true), a panel appears (false), another
    // replaces it (no signal).
    if (allowed != _sendAllowed) {
        _sendAllowed = allowed;
        Q_EMIT sendAllowedChanged(allowed);
    }
}

// An error alone is not enough: the panel needs an open conversation whose request status is
// waiting. The stored error stays, so it can show later when the status fits.
void ChatPane::_renderLoadFailure() {
    const ContactsModelPtr& c = _state->conversation();
    const bool show = c && c->requestStatus == ContactsModel::kRequestWaiting && _loadError.has_value();
    if (show)
        _loadFailure->setTexts(AppTranslations::tr(QStringLiteral("desktopMessagesLoadFailed")), *_loadError,
                               true, AppTranslations::tr(QStringLiteral("retry")));
    _loadFailure->setVisible(show);
}

// Sets what depends on language or theme. The other renders follow because the fallback title and
// the load-failure texts are translated as well.
void ChatPane::_renderTexts() {
    const KorvaColors& c = KorvaColors::of();
    _emptyTitle->setText(AppTranslations::tr(QStringLiteral("desktopEmptyChatTitle")));
    _emptyDetail->setText(AppTranslations::tr(QStringLiteral("desktopEmptyChatDetail")));
    text::setInk(_emptyTitle, c.primary);
    text::setInk(_emptyDetail, c.textSecondary);
    _noLeadTag->setText(AppTranslations::tr(QStringLiteral("desktopNoLeadIdTag")));
    QPalette tag = _noLeadTag->palette();
    tag.setColor(QPalette::WindowText, c.warning);
    // PillLabel paints its background from this Window colour.
    tag.setColor(QPalette::Window, c.warningSoft);
    _noLeadTag->setPalette(tag);
    _aiDot->setAccessibleName(AppTranslations::tr(QStringLiteral("ai_hosted")));
    _refresh->setAccessibleName(AppTranslations::tr(QStringLiteral("desktopWindowRefresh")));
    _editButton->setText(AppTranslations::tr(QStringLiteral("contactDetails")));
    _editButton->setAccessibleName(_editButton->text());
    _renderHeader();
    _renderBottom();
    _renderLoadFailure();
    update();
}

// The base class still gets the event after the texts are renewed.
void ChatPane::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange)
        _renderTexts();
    QWidget::changeEvent(event);
}

void ChatPane::paintEvent(QPaintEvent*) {
    QPainter(this).fillRect(rect(), KorvaColors::of().background);
}

} // namespace korva
