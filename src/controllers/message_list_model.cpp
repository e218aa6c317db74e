/*
 * Holds a conversation's messages as list rows and finds a row from a message object, or from one
 * of its ids, without scanning the list. Each row has an ordinal that ascends from top to bottom:
 * growth at either end only extends the range, while an insertion in the middle numbers the rows
 * again. The id index and the ordinals are keyed by raw pointers that the row list keeps alive, so
 * a change updates them together, before its closing signal lets views look. Additions first pass
 * a filter that drops null and already shown objects; a full replacement is worked out as a
 * difference between old and new rows.
 */
#include "controllers/message_list_model.h"

#include <QSet>

#include <algorithm>

namespace korva {

namespace {
QString textOr(const OptText& text) {
    return text.value_or(QString());
}
} // namespace

MessageListModel::MessageListModel(QObject* parent)
    : QAbstractListModel(parent) {}

MessageListModel::~MessageListModel() = default;

int MessageListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : count();
}

QVariant MessageListModel::data(const QModelIndex& index, int role) const {
    // A stale index, or one of another model, yields an invalid QVariant here instead of reaching
    // _items.at(), which requires a row in range.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const MessageModelPtr& m = _items.at(index.row());
    if (!m)
        return {};
    switch (role) {
    case MessageRole:
        return QVariant::fromValue(m);
    case KeyRole:
        return rowKey(*m, index.row());
    case Qt::DisplayRole:
    case TextRole:
        return textOr(m->text);
    case TypeRole:
        return m->resolvedType();
    case StatusRole:
        // A missing status stays an invalid QVariant, so a view can tell it from a real status of
        // 0.
        return m->status ? QVariant(*m->status) : QVariant();
    case DeliveryStateRole:
        return int(m->deliveryState());
    case IsOwnRole:
        // Until an own id is set no message counts as own, not even one whose sender is an empty
        // string.
        return !_ownSenderId.isEmpty() && m->sender && *m->sender == _ownSenderId;
    case IsTemporaryRole:
        return m->id && m->id->startsWith(QLatin1String("temp_"));
    case SenderNameRole:
        return textOr(m->senderFullname);
    case TimestampRole: {
        const auto t = m->effectiveTimestamp();
        return t ? QVariant(*t) : QVariant();
    }
    case MediaUrlRole:
        return m->metadata ? textOr(m->metadata->src) : QString();
    case QuotedIdRole:
        return m->metadata && m->metadata->context ? textOr(m->metadata->context->messageId) : QString();
    case TranslatedTextRole:
        return textOr(m->translatedText);
    case TranslatedFromRole:
        return textOr(m->translatedFrom);
    case TranslatedToRole:
        return textOr(m->translatedTo);
    case IsTranslatingRole:
        return m->isTranslating.value_or(false);
    default:
        return {};
    }
}

QHash<int, QByteArray> MessageListModel::roleNames() const {
    return {
        {Qt::DisplayRole, "display"},
        {MessageRole, "message"},
        {KeyRole, "key"},
        {TextRole, "text"},
        {TypeRole, "type"},
        {StatusRole, "status"},
        {DeliveryStateRole, "deliveryState"},
        {IsOwnRole, "isOwn"},
        {IsTemporaryRole, "isTemporary"},
        {SenderNameRole, "senderName"},
        {TimestampRole, "timestamp"},
        {MediaUrlRole, "mediaUrl"},
        {QuotedIdRole, "quotedId"},
        {TranslatedTextRole, "translatedText"},
        {TranslatedFromRole, "translatedFrom"},
        {TranslatedToRole, "translatedTo"},
        {IsTranslatingRole, "isTranslating"},
    };
}

MessageModelPtr MessageListModel::messageAt(int row) const {
    return row >= 0 && row < count() ? _items.at(row) : nullptr;
}

QString MessageListModel::rowKey(const MessageModel& message, int row) {
    if (message.messageId)
        return *message.messageId;
    if (message.id)
        return *message.id;
    // This fallback depends on the position, so a message without either id gets another key when
    // rows are inserted or removed above it.
    return QStringLiteral("idx_") + QString::number(row);
}

void MessageListModel::setOwnSenderId(const QString& imUserId) {
    if (imUserId == _ownSenderId)
        return;
    _ownSenderId = imUserId;
    // IsOwnRole is computed in data() from the stored id, so a new id can affect any row. An empty
    // list has no valid index to announce.
    if (!_items.isEmpty())
        Q_EMIT dataChanged(index(0), index(count() - 1), {IsOwnRole});
}

QStringList MessageListModel::_ids(const MessageModel& message) {
    // identityIds() already holds the WhatsApp echo id, which a quote may name.
    return message.identityIds();
}

