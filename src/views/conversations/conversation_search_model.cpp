/*
 * Narrows the source list to the rows that match the search and replays the source's changes as
 * its own. Without a search it is a plain pass-through: each source signal is forwarded and row
 * numbers are equal on both sides. With a search, _rows holds the source numbers of the shown rows
 * in ascending order, and each source change is turned into an edit of that list. Every handler
 * must leave _rows ascending and in the source's current numbering, because lookups are binary
 * searches and data() reads the source through it.
 */
#include "views/conversations/conversation_search_model.h"

#include "views/conversations/conversation_list_model.h"
#include "views/conversations/conversation_row_format.h"

#include <algorithm>

namespace korva {

ConversationSearchModel::ConversationSearchModel(ConversationListModel* source, QObject* parent)
    : QAbstractListModel(parent)
    , _source(source) {
    using M = QAbstractItemModel;
    // In pass-through, rowCount() reads the source, so begin must run before the source changes
    // and end after it. With a search the new rows can only be matched once they exist, so all the
    // work waits for rowsInserted.
    connect(source, &M::rowsAboutToBeInserted, this, [this](const QModelIndex&, int first, int last) {
        if (_all)
            beginInsertRows({}, first, last);
    });
    connect(source, &M::rowsInserted, this, [this](const QModelIndex&, int first, int last) {
        if (_all)
            endInsertRows();
        else
            _onInserted(first, last);
    });
    // With a search, removal takes two steps: the shown rows leave while the source still has
    // them, and the remaining numbers shift down once the source has dropped its rows.
    connect(source, &M::rowsAboutToBeRemoved, this, [this](const QModelIndex&, int first, int last) {
        if (_all)
            beginRemoveRows({}, first, last);
        else
            _onAboutToRemove(first, last);
    });
    connect(source, &M::rowsRemoved, this, [this](const QModelIndex&, int first, int last) {
        if (_all)
            endRemoveRows();
        else
            _onRemoved(first, last);
    });
    // The source's `before` counts rows as they stood before the move, which is also what
    // beginMoveRows expects, so it passes unchanged.
    connect(source, &M::rowsAboutToBeMoved, this,
            [this](const QModelIndex&, int start, int end, const QModelIndex&, int before) {
                if (_all)
                    beginMoveRows({}, start, end, {}, before);
            });
    connect(source, &M::rowsMoved, this,
            [this](const QModelIndex&, int start, int end, const QModelIndex&, int before) {
                if (_all)
                    endMoveRows();
                else
                    _onMoved(start, end, before);
            });
    connect(source, &M::dataChanged, this,
            [this](const QModelIndex& topLeft, const QModelIndex& bottomRight, const QList<int>& roles) {
                _onDataChanged(topLeft.row(), bottomRight.row(), roles);
            });
    connect(source, &M::modelAboutToBeReset, this, [this] { beginResetModel(); });
    connect(source, &M::modelReset, this, [this] {
        _rebuild();
        endResetModel();
    });
    // The list model never reorders by layout; should a source do it, the rows are read again.
    connect(source, &M::layoutChanged, this, [this] {
        beginResetModel();
        _rebuild();
        endResetModel();
    });
    // The QPointer is already null when destroyed arrives, so rowCount() is 0 and only the
    // leftover state is cleared.
    connect(source, &QObject::destroyed, this, [this] {
        beginResetModel();
        _all = false;
        _rows.clear();
        endResetModel();
    });
    _rebuild();
}

void ConversationSearchModel::setSearchText(const QString& text) {
    const QString trimmed = text.trimmed();
    // Typing a space after "ann" leaves the trimmed text equal, so the view is not reset.
    if (trimmed == _search)
        return;
    beginResetModel();
    _search = trimmed;
    _rebuild();
    endResetModel();
}

// Needs a living source and a row below rowCount(); neither is checked here. The reference is the
// one the source hands out.
const ContactsModelPtr& ConversationSearchModel::rowAt(int row) const {
    return _source->rowAt(sourceRow(row));
}

int ConversationSearchModel::sourceCount() const {
    return _source ? _source->rowCount() : 0;
}

int ConversationSearchModel::rowCount(const QModelIndex& parent) const {
    if (parent.isValid() || !_source)
        return 0;
    return _all ? _source->rowCount() : int(_rows.size());
}

QVariant ConversationSearchModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() < 0 || index.row() >= rowCount())
        return {};
    return _source->data(_source->index(sourceRow(index.row())), role);
}

QHash<int, QByteArray> ConversationSearchModel::roleNames() const {
    return _source ? _source->roleNames() : QHash<int, QByteArray>();
}

// A null row never matches, so a search hides it, while pass-through still counts it.
bool ConversationSearchModel::_matches(int sourceRow) const {
    const ContactsModelPtr& row = _source->rowAt(sourceRow);
    return row && conversationMatches(*row, _search);
}

// Emits nothing: callers wrap it in a reset, except the constructor, where no view is attached
// yet. Walking the source from the top is what makes _rows ascending.
void ConversationSearchModel::_rebuild() {
    _rows.clear();
    _all = _search.isEmpty() && _source;
    if (_all || !_source)
        return;
    const int n = _source->rowCount();
    for (int s = 0; s < n; ++s)
        if (_matches(s))
            _rows.append(s);
}

