/*
 * Lays out a list by arithmetic: row n starts at n times the row height, less the scroll offset,
 * and hit tests, selection and painting all apply that rule or its inverse. The height comes from
 * the delegate when first needed and is kept until a reset or a new model. updateGeometries()
 * turns row count and height into the scroll range, so it runs after rows come or go and after a
 * resize. The hovered row is tracked in _hover and passed to the delegate as a state flag.
 */
#include "kit/uniform_list_view.h"

#include <QCursor>
#include <QHoverEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>

namespace korva {

UniformListView::UniformListView(QWidget* parent)
    : QAbstractItemView(parent) {
    // Scrolling by pixel makes the scroll bar's value a distance in pixels, which verticalOffset()
    // relies on.
    setVerticalScrollMode(ScrollPerPixel);
}

void UniformListView::setModel(QAbstractItemModel* model) {
    // The old model may live on, and its removals must no longer reach this view.
    QObject::disconnect(_removed);
    _rowHeight = -1;
    _hover = QPersistentModelIndex();
    QAbstractItemView::setModel(model);
    // This signal comes once the rows are gone, so the scroll range is worked out from the new
    // count. The base class's overridable hook runs before the removal, when the count is still
    // the old one.
    if (model)
        _removed = connect(model, &QAbstractItemModel::rowsRemoved, this, [this] {
            updateGeometries();
            viewport()->update();
        });
}

void UniformListView::reset() {
    _rowHeight = -1;
    _hover = QPersistentModelIndex();
    QAbstractItemView::reset();
    updateGeometries();
    viewport()->update();
}

int UniformListView::_rowCount() const {
    return model() ? model()->rowCount(rootIndex()) : 0;
}

int UniformListView::rowHeight() const {
    if (_rowHeight < 0) {
        // The 0 is not stored, so the delegate is asked as soon as there is a first row.
        if (_rowCount() == 0)
            return 0;
        QStyleOptionViewItem option;
        initViewItemOption(&option);
        const QModelIndex first = model()->index(0, 0, rootIndex());
        // At least 1, because other methods divide by the height.
        _rowHeight = std::max(1, itemDelegateForIndex(first)->sizeHint(option, first).height());
    }
    return _rowHeight;
}

// An index from another model, parent or column gets an empty rectangle. With rows of 30 and an
// offset of 100, row 10 starts at 300 - 100 = 200, which may also lie outside the viewport.
QRect UniformListView::visualRect(const QModelIndex& index) const {
    if (!index.isValid() || index.model() != model() || index.parent() != rootIndex() || index.column() != 0)
        return {};
    const int h = rowHeight();
    return {0, index.row() * h - verticalOffset(), viewport()->width(), h};
}

void UniformListView::scrollTo(const QModelIndex& index, ScrollHint hint) {
    const int h = rowHeight();
    if (!index.isValid() || h <= 0)
        return;
    const int top = index.row() * h;
    const int bottom = top + h;
    const int height = viewport()->height();
    int value = verticalScrollBar()->value();
    switch (hint) {
    case PositionAtTop:
        value = top;
        break;
    case PositionAtBottom:
        value = bottom - height;
        break;
    case PositionAtCenter:
        value = top - (height - h) / 2;
        break;
    // Moves no further than needed, and not at all for a row in full view. With rows of 30, a
    // viewport of 100 and value 0, row 5 ends at 180, so the value becomes 80.
    case EnsureVisible:
        if (top < value)
            value = top;
        else if (bottom > value + height)
            value = bottom - height;
        break;
    }
    // The scroll bar clamps the value to its range, so a negative one near the top needs no check
    // here.
    verticalScrollBar()->setValue(value);
}

QModelIndex UniformListView::indexAt(const QPoint& point) const {
    const int h = rowHeight();
    if (h <= 0 || point.x() < 0 || point.x() >= viewport()->width())
        return {};
    const int y = point.y() + verticalOffset();
    // Integer division rounds towards zero, so without this check a point just above the first row
    // would count as row 0.
    if (y < 0)
        return {};
    const int row = y / h;
    return row < _rowCount() ? model()->index(row, 0, rootIndex()) : QModelIndex();
}

// Without a current row, any move goes to the first one. Steps past either end stop at the first
// or last row, and left and right stay put.
QModelIndex UniformListView::moveCursor(CursorAction action, Qt::KeyboardModifiers) {
    const int n = _rowCount();
    if (n == 0)
        return {};
    const QModelIndex current = currentIndex();
    if (!current.isValid())
        return model()->index(0, 0, rootIndex());
    const int h = rowHeight();
    // A page is the number of whole rows that fit, but at least one, so that the page keys still
    // move in a very low viewport.
    const int page = h > 0 ? std::max(1, viewport()->height() / h) : 1;
    int row = current.row();
    switch (action) {
    case MoveUp:
    case MovePrevious:
        row -= 1;
        break;
    case MoveDown:
    case MoveNext:
        row += 1;
        break;
    case MovePageUp:
        row -= page;
        break;
    case MovePageDown:
        row += page;
        break;
    case MoveHome:
        row = 0;
        break;
    case MoveEnd:
        row = n - 1;
        break;
    case MoveLeft:
    case MoveRight:
        return current;
    }
    return model()->index(std::clamp(row, 0, n - 1), 0, rootIndex());
}

int UniformListView::horizontalOffset() const {
    return 0;
}

int UniformListView::verticalOffset() const {
    return verticalScrollBar()->value();
}

bool UniformListView::isIndexHidden(const QModelIndex&) const {
    return false;
}

void UniformListView::setSelection(const QRect& rect, QItemSelectionModel::SelectionFlags command) {
    const int h = rowHeight();
    const int n = _rowCount();
    if (!selectionModel() || h <= 0 || n == 0)
        return;
    const QRect r = rect.normalized();
    // Both ends are clamped to existing rows. With rows of 30 and no scrolling, a rectangle from y
    // 10 to 70 selects rows 0 to 2.
    const int first = std::clamp((r.top() + verticalOffset()) / h, 0, n - 1);
    const int last = std::clamp((r.bottom() + verticalOffset()) / h, 0, n - 1);
    selectionModel()->select(
        QItemSelection(model()->index(first, 0, rootIndex()), model()->index(last, 0, rootIndex())), command);
}

QRegion UniformListView::visualRegionForSelection(const QItemSelection& selection) const {
    QRegion region;
    for (const QItemSelectionRange& range : selection) {
        if (range.parent() != rootIndex() || range.left() > 0)
            continue;
        // The rows of a range are contiguous, so uniting the first and last rectangle covers those
        // between without visiting them.
        region +=
            visualRect(range.topLeft()).united(visualRect(model()->index(range.bottom(), 0, rootIndex())));
    }
    return region & viewport()->rect();
}

void UniformListView::updateGeometries() {
    const int h = rowHeight();
    const int height = viewport()->height();
    verticalScrollBar()->setSingleStep(std::max(1, h));
    verticalScrollBar()->setPageStep(height);
    // 100 rows of 30 in a viewport of 400 give a range of 0 to 2600; a list that fits gives 0 to
    // 0.
    verticalScrollBar()->setRange(0, std::max(0, _rowCount() * h - height));
    horizontalScrollBar()->setRange(0, 0);
    QAbstractItemView::updateGeometries();
}

void UniformListView::paintEvent(QPaintEvent* event) {
    const int h = rowHeight();
    const int n = _rowCount();
    if (h <= 0 || n == 0)
        return;
    QPainter painter(viewport());
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    const QStyle::State base = option.state;
    const QRect area = event->rect();
    // Only rows that touch the area to repaint are drawn. For y 0 to 99 with an offset of 45 and
    // rows of 30, these are rows 45 / 30 = 1 to 144 / 30 = 4.
    const int first = std::max(0, (area.top() + verticalOffset()) / h);
    const int last = std::min(n - 1, (area.bottom() + verticalOffset()) / h);
    const QModelIndex current = currentIndex();
    const bool focused = hasFocus() || viewport()->hasFocus();
    QItemSelectionModel* selection = selectionModel();
    for (int row = first; row <= last; ++row) {
        const QModelIndex index = model()->index(row, 0, rootIndex());
        option.rect = QRect(0, row * h - verticalOffset(), viewport()->width(), h);
        // The option is reused from row to row, so the flags of the row before must be dropped.
        option.state = base;
        if (selection && selection->isSelected(index))
            option.state |= QStyle::State_Selected;
        if (focused && index == current)
            option.state |= QStyle::State_HasFocus;
        option.state.setFlag(QStyle::State_MouseOver, _hover == index);
        itemDelegateForIndex(index)->paint(&painter, option, index);
    }
}

void UniformListView::resizeEvent(QResizeEvent* event) {
    QAbstractItemView::resizeEvent(event);
    updateGeometries();
}

bool UniformListView::viewportEvent(QEvent* event) {
    switch (event->type()) {
    case QEvent::HoverEnter:
    case QEvent::HoverMove:
        _setHover(indexAt(static_cast<QHoverEvent*>(event)->position().toPoint()));
        break;
    case QEvent::HoverLeave:
    case QEvent::Leave:
        _setHover({});
        break;
    default:
        break;
    }
    return QAbstractItemView::viewportEvent(event);
}

void UniformListView::scrollContentsBy(int dx, int dy) {
    QAbstractItemView::scrollContentsBy(dx, dy);
    _hoverFromCursor(); // the pointer now stands over another row
}

void UniformListView::rowsInserted(const QModelIndex& parent, int start, int end) {
    QAbstractItemView::rowsInserted(parent, start, end);
    // More rows need a longer scroll range, and those below the new ones have moved, so the whole
    // viewport repaints.
    updateGeometries();
    viewport()->update();
}

void UniformListView::dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                                  const QList<int>& roles) {
    // A single cell or a range under another parent is left to the base class.
    if (!topLeft.isValid() || topLeft == bottomRight || topLeft.parent() != rootIndex()) {
        QAbstractItemView::dataChanged(topLeft, bottomRight, roles);
        return;
    }
    // A range of rows: the part of it in view repaints, found from the row numbers (the base
    // class asks every row of the range for its rectangle, all of them on every change).
    const int h = rowHeight();
    // For rows 2 to 4 of height 30 at an offset of 40 this is y 60 - 40 = 20 and height 90; the
    // part outside the viewport is cut off below.
    const QRect rows(0, topLeft.row() * h - verticalOffset(), viewport()->width(),
                     (bottomRight.row() - topLeft.row() + 1) * h);
    viewport()->update(rows & viewport()->rect());
}

void UniformListView::_setHover(const QModelIndex& index) {
    if (_hover == index)
        return;
    // The old row has to be repainted before _hover changes, or its highlight would stay on
    // screen. An invalid index clears the hover.
    if (_hover.isValid())
        viewport()->update(visualRect(_hover));
    _hover = index;
    if (_hover.isValid())
        viewport()->update(visualRect(_hover));
}

// Scrolling moves the rows under a resting pointer without a hover event, so the position is asked
// of the cursor itself.
void UniformListView::_hoverFromCursor() {
    if (!viewport()->underMouse())
        return;
    _setHover(indexAt(viewport()->mapFromGlobal(QCursor::pos())));
}

} // namespace korva