MessageModelPtr MessageListModel::find(const QString& id) const {
    if (id.isEmpty())
        return nullptr;
    const auto it = _byId.constFind(id);
    if (it == _byId.constEnd() || it->isEmpty())
        return nullptr;
    // The earliest row of those known by the id.
    const MessageModel* best = nullptr;
    qint64 bestOrdinal = 0;
    // The messages under one id stand in the order they were indexed, not in row order: one
    // prepended later sits higher but comes later here. Comparing ordinals gives the topmost, so
    // of 0 and -2 the row with -2 wins.
    for (const MessageModel* m : *it) {
        const qint64 o = _ordinal.value(m);
        if (!best || o < bestOrdinal) {
            best = m;
            bestOrdinal = o;
        }
    }
    const int row = rowOf(best);
    return row >= 0 ? _items.at(row) : nullptr;
}

int MessageListModel::rowOf(const MessageModel* message) const {
    if (!message)
        return -1;
    const auto it = _ordinal.constFind(message);
    if (it == _ordinal.constEnd())
        return -1;
    const qint64 wanted = it.value();
    // The row is the first whose ordinal is not below the wanted one: with ordinals -2, 0, 1 and
    // 5, a wanted 1 gives row 2. Gaps do no harm, but the ordinals must ascend along _items or the
    // search misses.
    const auto pos =
        std::lower_bound(_items.cbegin(), _items.cend(), wanted,
                         [this](const MessageModelPtr& m, qint64 o) { return _ordinal.value(m.get()) < o; });
    if (pos == _items.cend() || pos->get() != message)
        return -1;
    return int(pos - _items.cbegin());
}

void MessageListModel::_index(const MessageModelPtr& message) {
    const QStringList ids = _ids(*message);
    for (const QString& id : ids)
        _byId[id].append(message.get());
    // Kept as indexed, because the message may change its ids in place and _unindex() must still
    // find the old entries.
    _idsOf.insert(message.get(), ids);
}

void MessageListModel::_unindex(const MessageModel* message) {
    const QStringList ids = _idsOf.take(message);
    for (const QString& id : ids) {
        auto it = _byId.find(id);
        if (it == _byId.end())
            continue;
        // The cast only matches the list's element type; the message itself is not touched. Other
        // messages known by the same id keep the entry alive.
        it->removeOne(const_cast<MessageModel*>(message));
        if (it->isEmpty())
            _byId.erase(it);
    }
}

// Gives the rows the ordinals 0 to n - 1 again, at a cost that grows with the whole list. Growth
// at the ends avoids it by moving _top or _bottom.
void MessageListModel::_renumber() {
    _ordinal.clear();
    _ordinal.reserve(_items.size());
    qint64 o = 0;
    for (const auto& m : _items)
        _ordinal.insert(m.get(), o++);
    _top = 0;
    _bottom = o - 1;
}

QList<MessageModelPtr> MessageListModel::_freshRows(const QList<MessageModelPtr>& rows) const {
    QList<MessageModelPtr> fresh;
    QSet<const MessageModel*> seen;
    // Duplicates are judged by object, not by id: a second object with a known id passes and gets
    // a row of its own. The seen set is needed because this batch has no ordinals yet.
    for (const auto& m : rows)
        if (m && !_ordinal.contains(m.get()) && !seen.contains(m.get())) {
            seen.insert(m.get());
            fresh.append(m);
        }
    return fresh;
}

void MessageListModel::prepend(const MessageModelPtr& message) {
    prependRows({message});
}

void MessageListModel::prependRows(const QList<MessageModelPtr>& rows) {
    const QList<MessageModelPtr> fresh = _freshRows(rows);
    if (fresh.isEmpty())
        return;
    const qint64 n = fresh.size();
    if (_items.isEmpty()) {
        _top = 0;
        _bottom = n - 1;
    } else {
        // Makes room below the lowest ordinal: with _top at 0 and two new rows, _top becomes -2
        // and the rows get -2 and -1. No existing ordinal changes.
        _top -= n;
    }
    beginInsertRows({}, 0, int(n) - 1);
    qint64 o = _top;
    for (const auto& m : fresh) {
        _ordinal.insert(m.get(), o++);
        _index(m);
    }
    // QList keeps room at its front: no copy of the rows below.
    for (auto it = fresh.crbegin(); it != fresh.crend(); ++it)
        _items.prepend(*it);
    // Counted before endInsertRows(), so that slots run by that signal already read the new
    // revision.
    ++_membership;
    endInsertRows();
    Q_EMIT countChanged();
}

void MessageListModel::appendPage(const QList<MessageModelPtr>& page) {
    const QList<MessageModelPtr> fresh = _freshRows(page);
    if (fresh.isEmpty())
        return;
    if (_items.isEmpty()) {
        // removeRow() can empty the list and leave old bounds behind. The loop increments before
        // use, so -1 gives the first row the ordinal 0.
        _top = 0;
        _bottom = -1;
    }
    const int first = count();
    beginInsertRows({}, first, first + int(fresh.size()) - 1);
    for (const auto& m : fresh) {
        _ordinal.insert(m.get(), ++_bottom);
        _index(m);
        _items.append(m);
    }
    ++_membership;
    endInsertRows();
    Q_EMIT countChanged();
}

