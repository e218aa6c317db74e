#include "views/chat/chat_rows_model.h"

#include "views/chat/message_bubble_facts.h"

namespace korva {

ChatRowsModel::ChatRowsModel(QObject* parent)
    : QAbstractListModel(parent) {}

void ChatRowsModel::setSource(QAbstractItemModel* model, MessageAt messageAt, SourceOrder order) {
    beginResetModel();
    for (const auto& c : _connections)
        disconnect(c);
    _connections.clear();
    _source = model;
    _messageAt = std::move(messageAt);
    _order = order;
    rebuildMirror();
    connectSource();
    endResetModel();
}

void ChatRowsModel::rebuildMirror() {
    _count = _source ? _source->rowCount() : 0;
    _mirror.clear();
    _mirror.reserve(_count);
    for (int i = 0; i < _count; ++i)
        _mirror.append(Row(_messageAt ? _messageAt(reversed() ? _count - 1 - i : i) : nullptr));
    dropIndex();
}

void ChatRowsModel::connectSource() {
    if (!_source)
        return;
    QAbstractItemModel* s = _source;
    const QModelIndex top;
    _connections << connect(s, &QAbstractItemModel::rowsAboutToBeInserted, this,
                            [this, top](const QModelIndex& parent, int first, int last) {
                                if (parent.isValid())
                                    return;
                                const int k = last - first + 1;
                                const int at = offset() + (reversed() ? _count - first : first);
                                beginInsertRows(top, at, at + k - 1);
                            });
    _connections << connect(
        s, &QAbstractItemModel::rowsInserted, this, [this](const QModelIndex& parent, int first, int last) {
            if (parent.isValid())
                return;
            const int k = last - first + 1;
            const int at = reversed() ? _count - first : first;
            QList<Row> added;
            added.reserve(k);
            for (int j = 0; j < k; ++j)
                added.append(Row(_messageAt ? _messageAt(reversed() ? last - j : first + j) : nullptr));
            _mirror.insert(at, k, Row{});
            for (int j = 0; j < k; ++j)
                _mirror[at + j] = std::move(added[j]);
            _count += k;
            dropIndex();
            endInsertRows();
        });
    _connections << connect(s, &QAbstractItemModel::rowsAboutToBeRemoved, this,
                            [this, top](const QModelIndex& parent, int first, int last) {
                                if (parent.isValid())
                                    return;
                                const int a = offset() + (reversed() ? _count - 1 - last : first);
                                _pendingRemoveAt = a - offset();
                                beginRemoveRows(top, a, a + (last - first));
                            });
    _connections << connect(s, &QAbstractItemModel::rowsRemoved, this,
                            [this](const QModelIndex& parent, int first, int last) {
                                if (parent.isValid())
                                    return;
                                _count -= last - first + 1;
                                if (_pendingRemoveAt >= 0)
                                    _mirror.remove(_pendingRemoveAt, last - first + 1);
                                _pendingRemoveAt = -1;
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
        rebuildMirror();
        endMoveRows();
    });
    _connections << connect(s, &QAbstractItemModel::dataChanged, this,
                            [this](const QModelIndex& tl, const QModelIndex& br, const QList<int>& roles) {
                                if (tl.parent().isValid())
                                    return;
                                dropIndex(); // ids may have changed (a server copy replacing a local one)
                                const int a = rowForSource(tl.row());
                                const int b = rowForSource(br.row());
                                for (int r = std::min(a, b); r <= std::max(a, b); ++r) {
                                    const int i = r - offset();
                                    if (i < 0 || i >= _mirror.size())
                                        continue;
                                    // The row may hold another object now, and its date may differ.
                                    // Field by field: GCC 12 at -O2 misreads a moved optional as unset.
                                    Row& row = _mirror[i];
                                    row.message = _messageAt ? _messageAt(sourceRowFor(r)) : nullptr;
                                    row.dated = false;
                                    row.date.reset();
                                }
                                Q_EMIT dataChanged(index(std::min(a, b)), index(std::max(a, b)), roles);
                            });
    _connections << connect(s, &QAbstractItemModel::modelAboutToBeReset, this, [this] { beginResetModel(); });
    _connections << connect(s, &QAbstractItemModel::modelReset, this, [this] {
        rebuildMirror();
        endResetModel();
    });
    // A reordering by the source: no row mapping is kept through it, so start over.
    _connections << connect(s, &QAbstractItemModel::layoutAboutToBeChanged, this,
                            [this] { beginResetModel(); });
    _connections << connect(s, &QAbstractItemModel::layoutChanged, this, [this] {
        rebuildMirror();
        endResetModel();
    });
    _connections << connect(s, &QObject::destroyed, this, [this] {
        beginResetModel();
        _messageAt = {};
        _source = nullptr;
        rebuildMirror();
        endResetModel();
    });
}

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

int ChatRowsModel::rowForSource(int sourceRow) const {
    return offset() + (reversed() ? _count - 1 - sourceRow : sourceRow);
}

int ChatRowsModel::sourceRowFor(int row) const {
    const int i = row - offset();
    if (i < 0 || i >= _count)
        return -1;
    return reversed() ? _count - 1 - i : i;
}

int ChatRowsModel::newestFirstIndex(int row) const {
    const int i = row - offset();
    if (i < 0 || i >= _count)
        return -1;
    return _count - 1 - i;
}

const MessageModelPtr& ChatRowsModel::messageAt(int row) const {
    static const MessageModelPtr none;
    const int i = row - offset();
    if (i < 0 || i >= _mirror.size())
        return none;
    return _mirror[i].message;
}

const std::optional<QString>& ChatRowsModel::dateAt(int row) const {
    static const std::optional<QString> none;
    const int i = row - offset();
    if (i < 0 || i >= _mirror.size() || !_mirror[i].message)
        return none;
    const Row& r = _mirror[i];
    if (!r.dated) {
        r.date = bubble::dateFromMessage(*r.message);
        r.dated = true;
    }
    return r.date;
}

int ChatRowsModel::rowOfId(const QString& id) const {
    if (id.isEmpty())
        return -1;
    if (!_indexValid) {
        _idIndex.clear();
        // Newest first, so that the first message (newest) naming an id wins.
        for (int s = 0; s < _count; ++s) {
            const int src = reversed() ? s : _count - 1 - s;
            const MessageModelPtr& m = _mirror[rowForSource(src) - offset()].message;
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
    return it == _idIndex.constEnd() ? -1 : rowForSource(it.value());
}

int ChatRowsModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : _count + offset();
}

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
