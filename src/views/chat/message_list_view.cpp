#include "views/chat/message_list_view.h"

#include "views/chat/bubble_media.h"
#include "views/chat/chat_rows_model.h"
#include "views/chat/message_bubble_delegate.h"
#include "views/chat/quote_description.h"

#include <QEasingCurve>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>

namespace korva {

namespace {
constexpr int kBottomSlack = 2;
constexpr int kPressSlop = 8;
} // namespace

MessageListView::MessageListView(ChatRowsModel* rows, QWidget* parent)
    : QListView(parent)
    , _rows(rows)
    , _delegate(new MessageBubbleDelegate(rows, this)) {
    setFrameShape(QFrame::NoFrame);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setUniformItemSizes(false);
    setResizeMode(QListView::Fixed);
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
    viewport()->setAutoFillBackground(false);
    setAttribute(Qt::WA_TranslucentBackground);
    setItemDelegate(_delegate);
    verticalScrollBar()->setSingleStep(24);

    // The position is taken before the view's own handlers see a change (they clear the
    // item positions), so these connections come before setModel's.
    connect(rows, &QAbstractItemModel::rowsAboutToBeInserted, this, [this] { captureAnchor(); });
    connect(rows, &QAbstractItemModel::rowsAboutToBeRemoved, this, [this] { captureAnchor(); });
    connect(rows, &QAbstractItemModel::rowsAboutToBeMoved, this, [this] { captureAnchor(); });
    connect(rows, &QAbstractItemModel::rowsMoved, this, [this] { scheduleDelayedItemsLayout(); });
    connect(rows, &QAbstractItemModel::modelAboutToBeReset, this, [this] {
        _delegate->clear();
        _anchorPending = true;
        _stickToBottom = true; // a new conversation opens at its newest message
        _anchors.clear();
        _pagedAtCount = -1;
    });
    // A quoted message may come with any new row, older page or live message.
    connect(rows, &QAbstractItemModel::rowsInserted, this, [this] { _delegate->forgetUnresolvedQuotes(); });
    connect(
        _delegate, &MessageBubbleDelegate::rowHeightsStale, this,
        [this] {
            captureAnchor();
            scheduleDelayedItemsLayout();
        },
        Qt::QueuedConnection);
    setModel(rows);
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this] {
        if (!_laying)
            maybeLoadOlder();
    });

    connect(&_scroll, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& v) { verticalScrollBar()->setValue(v.toInt()); });

    // The loading row's spinner turns only while that row exists.
    _spinner.setStartValue(0.0);
    _spinner.setEndValue(1.0);
    _spinner.setDuration(1000);
    _spinner.setLoopCount(-1);
    connect(&_spinner, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        _delegate->setSpinnerPhase(v.toDouble());
        if (_rows->isLoadingMore())
            viewport()->update(visualRect(_rows->index(0)));
    });
    connect(rows, &QAbstractItemModel::rowsInserted, this, [this] {
        if (_rows->isLoadingMore() && _spinner.state() != QAbstractAnimation::Running)
            _spinner.start();
    });
    connect(rows, &QAbstractItemModel::rowsRemoved, this, [this] {
        if (!_rows->isLoadingMore())
            _spinner.stop();
    });
}

MessageListView::~MessageListView() = default;

void MessageListView::relayoutAll() {
    _delegate->clear();
    captureAnchor();
    scheduleDelayedItemsLayout();
}

bool MessageListView::isAtBottom() const {
    const QScrollBar* bar = verticalScrollBar();
    return bar->value() >= bar->maximum() - kBottomSlack;
}

void MessageListView::scrollToNewest() {
    executeDelayedItemsLayout();
    verticalScrollBar()->setValue(verticalScrollBar()->maximum());
    _stickToBottom = true;
}

bool MessageListView::scrollToMessageId(const QString& id) {
    const int row = _rows->rowOfId(id);
    if (row < 0)
        return false;
    executeDelayedItemsLayout();
    scrollTo(_rows->index(row), QAbstractItemView::PositionAtCenter);
    return true;
}

void MessageListView::scrollToRow(int row, double alignment, int durationMs) {
    executeDelayedItemsLayout();
    const QModelIndex index = _rows->index(row);
    if (!index.isValid())
        return;
    QScrollBar* bar = verticalScrollBar();
    const QRect r = visualRect(index);
    const double wantedTop = (1.0 - std::clamp(alignment, 0.0, 1.0)) * (viewport()->height() - r.height());
    const int target =
        std::clamp(bar->value() + int(std::lround(r.top() - wantedTop)), bar->minimum(), bar->maximum());
    _scroll.stop();
    if (durationMs <= 0) {
        bar->setValue(target);
        return;
    }
    _scroll.setStartValue(bar->value());
    _scroll.setEndValue(target);
    _scroll.setDuration(durationMs);
    _scroll.setEasingCurve(QEasingCurve::InOutCubic);
    _scroll.start();
}

