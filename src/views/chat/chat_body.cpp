/*
 * Holds the message area of a chat and shows one of four stacked pages: spinner, load error, "no
 * messages" or the list. Setters store what the owner reports about loading, errors and emptiness,
 * and updateArea derives the page from that and from the row count. Clicks in the list come in as
 * signals; some are passed on to the owner, others open a menu, sheet or dialog, or go to the
 * media object. stateChanged follows real changes of the loading, error and empty flags.
 */
#include "views/chat/chat_body.h"

#include "kit/korva_activity_spinner.h"
#include "kit/korva_empty_state.h"
#include "kit/korva_text.h"
#include "l10n/app_translations.h"
#include "theme/korva_colors.h"
#include "theme/theme.h"
#include "utils/wait_guard.h"
#include "views/chat/bubble_media.h"
#include "views/chat/message_bubble_delegate.h"
#include "views/chat/message_list_view.h"
#include "views/chat/send_error_details.h"
#include "views/chat/translation_language_sheet.h"

#include <QClipboard>
#include <QEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace korva {

namespace {

// An exclamation mark in a circle, for the error placeholder.
QIcon alertIcon() {
    // The ink is read from the theme at the time of the call and is then fixed in the pixmap. The
    // circle plus half its pen reaches from 3.25 to 44.75, inside the 48 px square.
    QPixmap pix(48, 48);
    pix.fill(Qt::transparent);
    QPainter p(&pix);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor ink = KorvaColors::of().textSecondary;
    p.setPen(QPen(ink, 3.5));
    p.drawEllipse(QRectF(5, 5, 38, 38));
    p.setPen(QPen(ink, 4, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(24, 14), QPointF(24, 27));
    p.drawPoint(QPointF(24, 34));
    return QIcon(pix);
}

} // namespace

ChatBody::ChatBody(QWidget* parent)
    : QWidget(parent)
    , _rows(new ChatRowsModel(this))
    , _list(new MessageListView(_rows, this))
    , _stack(new QStackedLayout(this))
    , _spinner(new KorvaActivitySpinner(10, KorvaColors::of().textSecondary))
    , _errorPage(new QWidget)
    , _noMessages(new QLabel) {
    _stack->setContentsMargins(0, 0, 0, 0);

    // The pages go into the stack in the order of the Area values: spinner, error, no messages,
    // list. updateArea uses the enum value as the page index, so the two orders must change
    // together.
    auto* spinnerPage = new QWidget;
    auto* spinnerLayout = new QVBoxLayout(spinnerPage);
    spinnerLayout->addStretch();
    spinnerLayout->addWidget(_spinner, 0, Qt::AlignCenter);
    spinnerLayout->addStretch();
    _stack->addWidget(spinnerPage);

    // The page stays empty until setLoadError puts a placeholder into this layout.
    auto* errorLayout = new QVBoxLayout(_errorPage);
    errorLayout->setContentsMargins(0, 0, 0, 0);
    _stack->addWidget(_errorPage);

    _noMessages->setTextFormat(Qt::PlainText);
    _noMessages->setAlignment(Qt::AlignCenter);
    _noMessages->setFont(text::font(14));
    _noMessages->setText(AppTranslations::tr(QStringLiteral("no_messages")));
    _stack->addWidget(_noMessages);

    _stack->addWidget(_list);

    // Palette and spinner keep the colour they were given, so they are set again on each theme
    // change. For the rows a repaint is enough, and no new layout is made.
    const auto recolour = [this] {
        QPalette pal = _noMessages->palette();
        pal.setColor(QPalette::WindowText, KorvaColors::of().textSecondary);
        _noMessages->setPalette(pal);
        _spinner->setColor(KorvaColors::of().textSecondary);
        _list->viewport()->update();
    };
    // The signal reports later changes only, so the first colouring needs a direct call.
    recolour();
    connect(&Theme::instance(), &Theme::changed, this, recolour);

    connect(_list, &MessageListView::loadOlderRequested, this, &ChatBody::loadOlderRequested);
    connect(_list, &MessageListView::resendRequested, this, &ChatBody::resendRequested);
    connect(_list, &MessageListView::messageMenuRequested, this, &ChatBody::openMessageMenu);
    connect(_list, &MessageListView::quotedMessageRequested, this, &ChatBody::scrollToMessageRequested);
    connect(_list, &MessageListView::sendErrorDetailsRequested, this,
            [this](const MessageModelPtr& m) { SendErrorDetailsDialog::open(this, *m); });
    connect(_list, &MessageListView::translationMenuRequested, this,
            [this](const MessageModelPtr& m, QPoint) {
                // The sheet can outlast both the message and this widget. The callback holds the
                // message weakly, so it does not keep it in memory, and emits only if both still
                // exist.
                std::weak_ptr<MessageModel> weak = m;
                TranslationLanguageSheet::open(
                    this, m->translatedTo, [this, alive = WaitGuard::of(this), weak](const QString& code) {
                        if (const MessageModelPtr message = weak.lock(); message && alive)
                            Q_EMIT translateToRequested(message, code);
                    });
            });
    connect(_list, &MessageListView::quotedMediaRequested, this, [this](const MessageModelPtr& quoted) {
        const QString url = quotedMediaUrl(*quoted);
        // The address comes out of a message, so it is checked before anything is opened, here and
        // in the two handlers below. Without a media object the click does nothing.
        if (_media && bubble::isAllowedMediaUrl(url))
            _media->openMedia(quoted->resolvedType(), url, _list->viewport());
    });
    connect(_list, &MessageListView::quotedAudioToggled, this,
            [this](const QString& url, const QString& key) {
                if (_media && bubble::isAllowedMediaUrl(url))
                    _media->toggleAudio(url, key);
            });
    connect(_list, &MessageListView::mediaActivated, this,
            [this](const MessageModelPtr& m, MediaArea area, const QString& url, const QString& key,
                   QPointF pos) {
                if (_media && bubble::isAllowedMediaUrl(url))
                    _media->activateContent(area, *m, url, key, pos, _list->viewport());
            });
    // The page depends on whether there are messages, so each change to the rows has to choose it
    // again; otherwise the first message could arrive behind the "no messages" page.
    connect(_rows, &QAbstractItemModel::rowsInserted, this, &ChatBody::updateArea);
    connect(_rows, &QAbstractItemModel::rowsRemoved, this, &ChatBody::updateArea);
    connect(_rows, &QAbstractItemModel::modelReset, this, &ChatBody::updateArea);
    updateArea();
}

ChatBody::~ChatBody() = default;

void ChatBody::setMessages(QAbstractItemModel* model, ChatRowsModel::MessageAt messageAt,
                           ChatRowsModel::SourceOrder order) {
    _rows->setSource(model, std::move(messageAt), order);
    updateArea();
}

// The viewer is used by the delegate that lays out the rows, so layouts made for the previous one
// must go.
void ChatBody::setViewer(const BubbleViewer& viewer) {
    _list->bubbleDelegate()->setViewer(viewer);
    _list->relayoutAll();
}

void ChatBody::setQuoteFinder(std::function<MessageModelPtr(const QString&)> finder) {
    _list->bubbleDelegate()->setQuoteFinder(std::move(finder));
    _list->relayoutAll();
}

// Needs no new layout: the function is asked each time a message menu opens.
void ChatBody::setTranslateOffered(std::function<bool(const MessageModel&)> offered) {
    _translateOffered = std::move(offered);
}

void ChatBody::setMedia(BubbleMedia* media) {
    if (_media)
        disconnect(_media, nullptr, this, nullptr);
    _media = media;
    _list->bubbleDelegate()->setMedia(media);
    if (media) {
        // A repaint draws the rows as already measured; the relayout signal is for changes that
        // make the measured sizes stale.
        connect(media, &BubbleMedia::repaintNeeded, this, [this] { _list->viewport()->update(); });
        connect(media, &BubbleMedia::relayoutNeeded, _list, &MessageListView::relayoutAll);
    }
}

void ChatBody::setLoading(bool loading) {
    if (loading == _loading)
        return;
    _loading = loading;
    updateArea();
    Q_EMIT stateChanged();
}

// The placeholder takes its texts when it is built, so a new error gets a new widget. An equal
// error returns early and leaves the present one in place.
void ChatBody::setLoadError(std::optional<QString> error) {
    if (error == _loadError)
        return;
    _loadError = std::move(error);
    if (_error) {
        // Deletion waits for the event loop because this can be reached from the widget's own
        // retry button, by way of retryRequested; deleting at once would destroy it during its
        // click.
        _error->deleteLater();
        _error = nullptr;
    }
    if (_loadError) {
        _error = new KorvaEmptyState(
            alertIcon(), *_loadError, AppTranslations::tr(QStringLiteral("network_no_connection")),
            AppTranslations::tr(QStringLiteral("retry")), [this] { Q_EMIT retryRequested(); }, _errorPage);
        _errorPage->layout()->addWidget(_error);
    }
    updateArea();
    Q_EMIT stateChanged();
}

void ChatBody::setEmptyConversation(bool empty) {
    if (empty == _empty)
        return;
    _empty = empty;
    updateArea();
    Q_EMIT stateChanged();
}

bool ChatBody::isLoadingMore() const {
    return _rows->isLoadingMore();
}

// The flag lives in the rows model alone, so there is no second copy here that could differ from
// it.
void ChatBody::setLoadingMore(bool loadingMore) {
    if (loadingMore == _rows->isLoadingMore())
        return;
    _rows->setLoadingMore(loadingMore);
    Q_EMIT stateChanged();
}

// Any message at all wins: with 20 rows, loading or an error leaves the list in view. Without rows
// the order is spinner, error, "no messages", so a retry shows the spinner even while the old
// error is still stored. With no flag set the empty list is shown.
void ChatBody::updateArea() {
    const bool none = _rows->messageCount() == 0;
    Area area = Area::list;
    if (_loading && none)
        area = Area::spinner;
    else if (none && _loadError)
        area = Area::error;
    else if (none && _empty)
        area = Area::noMessages;
    _area = area;
    _stack->setCurrentIndex(int(area));
}

void ChatBody::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) {
        // Rows hold translated texts (load-failed rows, labels, pills): lay them out again.
        _list->relayoutAll();
        _noMessages->setText(AppTranslations::tr(QStringLiteral("no_messages")));
        updateArea();
        if (_loadError) {
            // setLoadError ignores a value equal to the stored one, so the stored one is emptied
            // first. That makes it build the placeholder again in the new language; stateChanged
            // is emitted as well.
            const auto error = std::exchange(_loadError, std::nullopt);
            setLoadError(error);
        }
    }
    QWidget::changeEvent(event);
}