void MessageListModel::insertRows(int row, const QList<MessageModelPtr>& rows) {
    if (row <= 0) {
        prependRows(rows);
        return;
    }
    if (row >= count()) {
        appendPage(rows);
        return;
    }
    const QList<MessageModelPtr> fresh = _freshRows(rows);
    if (fresh.isEmpty())
        return;
    // The range is sized from the filtered rows, since views need exactly as many rows as were
    // announced. Neighbouring ordinals such as 4 and 5 leave no integer between them, so the new
    // rows cannot be numbered on their own.
    beginInsertRows({}, row, row + int(fresh.size()) - 1);
    for (qsizetype i = 0; i < fresh.size(); ++i) {
        _items.insert(row + i, fresh.at(i));
        _index(fresh.at(i));
    }
    // Rare (a catch-up after a reconnection): numbering the rows again is fine here.
    _renumber();
    ++_membership;
    endInsertRows();
    Q_EMIT countChanged();
}

// Works in steps that depend on each other: match wanted messages to old rows, choose which rows
// stay, remove the others, insert what is absent, then swap objects in the rows that stayed. The
// lookups by id and row must finish before the first removal, because oldRowOf holds row numbers
// of the old list.
void MessageListModel::replaceAll(QList<MessageModelPtr> messages) {
    QList<MessageModelPtr> wanted;
    wanted.reserve(messages.size());
    QSet<const MessageModel*> seen;
    for (auto& m : messages)
        if (m && !seen.contains(m.get())) {
            seen.insert(m.get());
            wanted.append(std::move(m));
        }
    if (_items.isEmpty()) {
        // A fresh list: nothing on screen to keep.
        if (wanted.isEmpty())
            return;
        beginResetModel();
        _byId.clear();
        _idsOf.clear();
        _items = std::move(wanted);
        for (const auto& m : std::as_const(_items))
            _index(m);
        _renumber();
        ++_membership;
        endResetModel();
        Q_EMIT countChanged();
        return;
    }
    if (wanted.isEmpty()) {
        clear();
        return;
    }

    // The old row each wanted message continues: the same object, else a row known by one of
    // its ids (the server's copy of a cached message).
    QList<int> oldRowOf(wanted.size(), -1);
    QList<bool> taken(_items.size(), false);
    // Identical objects claim their rows first. Otherwise another message sharing an id could take
    // the row, and the object would be matched elsewhere while it is still shown.
    for (qsizetype j = 0; j < wanted.size(); ++j) {
        const int same = rowOf(wanted[j].get());
        if (same >= 0 && !taken[same]) {
            oldRowOf[j] = same;
            taken[same] = true;
        }
    }
    for (qsizetype j = 0; j < wanted.size(); ++j) {
        if (oldRowOf[j] >= 0)
            continue;
        // The ids are tried in order, and the first with an unclaimed row decides; among several
        // such rows the topmost is taken. A claimed row is skipped, so no old row continues two
        // messages.
        for (const QString& id : _ids(*wanted[j])) {
            int best = -1;
            for (const MessageModel* candidate : _byId.value(id)) {
                const int row = rowOf(candidate);
                if (row >= 0 && !taken[row] && (best < 0 || row < best))
                    best = row;
            }
            if (best >= 0) {
                oldRowOf[j] = best;
                taken[best] = true;
                break;
            }
        }
    }

    // Rows that keep their place: the longest run of continued rows already in the wanted
    // order. The rest go out and the new ones come in, so the rows around them stay put.
    const QList<bool> keptWanted = _longestIncreasing(oldRowOf);
    QList<bool> keptOld(_items.size(), false);
    for (qsizetype j = 0; j < wanted.size(); ++j)
        if (keptWanted[j])
            keptOld[oldRowOf[j]] = true;

    ++_membership;
    // Removals from the bottom up, one signal per run of rows.
    for (int row = count() - 1; row >= 0;) {
        if (keptOld[row]) {
            --row;
            continue;
        }
        // Extends the run upwards: if only rows 0 and 3 of four are kept, row 2 reaches first = 1
        // and rows 1 to 2 go in one signal. Going upwards leaves the indexes still to be read in
        // keptOld valid.
        int first = row;
        while (first > 0 && !keptOld[first - 1])
            --first;
        beginRemoveRows({}, first, row);
        for (int r = row; r >= first; --r) {
            const MessageModelPtr m = _items.takeAt(r);
            _unindex(m.get());
            _ordinal.remove(m.get());
        }
        endRemoveRows();
        row = first - 1;
    }
    // Insertions top down, one signal per run; the rows kept are in wanted order now.
    int at = 0;
    for (qsizetype j = 0; j < wanted.size();) {
        if (keptWanted[j]) {
            ++at;
            ++j;
            continue;
        }
        // A moved message is inserted here like a new one, its old row being gone already. Rows
        // before `at` already match the wanted order, so `at` is the right place for the whole
        // run.
        qsizetype end = j;
        while (end < wanted.size() && !keptWanted[end])
            ++end;
        const int n = int(end - j);
        beginInsertRows({}, at, at + n - 1);
        for (qsizetype k = j; k < end; ++k) {
            _items.insert(at + int(k - j), wanted[k]);
            _index(wanted[k]);
        }
        // Must precede endInsertRows(): a slot that calls find() or rowOf() needs ordinals for the
        // new rows.
        _renumber();
        endInsertRows();
        at += n;
        j = end;
    }
    // Kept rows that now hold the server's object: changed in place, one signal per run.
    for (int row = 0; row < count();) {
        // Both lists now have the same length and order, so rows are compared one to one. A
        // different pointer means a row matched by id.
        if (_items[row] == wanted[row]) {
            ++row;
            continue;
        }
        int last = row;
        while (last + 1 < count() && _items[last + 1] != wanted[last + 1])
            ++last;
        for (int r = row; r <= last; ++r) {
            // The new object inherits the ordinal, so nothing is renumbered. The old one is
            // unindexed before the assignment, which may drop the last reference to it.
            const qint64 o = _ordinal.take(_items[r].get());
            _unindex(_items[r].get());
            _items[r] = wanted[r];
            _ordinal.insert(_items[r].get(), o);
            _index(_items[r]);
        }
        Q_EMIT dataChanged(index(row), index(last));
        row = last + 1;
    }
    Q_EMIT countChanged();
}

