/*
 * Draws a chat history as a scrolling list with its own row heights in place of QListView's
 * layout. Heights start as guesses and become measured ones when a row nears the viewport; the
 * tops summed from them serve painting, hit testing and scrolling. A model change records the
 * reader's position, then edits or drops heights and schedules a layout, in which doItemsLayout
 * restores that position. The _laying flag marks a pass, so scroll signals raised inside it do not
 * ask for older messages. Mouse input is resolved to a part of a bubble and leaves as signals.
 */
#include "views/chat/message_list_view.h"

#include "views/chat/bubble_media.h"
#include "views/chat/chat_rows_model.h"
#include "views/chat/message_bubble_delegate.h"
#include "views/chat/quote_description.h"

#include <QEasingCurve>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>
#include <cmath>

namespace korva {

namespace {
// Pixels short of the end that still count as the bottom: with a maximum of 1000, a value of 998
// does and 997 does not.
constexpr int kBottomSlack = 2;
// Pointer travel a long press tolerates, horizontal plus vertical pixels: 5 across and 3 down
// keeps it, 5 and 4 drops it.
constexpr int kPressSlop = 8;
constexpr int kFirstGuess = 64; // a one- or two-line text bubble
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
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
    viewport()->setAutoFillBackground(false);
    setAttribute(Qt::WA_TranslucentBackground);
    setItemDelegate(_delegate);
    verticalScrollBar()->setSingleStep(24);