void ChatBody::scrollToNewest() {
    _list->scrollToNewest();
}

bool ChatBody::scrollToMessage(const QString& id) {
    return _list->scrollToMessageId(id);
}

// Entries are built afresh for each opening, from what the message allows at that moment. Their
// callbacks run later and must not count on the message or this widget still being there.
void ChatBody::openMessageMenu(const MessageModelPtr& message, QPoint globalPos) {
    if (!message)
        return;
    // With no function set, translation is not offered.
    const bool translate = _translateOffered && _translateOffered(*message);
    QList<MessageContextMenu::Entry> entries;
    std::weak_ptr<MessageModel> weak = message;
    const WaitGuard alive = WaitGuard::of(this);
    for (MessageMenuAction action : messageMenuEntries(*message, translate)) {
        switch (action) {
        case MessageMenuAction::copy: {
            // The text is copied out now, so this entry works even if the message is gone by the
            // time it is chosen. A message without text gives an empty string.
            const QString text = message->text.value_or(QString());
            entries.append({action, AppTranslations::tr(QStringLiteral("msg_copy")), [this, alive, text] {
                                // The clipboard does not depend on this widget, so it is filled
                                // before the check; only the signal needs the widget alive.
                                QGuiApplication::clipboard()->setText(text);
                                if (alive)
                                    Q_EMIT messageCopied(text);
                            }});
            break;
        }
        case MessageMenuAction::quote:
            // Quoting needs the message itself and not just its text, so nothing happens once it
            // is gone. Translating works the same way.
            entries.append({action, AppTranslations::tr(QStringLiteral("msg_quote")), [this, alive, weak] {
                                if (const MessageModelPtr m = weak.lock(); m && alive)
                                    Q_EMIT quoteRequested(m);
                            }});
            break;
        case MessageMenuAction::translate:
            entries.append(
                {action, AppTranslations::tr(QStringLiteral("msg_translate")), [this, alive, weak] {
                     if (const MessageModelPtr m = weak.lock(); m && alive)
                         Q_EMIT translateRequested(m);
                 }});
            break;
        }
    }
    // An earlier menu is closed before its pointer is overwritten, so two do not stay open
    // together.
    if (_menu)
        _menu->dismiss();
    _menu = MessageContextMenu::open(this, globalPos, std::move(entries));
}

} // namespace korva
