#pragma once

// A list view whose rows all have one height, asked of the delegate once: a row's place is its
// number times that height. Rows inserted, removed or moved lay nothing out again, and a paint
// touches only the rows in view; QListView lays every row out again for each such change, so
// one new row in a long list cost time in proportion to the list.

#include <QAbstractItemView>
#include <QPersistentModelIndex>

namespace korva {

class UniformListView : public QAbstractItemView {
    Q_OBJECT
public:
    explicit UniformListView(QWidget* parent = nullptr);

    // The rows' height: the delegate's size hint for the first row (0 without rows).
    int rowHeight() const;

    void setModel(QAbstractItemModel* model) override;
    QRect visualRect(const QModelIndex& index) const override;
    void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;
    QModelIndex indexAt(const QPoint& point) const override;
    void reset() override;

protected:
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
    int horizontalOffset() const override;
    int verticalOffset() const override;
    bool isIndexHidden(const QModelIndex& index) const override;
    void setSelection(const QRect& rect, QItemSelectionModel::SelectionFlags command) override;
    QRegion visualRegionForSelection(const QItemSelection& selection) const override;
    void updateGeometries() override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void rowsInserted(const QModelIndex& parent, int start, int end) override;
    void dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                     const QList<int>& roles = QList<int>()) override;

private:
    int _rowCount() const;
    void _setHover(const QModelIndex& index);
    void _hoverFromCursor();

    mutable int _rowHeight = -1; // asked once, again after a reset or a new model
    QPersistentModelIndex _hover;
    QMetaObject::Connection _removed;
};

} // namespace korva