void MessageListView::captureAnchor() {
    if (_anchorPending)
        return; // the first capture before a layout holds the position to keep
    _anchorPending = true;
    _stickToBottom = isAtBottom();
    _anchors.clear();
    if (_stickToBottom)
        return;
    // The first row whose top is in view (or the row across the top edge), and those below.
    const int viewH = viewport()->height();
    for (QModelIndex row = indexAt(QPoint(1, 0)); row.isValid(); row = row.siblingAtRow(row.row() + 1)) {
        const int top = visualRect(row).top();
        if (top >= viewH)
            break;
        _anchors.append({QPersistentModelIndex(row), top});
    }
}

const MessageListView::Anchor* MessageListView::liveAnchor() const {
    for (const Anchor& a : _anchors)
        if (a.index.isValid())
            return &a;
    return nullptr;
}

void MessageListView::restoreAnchor() {
    if (!_anchorPending)
        return;
    _anchorPending = false;
    QScrollBar* bar = verticalScrollBar();
    if (_stickToBottom) {
        bar->setValue(bar->maximum());
    } else if (const Anchor* a = liveAnchor()) {
        const int now = visualRect(a->index).top();
        bar->setValue(bar->value() + (now - a->top));
    }
    _anchors.clear();
}

void MessageListView::layoutRowsComingIntoView() {
    if (!_anchorPending)
        return;
    const int count = _rows->rowCount();
    const int viewH = viewport()->height();
    if (count == 0 || viewH <= 0)
        return;
    if (_stickToBottom) {
        int h = 0;
        for (int row = count - 1; row >= 0 && h < viewH; --row)
            h += _delegate->exactRowHeight(row);
    } else if (const Anchor* a = liveAnchor()) {
        int h = a->top;
        for (int row = a->index.row(); row < count && h < viewH; ++row)
            h += _delegate->exactRowHeight(row);
    }
}

void MessageListView::doItemsLayout() {
    _laying = true;
    // The rows that will show after this pass get their real heights first, so one size pass
    // over all rows places them (the loop below is left for the rare miss).
    layoutRowsComingIntoView();
    QListView::doItemsLayout();
    restoreAnchor();
    // Rows far from the viewport carry guessed heights; the rows now in view get their real
    // ones before anything is painted (a few passes at most: each pass only looks up sizes).
    for (int pass = 0; pass < 4 && visibleHeightsStale(); ++pass) {
        captureAnchor();
        QListView::doItemsLayout();
        restoreAnchor();
    }
    _laying = false;
    maybeLoadOlder();
}

bool MessageListView::visibleHeightsStale() const {
    const QModelIndex first = indexAt(QPoint(1, 0));
    if (!first.isValid())
        return false;
    bool stale = false;
    const int viewH = viewport()->height();
    for (int row = first.row(); row < _rows->rowCount(); ++row) {
        const QRect r = visualRect(_rows->index(row));
        if (r.top() >= viewH)
            break;
        if (_delegate->exactRowHeight(row) != r.height())
            stale = true; // keep going: every row in view gets its layout in this pass
    }
    return stale;
}

void MessageListView::maybeLoadOlder() {
    // The far edge: the top. A list too short to scroll shows its top at once.
    const QScrollBar* bar = verticalScrollBar();
    if (bar->value() > bar->minimum() || _rows->isLoadingMore() || _rows->messageCount() == 0)
        return;
    if (_pagedAtCount == _rows->messageCount())
        return; // asked already for this many rows; a page that brings nothing ends it
    _pagedAtCount = _rows->messageCount();
    Q_EMIT loadOlderRequested();
}

void MessageListView::resizeEvent(QResizeEvent* event) {
    const bool wasBottom = isAtBottom();
    if (_delegate->setRowWidth(viewport()->width())) {
        // Text wraps at another width: every row's height may change.
        captureAnchor();
        _stickToBottom = _stickToBottom || wasBottom;
        scheduleDelayedItemsLayout();
    }
    QListView::resizeEvent(event);
    if (wasBottom && !_anchorPending)
        verticalScrollBar()->setValue(verticalScrollBar()->maximum());
}

void MessageListView::rowsInserted(const QModelIndex& parent, int start, int end) {
    QListView::rowsInserted(parent, start, end);
}

