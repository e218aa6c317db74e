/*
 * Presents a flat message list as chat rows by translating row numbers, not by copying messages.
 * Each change signal of the source is turned into the matching begin/end call on this model, with
 * the row count updated between the two. A loading row, when on, shifts the messages down by one
 * through offset(). Two caches are filled on demand: ids mapped to source rows, dropped on every
 * structural or data change, and dates kept per message object. Both are independent of the
 * loading row, so toggling it leaves them valid.
 */
#include "views/chat/chat_rows_model.h"

#include "views/chat/message_bubble_facts.h"

namespace korva {

ChatRowsModel::ChatRowsModel(QObject* parent)
    : QAbstractListModel(parent) {}

// Everything happens inside one reset, so views never see the new source with the old count. The
// old connections go first, or a former source would keep changing the rows. A null model gives
// zero messages.
void ChatRowsModel::setSource(QAbstractItemModel* model, MessageAt messageAt, SourceOrder order) {
    beginResetModel();
    for (const auto& c : _connections)
        disconnect(c);
    _connections.clear();
    _source = model;
    _messageAt = std::move(messageAt);
    _order = order;
    recount();
    connectSource();
    endResetModel();
}

// Must be called inside a reset, since it changes the count without announcing rows.
void ChatRowsModel::recount() {
    _count = _source ? _source->rowCount() : 0;
    _dates.clear();
    dropIndex();
}

// Takes rows of this model, not source rows. Rows without a message, such as the loading row, are
// skipped.
void ChatRowsModel::forgetDates(int first, int last) {
    if (_dates.isEmpty())
        return;
    for (int r = first; r <= last; ++r)
        if (const MessageModelPtr m = messageAt(r))
            _dates.remove(m.get());
}

void ChatRowsModel::connectSource() {
    if (!_source)
        return;
    QAbstractItemModel* s = _source;
    const QModelIndex top;
    _connections << connect(s, &QAbstractItemModel::rowsAboutToBeInserted, this,
                            [this, top](const QModelIndex& parent, int first, int last) {
                                // Each row handler ignores changes below a valid parent, as only
                                // top-level rows are messages.
                                if (parent.isValid())
                                    return;
                                const int k = last - first + 1;
                                // In a reversed source the new rows go before the mirrored
                                // position. With 5 messages and no loading row, one inserted at
                                // source row 0 lands at row 5, the bottom; an older page of 3
                                // inserted at source row 5 lands at rows 0 to 2, or 1 to 3 with
                                // the loading row.
                                const int at = offset() + (reversed() ? _count - first : first);
                                beginInsertRows(top, at, at + k - 1);
                            });
    _connections << connect(s, &QAbstractItemModel::rowsInserted, this,
                            [this](const QModelIndex& parent, int first, int last) {
                                if (parent.isValid())
                                    return;
                                // Counted only now, after the source has inserted: between begin
                                // and end the views must still be able to rely on the old count.
                                _count += last - first + 1;
                                dropIndex();
                                endInsertRows();
                            });
    _connections << connect(s, &QAbstractItemModel::rowsAboutToBeRemoved, this,
                            [this, top](const QModelIndex& parent, int first, int last) {
                                if (parent.isValid())
                                    return;
                                // The last source row removed becomes the first row here. With 5
                                // messages, removing source rows 0 to 1 gives rows 3 to 4.
                                const int a = offset() + (reversed() ? _count - 1 - last : first);
                                const int b = a + (last - first);
                                forgetDates(a, b); // the messages are still there to be named
                                beginRemoveRows(top, a, b);
                            });
    _connections << connect(s, &QAbstractItemModel::rowsRemoved, this,
                            [this](const QModelIndex& parent, int first, int last) {
                                if (parent.isValid())
                                    return;
                                _count -= last - first + 1;
                                dropIndex();
                                endRemoveRows();
                            });
    _connections << connect(s, &QAbstractItemModel::rowsAboutToBeMoved, this,
                            [this, top](const QModelIndex& sp, int a, int b, const QModelIndex& dp, int d) {
                                if (sp.isValid() || dp.isValid())
                                    return;
                                if (reversed())
                                    beginMoveRows(top, offset() + _count - 1 - b, offset() + _count - 1 - a,
                                                  top, offset() + _count - d);
                                else
                                    beginMoveRows(top, offset() + a, offset() + b, top, offset() + d);
                            });
    _connections << connect(s, &QAbstractItemModel::rowsMoved, this, [this](const QModelIndex& sp) {
        if (sp.isValid())
            return;
        dropIndex(); // the index names source rows
        endMoveRows();
    });
    _connections << connect(s, &QAbstractItemModel::dataChanged, this,
                            [this](const QModelIndex& tl, const QModelIndex& br, const QList<int>& roles) {
                                if (tl.parent().isValid())
                                    return;
                                dropIndex(); // ids may have changed (a server copy replacing a local one)
                                // Reversing swaps the ends of the range: with 5 messages, source
                                // rows 0 to 2 are rows 4 down to 2. The signal needs the smaller
                                // one first.
                                const int a = std::min(rowForSource(tl.row()), rowForSource(br.row()));
                                const int b = std::max(rowForSource(tl.row()), rowForSource(br.row()));
                                // The row may hold another object now, or its time may differ.
                                forgetDates(a, b);
                                Q_EMIT dataChanged(index(a), index(b), roles);
                            });
    _connections << connect(s, &QAbstractItemModel::modelAboutToBeReset, this, [this] { beginResetModel(); });
    _connections << connect(s, &QAbstractItemModel::modelReset, this, [this] {
        recount();
        endResetModel();
    });
    // A reordering by the source: no row mapping is kept through it, so start over.
    _connections << connect(s, &QAbstractItemModel::layoutAboutToBeChanged, this,
                            [this] { beginResetModel(); });
    _connections << connect(s, &QAbstractItemModel::layoutChanged, this, [this] {
        recount();
        endResetModel();
    });
    _connections << connect(s, &QObject::destroyed, this, [this] {
        beginResetModel();
        // The getter goes first, so nothing can ask a dying source for a message while the reset
        // runs.
        _messageAt = {};
        _source = nullptr;
        recount();
        endResetModel();
    });
}

// The flag flips between begin and end because offset(), and with it every row number, depends on
// it. An unchanged value returns early, which prevents a second loading row.
void ChatRowsModel::setLoadingMore(bool on) {
    if (on == _loadingMore)
        return;
    if (on) {
        beginInsertRows(QModelIndex(), 0, 0);
        _loadingMore = true;
        endInsertRows();
    } else {
        beginRemoveRows(QModelIndex(), 0, 0);
        _loadingMore = false;
        endRemoveRows();
    }
}

// With 5 messages newest first and the loading row on, source row 0 gives 1 + 4 = 5, the bottom,
// and source row 4 gives 1. The argument is not range-checked.
int ChatRowsModel::rowForSource(int sourceRow) const {
    return offset() + (reversed() ? _count - 1 - sourceRow : sourceRow);
}

// The loading row yields i = -1 and so returns -1, as does any row past the end.
int ChatRowsModel::sourceRowFor(int row) const {
    const int i = row - offset();
    if (i < 0 || i >= _count)
        return -1;
    return reversed() ? _count - 1 - i : i;
}

// Counts from the bottom whatever the source's order is. It equals the source row for a
// newest-first source and differs from it for an oldest-first one.
int ChatRowsModel::newestFirstIndex(int row) const {
    const int i = row - offset();
    if (i < 0 || i >= _count)
        return -1;
    return _count - 1 - i;
}

MessageModelPtr ChatRowsModel::messageAt(int row) const {
    const int source = sourceRowFor(row);
    return source >= 0 && _messageAt ? _messageAt(source) : nullptr;
}

// Caches by object address. An entry counts only if its weak pointer still leads to this very
// message; otherwise the address was reused and the date is worked out again. The cache does not
// keep messages alive.
std::optional<QString> ChatRowsModel::dateAt(int row) const {
    const MessageModelPtr m = messageAt(row);
    if (!m)
        return std::nullopt;
    auto it = _dates.find(m.get());
    if (it == _dates.end() || it->message.lock() != m)
        it = _dates.insert(m.get(), Dated{m, bubble::dateFromMessage(*m)});
    return it->date;
}

// Builds the index on the first lookup after a change, in one pass over all messages; further
// lookups are hash reads. One message can be entered under several ids.
int ChatRowsModel::rowOfId(const QString& id) const {
    if (id.isEmpty())
        return -1;
    if (!_indexValid) {
        _idIndex.clear();
        // Newest first, so that the first message (newest) naming an id wins.
        for (int s = 0; s < _count; ++s) {
            // Walks from newest to oldest in either order: with 5 oldest-first messages it visits
            // source rows 4, 3, 2, 1, 0. Together with the contains() tests this lets the newest
            // message keep a disputed id.
            const int src = reversed() ? s : _count - 1 - s;
            const MessageModelPtr m = _messageAt ? _messageAt(src) : nullptr;
            if (!m)
                continue;
            for (const OptText* v : {&m->messageId, &m->id})
                if (*v && !(*v)->isEmpty() && !_idIndex.contains(**v))
                    _idIndex.insert(**v, src);
            if (m->attributes)
                for (const OptText* v : {&m->attributes->dire21MessageId, &m->attributes->vavodudiMessageId})
                    if (*v && !(*v)->isEmpty() && !_idIndex.contains(**v))
                        _idIndex.insert(**v, src);
            if (m->metadata && m->metadata->messageResource && m->metadata->messageResource->messageId &&
                !_idIndex.contains(*m->metadata->messageResource->messageId))
                _idIndex.insert(*m->metadata->messageResource->messageId, src);
        }
        _indexValid = true;
    }
    const auto it = _idIndex.constFind(id);
    // The index holds source rows and the shift is added here, so it stays right when the loading
    // row comes or goes.
    return it == _idIndex.constEnd() ? -1 : rowForSource(it.value());
}

int ChatRowsModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : _count + offset();
}

// checkIndex() turns away indexes that are invalid, out of range or from another model. The
// loading row and messages without text give an empty QVariant.
QVariant ChatRowsModel::data(const QModelIndex& index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole) {
        if (isLoadingRow(index.row()))
            return {};
        const MessageModelPtr m = messageAt(index.row());
        return m && m->text ? QVariant(*m->text) : QVariant();
    }
    return {};
}

} // namespace korva