QList<bool> MessageListModel::_longestIncreasing(const QList<int>& rows) {
    // Patience sorting over the continued rows (-1: a new message, never kept).
    QList<qsizetype> tails; // position in rows of the smallest tail of each length
    QList<qsizetype> before(rows.size(), -1);
    for (qsizetype j = 0; j < rows.size(); ++j) {
        if (rows[j] < 0)
            continue;
        // Finds the shortest run whose tail is not below this value and replaces that tail, or
        // starts a longer run. For rows {2, 0, 1, -1}, 0 replaces 2 and 1 then extends it, so
        // entries 1 and 2 are kept: old row 2 moves and the -1 entry is inserted.
        const auto pos = std::lower_bound(tails.begin(), tails.end(), rows[j],
                                          [&rows](qsizetype t, int v) { return rows[t] < v; });
        if (pos != tails.begin())
            before[j] = *(pos - 1);
        if (pos == tails.end())
            tails.append(j);
        else
            *pos = j;
    }
    QList<bool> kept(rows.size(), false);
    // tails need not be one run, as later entries may have replaced earlier ones. The run is
    // therefore read backwards through the predecessors noted in before.
    for (qsizetype j = tails.isEmpty() ? -1 : tails.last(); j >= 0; j = before[j])
        kept[j] = true;
    return kept;
}

void MessageListModel::clear() {
    if (_items.isEmpty())
        return;
    beginRemoveRows({}, 0, count() - 1);
    _items.clear();
    _byId.clear();
    _idsOf.clear();
    _ordinal.clear();
    _top = _bottom = 0;
    ++_membership;
    endRemoveRows();
    Q_EMIT countChanged();
}

void MessageListModel::removeRow(int row) {
    if (row < 0 || row >= count())
        return;
    beginRemoveRows({}, row, row);
    const MessageModelPtr m = _items.takeAt(row);
    _unindex(m.get());
    // The ordinals below are left alone: taking 1 out of 0, 1, 2 leaves 0, 2, which still ascend.
    _ordinal.remove(m.get());
    ++_membership;
    endRemoveRows();
    Q_EMIT countChanged();
}

bool MessageListModel::remove(const MessageModel* message) {
    const int row = rowOf(message);
    if (row < 0)
        return false;
    // This drops the list's reference, so the caller's raw pointer may not outlive the call unless
    // something else holds the message.
    removeRow(row);
    return true;
}

void MessageListModel::messageChanged(const MessageModel* message) {
    const int row = rowOf(message);
    if (row < 0)
        return;
    const MessageModelPtr& m = _items.at(row);
    // Most changes leave the ids alone, and the comparison then spares the index. When an id did
    // change, for example after a server id arrived, find() would miss the message without this
    // step.
    if (_ids(*m) != _idsOf.value(m.get())) {
        _unindex(m.get());
        _index(m);
    }
    Q_EMIT dataChanged(index(row), index(row));
}

} // namespace korva