void MessageListView::rowsAboutToBeRemoved(const QModelIndex& parent, int start, int end) {
    for (int r = start; r <= end; ++r)
        if (const MessageModelPtr m = _rows->messageAt(r))
            _delegate->forget(m.get());
    QListView::rowsAboutToBeRemoved(parent, start, end);
}

void MessageListView::dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                                  const QList<int>& roles) {
    for (int r = topLeft.row(); r <= bottomRight.row(); ++r)
        if (const MessageModelPtr m = _rows->messageAt(r))
            _delegate->forget(m.get());
    // A changed row may change height (a translation, a failed row): lay out again.
    captureAnchor();
    scheduleDelayedItemsLayout();
    QListView::dataChanged(topLeft, bottomRight, roles);
}

MessageListView::Hit MessageListView::hitAt(QPoint pos) const {
    Hit hit;
    const QModelIndex index = indexAt(pos);
    if (!index.isValid())
        return hit;
    hit.row = index.row();
    hit.message = _rows->messageAt(hit.row);
    const BubbleLayout* layout = _delegate->layoutForRow(hit.row);
    if (!layout || !hit.message)
        return hit;
    const QPoint origin = visualRect(index).topLeft();
    hit.part = layout->hitTest(QPointF(pos - origin));
    QRectF r;
    switch (hit.part) {
    case BubbleHit::bubble:
        r = layout->bubble;
        break;
    case BubbleHit::mediaContent:
        r = layout->content;
        break;
    case BubbleHit::senderLabel:
        r = layout->senderLabel;
        break;
    case BubbleHit::quoteBox:
        r = layout->quoteBox;
        break;
    case BubbleHit::quoteAudio:
        r = layout->quoteAudio;
        break;
    case BubbleHit::translationBox:
        r = layout->translationBox;
        break;
    case BubbleHit::failedChip:
        r = layout->failedChip;
        break;
    case BubbleHit::retryButton:
        r = layout->retryButton;
        break;
    case BubbleHit::none:
        break;
    }
    hit.partRect = r.translated(origin);
    return hit;
}

void MessageListView::mousePressEvent(QMouseEvent* event) {
    _press = hitAt(event->position().toPoint());
    _pressPos = event->position().toPoint();
    _pressButton = event->button();
    _longPressed = false;
    _longPress.reset();
    if (event->button() == Qt::LeftButton && _press.part != BubbleHit::none)
        _longPress = TimerSource::current().singleShot(kLongPressMs, this, [this] { onLongPress(); });
    event->accept(); // no selection, no current item
}

void MessageListView::mouseMoveEvent(QMouseEvent* event) {
    const QPoint pos = event->position().toPoint();
    if (_longPress && (pos - _pressPos).manhattanLength() > kPressSlop)
        _longPress.reset();
    updateCursor(pos);
    QListView::mouseMoveEvent(event);
}

void MessageListView::mouseReleaseEvent(QMouseEvent* event) {
    _longPress.reset();
    const Hit press = std::exchange(_press, Hit{});
    const Qt::MouseButton button = std::exchange(_pressButton, Qt::NoButton);
    if (_longPressed || event->button() != button)
        return;
    const Hit release = hitAt(event->position().toPoint());
    if (release.part == BubbleHit::none || release.part != press.part || release.message != press.message)
        return;
    if (button == Qt::LeftButton)
        activate(release, false, event->globalPosition().toPoint());
    else if (button == Qt::RightButton)
        activate(release, true, event->globalPosition().toPoint());
    event->accept();
}

void MessageListView::mouseDoubleClickEvent(QMouseEvent* event) {
    event->accept(); // a double click is two clicks here, never an edit
}

void MessageListView::onLongPress() {
    _longPressed = true;
    const Hit hit = _press;
    if (!hit.message)
        return;
    const QPoint global = viewport()->mapToGlobal(_pressPos);
    switch (hit.part) {
    case BubbleHit::bubble:
    case BubbleHit::mediaContent:
        Q_EMIT messageMenuRequested(hit.message, global);
        break;
    case BubbleHit::quoteBox:
    case BubbleHit::quoteAudio: {
        const BubbleLayout* layout = _delegate->layoutForRow(hit.row);
        if (layout && layout->quote && layout->quote->body != QuoteDescription::Body::notFound)
            Q_EMIT quotedMessageRequested(layout->facts.quotedId);
        break;
    }
    default:
        break; // the translation box and the rest: nothing on a long press
    }
}