    // The position is taken before the view's own handlers see a change, so these
    // connections come before setModel's.
    connect(rows, &QAbstractItemModel::rowsAboutToBeInserted, this, [this] { captureAnchor(); });
    connect(rows, &QAbstractItemModel::rowsAboutToBeRemoved, this, [this] { captureAnchor(); });
    connect(rows, &QAbstractItemModel::rowsAboutToBeMoved, this, [this] { captureAnchor(); });
    // The persistent indexes in _anchors follow a moved row, but _heights goes by row number, so
    // the whole table is rebuilt.
    connect(rows, &QAbstractItemModel::rowsMoved, this, [this] {
        _heightsStale = true;
        scheduleDelayedItemsLayout();
    });
    // The position is set by hand here: with _anchorPending on, later captureAnchor calls return
    // early and the next layout goes to the bottom.
    connect(rows, &QAbstractItemModel::modelAboutToBeReset, this, [this] {
        _delegate->clear();
        _anchorPending = true;
        _stickToBottom = true; // a new conversation opens at its newest message
        _anchors.clear();
        // No message count equals -1, so the new conversation can ask for older messages even if
        // it holds as many as the last one did.
        _pagedAtCount = -1;
    });
    // A quoted message may come with any new row, older page or live message.
    connect(rows, &QAbstractItemModel::rowsInserted, this, [this] { _delegate->forgetUnresolvedQuotes(); });
    // Queued, so the handler runs from the event loop and not inside the delegate call that raised
    // the signal. The layout it schedules measures the rows in view again.
    connect(
        _delegate, &MessageBubbleDelegate::rowHeightsStale, this,
        [this] {
            captureAnchor();
            scheduleDelayedItemsLayout();
        },
        Qt::QueuedConnection);
    // setModel connects the view's own slots, and Qt calls slots in the order they were connected:
    // handlers above this line run before the view's, handlers below it after.
    setModel(rows);
    // The heights follow removals once the rows are gone (the view's own slot has no such hook).
    connect(rows, &QAbstractItemModel::rowsRemoved, this, [this](const QModelIndex& under, int, int) {
        if (under.isValid() || _pendingRemove < 0)
            return;
        // The range was noted in rowsAboutToBeRemoved. Removing rows 2 to 4 gives at = 2 and count
        // = 3; after the erase, index 2 holds the former row 5.
        const int at = std::exchange(_pendingRemove, -1);
        const int count = std::exchange(_pendingRemoveCount, 0);
        if (_heightsStale || at + count > int(_heights.size())) {
            _heightsStale = true;
        } else {
            _heights.erase(_heights.begin() + at, _heights.begin() + at + count);
            _topsValidUpTo = std::min(_topsValidUpTo, at);
            refreshRowHeight(at); // its date band follows the row above, which changed
        }
        scheduleDelayedItemsLayout();
    });
    // Changes made during a pass are passed over, as the position is not final yet; doItemsLayout
    // calls maybeLoadOlder itself at its end.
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
    // Repeats until stop() is called, which happens once a removal leaves the model no longer
    // loading.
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

// captureAnchor reads _heights and not the delegate, so it still finds the old position after the
// clear. It must run before the layout rebuilds that table.
void MessageListView::relayoutAll() {
    _delegate->clear();
    captureAnchor();
    _heightsStale = true;
    scheduleDelayedItemsLayout();
}

// After a reset the row numbers mean other rows, so the heights are void and a removal noted but
// not yet applied is dropped.
void MessageListView::reset() {
    _heightsStale = true;
    _pendingRemove = -1;
    QListView::reset();
    scheduleDelayedItemsLayout();
}

// A list shorter than the viewport has a maximum of 0 and so counts as being at the bottom.
bool MessageListView::isAtBottom() const {
    const QScrollBar* bar = verticalScrollBar();
    return bar->value() >= bar->maximum() - kBottomSlack;
}

// A pending layout runs first, so that placeAtBottom works on heights that match the model's rows.
void MessageListView::scrollToNewest() {
    executeDelayedItemsLayout();
    _stickToBottom = true;
    // With the flag set, the jump asks for no older page and scrollContentsBy only requests a
    // repaint; placeAtBottom has already measured the rows that will show.
    _laying = true;
    placeAtBottom();
    _laying = false;
    viewport()->update();
}

// Returns false, with the position untouched, when the model has no row for the id.
bool MessageListView::scrollToMessageId(const QString& id) {
    const int row = _rows->rowOfId(id);
    if (row < 0)
        return false;
    executeDelayedItemsLayout();
    scrollTo(_rows->index(row), QAbstractItemView::PositionAtCenter);
    return true;
}

// alignment places the row in the free height of the viewport: 1 puts it at the top, 0 at the
// bottom. In a 600 pixel viewport a 100 pixel row at 0.75 gets its top at 0.25 * 500 = 125. A
// duration of 0 or less jumps at once.
void MessageListView::scrollToRow(int row, double alignment, int durationMs) {
    executeDelayedItemsLayout();
    const QModelIndex index = _rows->index(row);
    if (!index.isValid())
        return;
    // The row is measured before the target is worked out, and the range is updated before the
    // target is clamped to it; a guessed height would put both off.
    makeExact(row);
    updateScrollRange();
    QScrollBar* bar = verticalScrollBar();
    const QRect r = visualRect(index);
    const double wantedTop = (1.0 - std::clamp(alignment, 0.0, 1.0)) * (viewport()->height() - r.height());
    // r.top() is relative to the viewport, so the distance still to travel is added to the current
    // scroll value.
    const int target =
        std::clamp(bar->value() + int(std::lround(r.top() - wantedTop)), bar->minimum(), bar->maximum());
    // An animation still running would go on writing its own values to the bar after the new
    // target is set.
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

// Works in content coordinates, where the scroll value is the y of the viewport's top edge. An
// index of another model is ignored.
void MessageListView::scrollTo(const QModelIndex& index, ScrollHint hint) {
    if (!index.isValid() || index.model() != _rows)
        return;
    executeDelayedItemsLayout();
    makeExact(index.row());
    updateScrollRange();
    QScrollBar* bar = verticalScrollBar();
    if (index.row() >= int(_heights.size()))
        return;
    const int top = rowTop(index.row());
    const int h = _heights[size_t(index.row())];
    const int viewH = viewport()->height();
    int target = bar->value();
    switch (hint) {
    case PositionAtTop:
        target = top;
        break;
    case PositionAtBottom:
        target = top + h - viewH;
        break;
    case PositionAtCenter:
        target = top - (viewH - h) / 2;
        break;
    // A row already in view leaves the value alone. The min keeps the top of a row taller than the
    // viewport visible: top 1000, height 700 and viewport 600 give 1000, not 1100.
    case EnsureVisible:
        if (top < target)
            target = top;
        else if (top + h > target + viewH)
            target = std::min(top, top + h - viewH);
        break;
    }
    bar->setValue(std::clamp(target, bar->minimum(), bar->maximum()));
}

// Records where the reader is while _heights still describes the old rows, so callers run it
// before they change a height. placeRows uses the record and clears the pending flag.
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
        // Several rows are kept because the first may be removed before the layout; liveAnchor
        // then falls back to the next. A row across the top edge has a negative top.
        _anchors.append({QPersistentModelIndex(row), top});
    }
}

// A persistent index turns invalid when its row is removed, so this finds the topmost recorded row
// that still exists. The pointer lives only until _anchors is cleared.
const MessageListView::Anchor* MessageListView::liveAnchor() const {
    for (const Anchor& a : _anchors)
        if (a.index.isValid())
            return &a;
    return nullptr;
}

// --- Row geometry -------------------------------------------------------------------------

void MessageListView::rebuildHeights() {
    // Every row starts from one guess, the mean of the heights laid out so far: a message is
    // not even looked at until its row comes near the viewport, so opening a long history
    // costs a fill, not a pass over its messages.
    const int guess = _exactCount > 0 ? int(_exactSum / _exactCount) : kFirstGuess;
    // Cleared only after the guess was taken from them: 300 pixels over 4 rows gives a guess of
    // 75.
    _exactSum = 0;
    _exactCount = 0;
    const int count = _rows->rowCount();
    _heights.assign(size_t(count), guess);
    if (count > 0 && _rows->isLoadingRow(0))
        _heights[0] = _delegate->rowHeight(0);
    _topsValidUpTo = 0;
    _heightsStale = false;
}

// Rows below a changed one shift, so their tops are marked for recomputing; the row's own top
// depends only on the rows above and stays valid.
void MessageListView::setRowHeight(int row, int height) {
    if (row < 0 || row >= int(_heights.size()) || _heights[size_t(row)] == height)
        return;
    _heights[size_t(row)] = height;
    _topsValidUpTo = std::min(_topsValidUpTo, row);
}

// Does nothing while the table is stale, since the next layout rebuilds it. Out-of-range rows are
// ignored, so callers may pass the row after the last.
void MessageListView::refreshRowHeight(int row) {
    if (!_heightsStale && row >= 0 && row < int(_heights.size()))
        setRowHeight(row, _delegate->rowHeight(row));
}

// Replaces a guess with the delegate's measured height. The total height may change, so the scroll
// range has to be updated afterwards.
void MessageListView::makeExact(int row) {
    if (row >= 0 && row < int(_heights.size()))
        setExactHeight(row, _delegate->exactRowHeight(row));
}

// Also feeds the running mean from which rebuildHeights takes its next guess. The row must be
// within _heights; it is not checked before the first read.
void MessageListView::setExactHeight(int row, int height) {
    if (_heights[size_t(row)] == height)
        return;
    _exactSum += height;
    ++_exactCount;
    setRowHeight(row, height);
}

// _tops has one entry more than there are rows, the last being the content height: heights 40, 60,
// 50 give 0, 40, 100, 150. Entries up to _topsValidUpTo are valid, so a change to row 1 recomputes
// from entry 2 on. It runs lazily, letting many height changes share one summing.
void MessageListView::ensureTops() const {
    const size_t count = _heights.size();
    if (_tops.size() != count + 1) {
        _tops.resize(count + 1);
        _topsValidUpTo = std::min(_topsValidUpTo, int(count));
    }
    if (_topsValidUpTo >= int(count))
        return;
    _tops[0] = 0;
    for (size_t row = size_t(_topsValidUpTo); row < count; ++row)
        _tops[row + 1] = _tops[row] + _heights[row];
    _topsValidUpTo = int(count);
}

// Accepts the row count as well, which yields the content height.
int MessageListView::rowTop(int row) const {
    ensureTops();
    return _tops[size_t(std::clamp(row, 0, int(_heights.size())))];
}

int MessageListView::contentHeight() const {
    return rowTop(int(_heights.size()));
}

int MessageListView::rowAtY(int y) const {
    // The row whose span holds y (content coordinates), -1 outside every row.
    ensureTops();
    if (_heights.empty() || y < 0 || y >= _tops.back())
        return -1;
    // Finds the first top beyond y; the row before it holds y. With tops 0, 40, 100, 150, y = 39
    // gives row 0 and y = 40 gives row 1.
    const auto it = std::upper_bound(_tops.begin(), _tops.end(), y);
    return int(it - _tops.begin()) - 1;
}

int MessageListView::verticalOffset() const {
    return verticalScrollBar()->value();
}

// Viewport coordinates. A row the model has but _heights does not cover yet gets an empty
// rectangle.
QRect MessageListView::visualRect(const QModelIndex& index) const {
    if (!index.isValid() || index.model() != _rows || index.row() >= int(_heights.size()))
        return {};
    const int row = index.row();
    return {0, rowTop(row) - verticalOffset(), viewport()->width(), _heights[size_t(row)]};
}

QModelIndex MessageListView::indexAt(const QPoint& point) const {
    if (point.x() < 0 || point.x() >= viewport()->width())
        return {};
    const int row = rowAtY(point.y() + verticalOffset());
    // Between a model change and the next layout the table may hold more rows than the model,
    // hence the second bound.
    return row >= 0 && row < _rows->rowCount() ? _rows->index(row) : QModelIndex();
}

// Measures rows from the top edge down until the viewport is filled, and returns true if a height
// changed. The range is left to the caller, which must then call updateScrollRange.
bool MessageListView::exactHeightsInView() {
    const int viewH = viewport()->height();
    const int offset = verticalOffset();
    int row = rowAtY(std::max(0, offset));
    if (row < 0)
        return false;
    bool moved = false;
    // Its top stays: only the rows from it down change, so what the reader sees at the top
    // edge stays where it is.
    for (int y = rowTop(row) - offset; row < int(_heights.size()) && y < viewH; ++row) {
        const int h = _delegate->exactRowHeight(row);
        if (h != _heights[size_t(row)]) {
            setExactHeight(row, h);
            moved = true;
        }
        y += h;
    }
    return moved;
}

// A smaller range can make the bar clamp its value and signal a scroll, so the flag is raised
// around it. The former flag is put back, not cleared, because this also runs inside a pass.
void MessageListView::updateScrollRange() {
    QScrollBar* bar = verticalScrollBar();
    const int viewH = viewport()->height();
    const bool was = std::exchange(_laying, true);
    bar->setPageStep(viewH);
    bar->setRange(0, std::max(0, contentHeight() - viewH));
    horizontalScrollBar()->setRange(0, 0);
    _laying = was;
}

// Calls the QAbstractItemView version because QListView's would set the range from its own item
// layout, which this view does not use.
void MessageListView::updateGeometries() {
    updateScrollRange();
    QAbstractItemView::updateGeometries();
}

// Walks up from the last row until the measured heights fill the viewport; rows above keep their
// guesses. Callers hold _laying.
void MessageListView::placeAtBottom() {
    // The newest rows get their real heights, then the view stands at the end.
    const int viewH = viewport()->height();
    int h = 0;
    for (int row = int(_heights.size()) - 1; row >= 0 && h < viewH; --row) {
        makeExact(row);
        h += _heights[size_t(row)];
    }
    updateScrollRange();
    verticalScrollBar()->setValue(verticalScrollBar()->maximum());
}

// Settles the scroll value once per layout: at the end, at the recorded row, or where it already
// was if nothing was recorded or no recorded row survives.
void MessageListView::placeRows() {
    QScrollBar* bar = verticalScrollBar();
    if (std::exchange(_anchorPending, false)) {
        if (_stickToBottom) {
            placeAtBottom();
        } else if (const Anchor* a = liveAnchor()) {
            // The kept row and those below it get their real heights before the position is set;
            // a row above it in view that changes moves it, so set it again (a few passes at most).
            const int viewH = viewport()->height();
            // Example: the kept row should stand at 200, but a guessed row above it turns out 30
            // pixels taller and pushes it to 230. The next pass adds those 30 to the scroll value.
            for (int pass = 0; pass < 4; ++pass) {
                int h = a->top;
                for (int row = a->index.row(); row < int(_heights.size()) && h < viewH; ++row) {
                    makeExact(row);
                    h += _heights[size_t(row)];
                }
                updateScrollRange();
                bar->setValue(rowTop(a->index.row()) - a->top);
                if (!exactHeightsInView())
                    break;
            }
            updateScrollRange();
        } else {
            updateScrollRange();
            if (exactHeightsInView())
                updateScrollRange();
        }
        _anchors.clear();
        return;
    }
    updateScrollRange();
    if (exactHeightsInView())
        updateScrollRange();
}

void MessageListView::doItemsLayout() {
    if (_laying) {
        // Asked for from inside a pass (a scroll bar signal, a size query): run it after this
        // one, never inside it.
        _layoutAgain = true;
        ++_nestedLayouts;
        return;
    }
    _laying = true;
    // A count that differs from the model's means a change was not followed row by row, so the
    // table starts over.
    if (_heightsStale || int(_heights.size()) != _rows->rowCount())
        rebuildHeights();
    // The base of the list view's own pass: drops a pending request, updates the geometries.
    QAbstractItemView::doItemsLayout();
    placeRows();
    _laying = false;
    viewport()->update();
    if (std::exchange(_layoutAgain, false))
        scheduleDelayedItemsLayout();
    // Called after the flag is cleared and the position is final, so a list too short to scroll
    // also gets to ask.
    maybeLoadOlder();
}

// Measuring happens at the new offset. If a height changed, the pixels on screen no longer fit a
// plain shift, so the viewport is repainted instead of scrolled.
void MessageListView::scrollContentsBy(int dx, int dy) {
    if (_laying) {
        viewport()->update(); // the pass paints once when it is done
        return;
    }
    // Rows coming into view get their real heights before they are painted; the row at the
    // top edge keeps its place.
    _laying = true;
    const bool moved = exactHeightsInView();
    if (moved)
        updateScrollRange();
    _laying = false;
    if (moved)
        viewport()->update();
    else
        viewport()->scroll(dx, dy);
}

// Paints only the rows that meet the exposed area, starting at the row found there by binary
// search.
void MessageListView::paintEvent(QPaintEvent* event) {
    QPainter painter(viewport());
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    const QRect area = event->rect();
    const int offset = verticalOffset();
    const int width = viewport()->width();
    const int count = std::min(int(_heights.size()), _rows->rowCount());
    const int y = offset + std::max(0, area.top());
    const int first = rowAtY(y);
    // No row at y means either above the content, so start at row 0, or below it, so start at
    // count and paint nothing.
    for (int row = first >= 0 ? first : (y < 0 ? 0 : count); row < count; ++row) {
        const int top = rowTop(row) - offset;
        if (top > area.bottom())
            break;
        option.rect = QRect(0, top, width, _heights[size_t(row)]);
        if (!option.rect.intersects(area))
            continue;
        _delegate->paint(&painter, option, _rows->index(row));
    }
}

void MessageListView::maybeLoadOlder() {
    // The far edge: the top. A list too short to scroll shows its top at once.
    const QScrollBar* bar = verticalScrollBar();
    if (bar->value() > bar->minimum() || _rows->isLoadingMore() || _rows->messageCount() == 0)
        return;
    // If the list held 50 messages at the last request and still holds 50, the page added nothing
    // and no further request goes out until the count changes or the model is reset.
    if (_pagedAtCount == _rows->messageCount())
        return; // asked already for this many rows; a page that brings nothing ends it
    _pagedAtCount = _rows->messageCount();
    Q_EMIT loadOlderRequested();
}

// The bottom test comes first, since a new viewport size changes the range it relies on.
void MessageListView::resizeEvent(QResizeEvent* event) {
    const bool wasBottom = isAtBottom();
    if (_delegate->setRowWidth(viewport()->width())) {
        // Text wraps at another width: every row's height may change.
        captureAnchor();
        // captureAnchor may have returned early with an older record, so being at the bottom just
        // now is added to it.
        _stickToBottom = _stickToBottom || wasBottom;
        _heightsStale = true;
        scheduleDelayedItemsLayout();
    }
    QAbstractItemView::resizeEvent(event);
    // A recorded position is left for the scheduled layout to restore. Only a resize with no
    // layout pending is settled here.
    if (_anchorPending)
        return;
    _laying = true;
    if (wasBottom) {
        placeAtBottom();
    } else if (exactHeightsInView()) {
        updateScrollRange();
    }
    _laying = false;
    viewport()->update();
}

// Opens a gap in the table so the heights of other rows survive. start may equal the table's size,
// which is an append; anything that does not fit marks the table stale.
void MessageListView::rowsInserted(const QModelIndex& parent, int start, int end) {
    if (!parent.isValid() && !_heightsStale && start >= 0 && start <= int(_heights.size())) {
        _heights.insert(_heights.begin() + start, size_t(end - start + 1), 0);
        for (int row = start; row <= end; ++row)
            _heights[size_t(row)] = _delegate->rowHeight(row);
        _topsValidUpTo = std::min(_topsValidUpTo, start);
        refreshRowHeight(end + 1); // its date band follows the row above
    } else {
        _heightsStale = true;
    }
    scheduleDelayedItemsLayout();
    QAbstractItemView::rowsInserted(parent, start, end);
}

// The messages can still be read from the model here, so their cached layouts are dropped now. The
// heights wait for rowsRemoved, when row numbers have moved up.
void MessageListView::rowsAboutToBeRemoved(const QModelIndex& parent, int start, int end) {
    for (int r = start; r <= end; ++r)
        if (const MessageModelPtr m = _rows->messageAt(r))
            _delegate->forget(m.get());
    if (!parent.isValid()) {
        _pendingRemove = start;
        _pendingRemoveCount = end - start + 1;
    }
    QAbstractItemView::rowsAboutToBeRemoved(parent, start, end);
}

void MessageListView::dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                                  const QList<int>& roles) {
    // Cached layouts go first, or the refresh below would measure the old content again.
    for (int r = topLeft.row(); r <= bottomRight.row(); ++r)
        if (const MessageModelPtr m = _rows->messageAt(r))
            _delegate->forget(m.get());
    // A changed row may change height (a translation, a failed row), and so may the row
    // after it (its date band): those heights only, then lay out again.
    captureAnchor();
    for (int r = topLeft.row(); r <= bottomRight.row() + 1; ++r)
        refreshRowHeight(r);
    scheduleDelayedItemsLayout();
    QAbstractItemView::dataChanged(topLeft, bottomRight, roles);
}