// With _rows {2, 5, 9}, source row 5 gives 1, row 6 gives 2 and row 10 gives 3, the size of the
// list.
int ConversationSearchModel::_lowerBound(int sourceRow) const {
    return int(std::lower_bound(_rows.cbegin(), _rows.cend(), sourceRow) - _rows.cbegin());
}

// With _rows {2, 5}, inserting matching source rows 3 and 4 gives at = 1; 5 becomes 7 and the
// result is {2, 3, 4, 7}. The shift is needed even when none of the new rows match.
void ConversationSearchModel::_onInserted(int first, int last) {
    const int n = last - first + 1;
    const int at = _lowerBound(first);
    for (qsizetype k = at; k < _rows.size(); ++k)
        _rows[k] += n;
    QList<int> kept;
    for (int s = first; s <= last; ++s)
        if (_matches(s))
            kept.append(s);
    if (kept.isEmpty())
        return;
    beginInsertRows({}, at, at + int(kept.size()) - 1);
    // Opens the gap with placeholders in one step; the copy then fills it.
    _rows.insert(at, kept.size(), 0);
    std::copy(kept.cbegin(), kept.cend(), _rows.begin() + at);
    endInsertRows();
}

void ConversationSearchModel::_onAboutToRemove(int first, int last) {
    const int from = _lowerBound(first);
    // One past the last shown row of the block, so from == to means that the search hides the
    // whole block.
    const int to = _lowerBound(last + 1);
    if (from == to)
        return;
    beginRemoveRows({}, from, to - 1);
    _rows.remove(from, to - from);
    endRemoveRows();
}

// The removed rows have already left _rows, so everything from this bound on lay below the block.
// With {2, 5, 9} and source rows 4 to 6 removed, 5 is gone and 9 becomes 6.
void ConversationSearchModel::_onRemoved(int first, int last) {
    const int n = last - first + 1;
    for (qsizetype k = _lowerBound(first); k < _rows.size(); ++k)
        _rows[k] -= n;
}

void ConversationSearchModel::_onMoved(int start, int end, int before) {
    const int n = end - start + 1;
    const int target = before > end ? before - n : before; // the block's first row once moved
    // Maps a source row's old number to its new one. Moving rows 0 and 1 before 5 gives target 3:
    // 0 and 1 become 3 and 4, while 2 to 4 become 0 to 2.
    const auto moved = [&](int s) {
        if (s >= start && s <= end)
            return s - start + target;
        if (before > end && s > end && s < before)
            return s - n;
        if (before < start && s >= before && s < start)
            return s + n;
        return s;
    };
    const int from = _lowerBound(start);
    const int to = _lowerBound(end + 1);
    if (from == to) {
        // None of the moved rows is shown: the shown ones keep their order.
        for (int& s : _rows)
            s = moved(s);
        return;
    }
    QList<int> block(_rows.cbegin() + from, _rows.cbegin() + to);
    QList<int> others;
    others.reserve(_rows.size() - block.size());
    for (qsizetype k = 0; k < _rows.size(); ++k)
        if (k < from || k >= to)
            others.append(moved(_rows.at(k)));
    for (int& s : block)
        s = moved(s);
    // The block's place among the other shown rows, counted without the block itself.
    const int at = int(std::lower_bound(others.cbegin(), others.cend(), block.first()) - others.cbegin());
    const auto place = [&] {
        others.insert(at, block.size(), 0);
        std::copy(block.cbegin(), block.cend(), others.begin() + at);
        _rows = std::move(others);
    };
    // The shown order is unchanged and only the numbers differ: with {1, 4}, moving source row 1
    // before 3 gives {2, 4}. beginMoveRows would reject a move onto its own place.
    if (at == from) {
        place();
        return;
    }
    // The destination is counted before the move, so a downward move adds the block's length. With
    // {0, 3, 6} and row 0 moved before 7, at is 2 and the destination 3, the end of the list.
    beginMoveRows({}, from, to - 1, {}, at < from ? at : at + (to - from));
    place();
    endMoveRows();
}

void ConversationSearchModel::_onDataChanged(int first, int last, const QList<int>& roles) {
    if (_all) {
        Q_EMIT dataChanged(index(first), index(last), roles);
        return;
    }
    using M = ConversationListModel;
    // An empty role list means that anything may have changed. Other roles cannot alter a match,
    // so rows need no new test for them.
    const bool searched = roles.isEmpty() || roles.contains(Qt::DisplayRole) || roles.contains(M::NameRole) ||
                          roles.contains(M::PreviewRole) || roles.contains(M::PhoneRole);
    if (searched) {
        // The rows that start or stop matching come and go; the others change in place.
        for (int s = first; s <= last; ++s) {
            // Looked up anew for each row, since an earlier pass may have added or removed an
            // entry.
            const int at = _lowerBound(s);
            const bool shown = at < _rows.size() && _rows.at(at) == s;
            const bool match = _matches(s);
            if (shown && !match) {
                beginRemoveRows({}, at, at);
                _rows.remove(at);
                endRemoveRows();
            } else if (!shown && match) {
                beginInsertRows({}, at, at);
                _rows.insert(at, s);
                endInsertRows();
            }
        }
    }
    // The bounds are taken after rows have come and gone, so they fit the list as it now stands.
    const int from = _lowerBound(first);
    const int to = _lowerBound(last + 1);
    if (from < to)
        Q_EMIT dataChanged(index(from), index(to - 1), roles);
}

} // namespace korva