void MessageListView::activate(const Hit& hit, bool secondary, QPoint globalPos) {
    const BubbleLayout* layout = _delegate->layoutForRow(hit.row);
    if (!layout)
        return;
    const bool quoteFound = layout->quote && layout->quote->body != QuoteDescription::Body::notFound;
    if (secondary) {
        switch (hit.part) {
        case BubbleHit::bubble:
        case BubbleHit::mediaContent:
            Q_EMIT messageMenuRequested(hit.message, globalPos);
            break;
        case BubbleHit::quoteBox:
        case BubbleHit::quoteAudio:
            if (quoteFound)
                Q_EMIT quotedMessageRequested(layout->facts.quotedId);
            break;
        case BubbleHit::translationBox:
            Q_EMIT translationMenuRequested(hit.message, globalPos);
            break;
        default:
            break;
        }
        return;
    }
    switch (hit.part) {
    case BubbleHit::retryButton:
        Q_EMIT resendRequested(hit.message);
        break;
    case BubbleHit::failedChip:
        Q_EMIT sendErrorDetailsRequested(hit.message);
        break;
    case BubbleHit::mediaContent: {
        if (!layout->media)
            break;
        const MessageModel& m = *hit.message;
        const QString url = *layout->media == MediaArea::audio
                                ? (m.metadata && m.metadata->src ? *m.metadata->src : QString())
                                : layout->facts.mediaUrl;
        Q_EMIT mediaActivated(hit.message, *layout->media, url, layout->facts.ownId,
                              QPointF(viewport()->mapFromGlobal(globalPos)) - hit.partRect.topLeft());
        break;
    }
    case BubbleHit::quoteAudio:
        if (layout->quote && !layout->quote->url.isEmpty()) {
            Q_EMIT quotedAudioToggled(layout->quote->url, layout->quote->playerKey);
            break;
        }
        [[fallthrough]];
    case BubbleHit::quoteBox: {
        if (!layout->quote)
            break;
        const MessageModelPtr found = layout->quotedMessage.lock();
        const QuoteTapAction action = quoteTapAction(found, false);
        if (action == QuoteTapAction::scrollTo)
            Q_EMIT quotedMessageRequested(layout->facts.quotedId);
        else if (action == QuoteTapAction::openMedia)
            Q_EMIT quotedMediaRequested(found);
        break;
    }
    default:
        break;
    }
}

void MessageListView::updateCursor(QPoint pos) {
    const Hit hit = hitAt(pos);
    bool pointing = false;
    switch (hit.part) {
    case BubbleHit::retryButton:
    case BubbleHit::failedChip:
    case BubbleHit::mediaContent:
    case BubbleHit::quoteAudio:
        pointing = true;
        break;
    case BubbleHit::quoteBox: {
        const BubbleLayout* layout = _delegate->layoutForRow(hit.row);
        pointing = layout && layout->quote && layout->quote->body != QuoteDescription::Body::notFound;
        break;
    }
    default:
        break;
    }
    if (pointing)
        viewport()->setCursor(Qt::PointingHandCursor);
    else
        viewport()->unsetCursor();
    const int row = pointing ? hit.row : -1;
    const BubbleHit part = pointing ? hit.part : BubbleHit::none;
    if (row != _hoverRow || part != _hoverPart) {
        if (_hoverRow >= 0)
            viewport()->update(visualRect(_rows->index(_hoverRow)));
        _hoverRow = row;
        _hoverPart = part;
        _delegate->setHovered(row, part);
        if (row >= 0)
            viewport()->update(visualRect(_rows->index(row)));
    }
}

void MessageListView::leaveEvent(QEvent* event) {
    viewport()->unsetCursor();
    if (_hoverRow >= 0)
        viewport()->update(visualRect(_rows->index(_hoverRow)));
    _hoverRow = -1;
    _hoverPart = BubbleHit::none;
    _delegate->setHovered(-1, BubbleHit::none);
    QListView::leaveEvent(event);
}

void MessageListView::keyPressEvent(QKeyEvent* event) {
    // The list has no current item: keys scroll.
    QScrollBar* bar = verticalScrollBar();
    switch (event->key()) {
    case Qt::Key_PageUp:
        bar->setValue(bar->value() - viewport()->height());
        return;
    case Qt::Key_PageDown:
        bar->setValue(bar->value() + viewport()->height());
        return;
    case Qt::Key_Home:
        bar->setValue(bar->minimum());
        return;
    case Qt::Key_End:
        bar->setValue(bar->maximum());
        return;
    default:
        QListView::keyPressEvent(event);
    }
}

} // namespace korva
