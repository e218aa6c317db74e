#include "views/conversations/conversation_list_model.h"

#include "l10n/app_translations.h"
#include "views/conversations/conversation_row_format.h"

#include <QDateTime>

namespace korva {

ConversationListModel::ConversationListModel(QObject* parent)
    : QAbstractListModel(parent)
    , _now([] { return QDateTime::currentMSecsSinceEpoch(); }) {}

void ConversationListModel::setSource(RowsProvider rows, const std::vector<ObservableListBase*>& watched) {
    for (const auto& c : _connections)
        QObject::disconnect(c);
    _connections.clear();
    _provider = std::move(rows);
    for (ObservableListBase* list : watched) {
        if (!list)
            continue;
        // Quiet moves and inserts of the store are always followed by changed(): one look per
        // change of the store, not one per row signal.
        _connections.push_back(connect(list, &ObservableListBase::changed, this, [this] { sync(); }));
        _connections.push_back(connect(list, &QObject::destroyed, this, [this] {
            _provider = nullptr;
            sync();
        }));
    }
    QList<ContactsModelPtr> next;
    if (_provider)
        next = _provider();
    _sourceCount = int(next.size());
    QList<ContactsModelPtr> kept;
    kept.reserve(next.size());
    for (auto& row : next)
        if (row && conversationMatches(*row, _search))
            kept.append(std::move(row));
    _apply(std::move(kept), true);
}

void ConversationListModel::setSearchText(const QString& text) {
    const QString trimmed = text.trimmed();
    if (trimmed == _search)
        return;
    _search = trimmed;
    sync();
}

void ConversationListModel::setUnreadCounts(ObservableCountMap* counts) {
    QObject::disconnect(_countsConnection);
    _counts = counts;
    if (counts)
        _countsConnection = connect(counts, &ObservableCountMap::changed, this, [this] { _allChanged(); });
    _allChanged();
}

void ConversationListModel::setFavoriteBusyIds(const QSet<QString>& ids) {
    if (ids == _busy)
        return;
    _busy = ids;
    _allChanged();
}

void ConversationListModel::setStarsEnabled(bool on) {
    if (on == _starsEnabled)
        return;
    _starsEnabled = on;
    _allChanged();
}

void ConversationListModel::setSelected(ContactsModelPtr selected) {
    if (selected == _selected)
        return;
    const auto old = std::exchange(_selected, std::move(selected));
    // Only the rows that were or are now selected repaint.
    for (int i = 0; i < _rows.size(); ++i) {
        const ContactsModel* row = _rows.at(i).get();
        if (isSameConversation(row, old.get()) || isSameConversation(row, _selected.get()))
            Q_EMIT dataChanged(index(i), index(i), {SelectedRole});
    }
}

void ConversationListModel::setImUserId(std::optional<QString> id) {
    if (id == _imUserId)
        return;
    _imUserId = std::move(id);
    _allChanged();
}

void ConversationListModel::setNow(std::function<qint64()> now) {
    _now = std::move(now);
    _allChanged();
}

void ConversationListModel::sync() {
    QList<ContactsModelPtr> next;
    if (_provider)
        next = _provider();
    _sourceCount = int(next.size());
    if (!_search.isEmpty()) {
        QList<ContactsModelPtr> kept;
        kept.reserve(next.size());
        for (auto& row : next)
            if (row && conversationMatches(*row, _search))
                kept.append(std::move(row));
        next = std::move(kept);
    } else {
        next.removeIf([](const ContactsModelPtr& row) { return !row; });
    }
    _apply(std::move(next), false);
}

// The change from the shown rows to the next ones, as one structural step when it is one:
// the rows that differ form one block between an equal head and an equal tail.
void ConversationListModel::_apply(QList<ContactsModelPtr> next, bool forceReset) {
    const qsizetype oldN = _rows.size();
    const qsizetype newN = next.size();
    if (!forceReset) {
        qsizetype head = 0;
        while (head < oldN && head < newN && _rows.at(head) == next.at(head))
            ++head;
        qsizetype tail = 0;
        while (tail < oldN - head && tail < newN - head &&
               _rows.at(oldN - 1 - tail) == next.at(newN - 1 - tail))
            ++tail;
        const qsizetype oldMid = oldN - head - tail;
        const qsizetype newMid = newN - head - tail;
        const auto sameBlock = [&](qsizetype oldFrom, qsizetype newFrom, qsizetype n) {
            for (qsizetype k = 0; k < n; ++k)
                if (_rows.at(oldFrom + k) != next.at(newFrom + k))
                    return false;
            return true;
        };
        bool done = true;
        if (oldMid == 0 && newMid == 0) {
            // Same rows in the same order: only their contents may have changed.
        } else if (oldMid == 0) {
            beginInsertRows({}, int(head), int(head + newMid - 1));
            _rows = std::move(next);
            endInsertRows();
        } else if (newMid == 0) {
            beginRemoveRows({}, int(head), int(head + oldMid - 1));
            _rows = std::move(next);
            endRemoveRows();
        } else if (oldMid == newMid && oldMid >= 2 && _rows.at(head + oldMid - 1) == next.at(head) &&
                   sameBlock(head, head + 1, oldMid - 1)) {
            // The last row of the block went up to its start (a new message for it).
            const int from = int(head + oldMid - 1);
            beginMoveRows({}, from, from, {}, int(head));
            _rows = std::move(next);
            endMoveRows();
        } else if (oldMid == newMid && oldMid >= 2 && _rows.at(head) == next.at(head + newMid - 1) &&
                   sameBlock(head + 1, head, oldMid - 1)) {
            const int from = int(head);
            beginMoveRows({}, from, from, {}, int(head + oldMid));
            _rows = std::move(next);
            endMoveRows();
        } else {
            done = false;
        }
        if (done) {
            _allChanged();
            Q_EMIT synced();
            return;
        }
    }
    beginResetModel();
    _rows = std::move(next);
    endResetModel();
    Q_EMIT synced();
}

void ConversationListModel::_allChanged() {
    // The view repaints what it shows; it lays nothing out again.
    if (!_rows.isEmpty())
        Q_EMIT dataChanged(index(0), index(int(_rows.size()) - 1));
}

int ConversationListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(_rows.size());
}