// Finds the row, then the part of its bubble under the point. The part is set only when both a
// message and a layout exist.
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
    // The layout's rectangles are relative to the row's corner: the point is moved into that space
    // for the test, and the part's rectangle back into viewport coordinates.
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

// Only remembers what was pressed; the action comes on release, or from the timer if the left
// button is held on a part.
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

// The press state is taken out and cleared in one step, so it serves a single release. After a
// long press the release does nothing.
void MessageListView::mouseReleaseEvent(QMouseEvent* event) {
    _longPress.reset();
    const Hit press = std::exchange(_press, Hit{});
    const Qt::MouseButton button = std::exchange(_pressButton, Qt::NoButton);
    if (_longPressed || event->button() != button)
        return;
    const Hit release = hitAt(event->position().toPoint());
    // Compares the message and not the row number, so a click still counts if rows inserted above
    // shift the bubble between press and release.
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

// Acts on the part recorded at the press, not the one now under the pointer. The flag is set
// before the checks, so the release is ignored even if nothing happens here.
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

// secondary stands for the right button, which opens menus or jumps to a quoted message; the left
// button triggers the part's own action.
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
        // The last argument is the click relative to the media's corner: a click at (150, 70) on
        // media at (120, 40) gives (30, 30).
        Q_EMIT mediaActivated(hit.message, *layout->media, url, layout->facts.ownId,
                              QPointF(viewport()->mapFromGlobal(globalPos)) - hit.partRect.topLeft());
        break;
    }
    // A quoted audio without a URL cannot be played and is handled like the rest of the quote box.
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
        // The quoted message is held weakly and may be gone by now, so quoteTapAction can be given
        // a null message.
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

// Sets the cursor and the hover highlight from the same test. A quote box counts as clickable only
// if its message was found.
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
    // Repaints only when the hovered part changes: the row left behind loses its highlight and the
    // new one gains it.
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

// No move event follows once the pointer has left, so the highlight is cleared here, in the view
// and the delegate alike.
void MessageListView::leaveEvent(QEvent* event) {
    viewport()->unsetCursor();
    if (_hoverRow >= 0)
        viewport()->update(visualRect(_rows->index(_hoverRow)));
    _hoverRow = -1;
    _hoverPart = BubbleHit::none;
    _delegate->setHovered(-1, BubbleHit::none);
    QListView::leaveEvent(event);
}

// The scroll bar clamps the value, so paging beyond either end stops there.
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