QVariant ConversationListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() < 0 || index.row() >= _rows.size())
        return {};
    const ContactsModel& row = *_rows.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case NameRole:
        return row.recipientFullname && !row.recipientFullname->isEmpty()
                   ? *row.recipientFullname
                   : AppTranslations::tr(QStringLiteral("unknown"));
    case PreviewRole:
        return conversationPreview(row, _imUserId);
    case TimeRole:
        return formatConversationTime(row.timestamp, _now());
    case UnreadRole:
        return _counts ? _counts->value(row.recipient.value_or(QString())) : qint64(0);
    case ChannelRole:
        return int(row.channel());
    case SelectedRole:
        return isSameConversation(&row, _selected.get());
    case FailedSendRole:
        return row.localSendStatus == ContactsModel::kFailedSendStatus;
    case StarVisibleRole:
        return _starsEnabled && row.requestId().has_value();
    case FavoritedRole:
        return row.favorited;
    case FavoriteBusyRole: {
        const auto id = row.requestId();
        return id && _busy.contains(*id);
    }
    case RequestIdRole:
        return row.requestId().value_or(QString());
    case RecipientRole:
        return row.recipient.value_or(QString());
    default:
        return {};
    }
}

QHash<int, QByteArray> ConversationListModel::roleNames() const {
    return {{NameRole, "name"},
            {PreviewRole, "preview"},
            {TimeRole, "time"},
            {UnreadRole, "unread"},
            {ChannelRole, "channel"},
            {SelectedRole, "selected"},
            {FailedSendRole, "failedSend"},
            {StarVisibleRole, "starVisible"},
            {FavoritedRole, "favorited"},
            {FavoriteBusyRole, "favoriteBusy"},
            {RequestIdRole, "requestId"},
            {RecipientRole, "recipient"}};
}

} // namespace korva
