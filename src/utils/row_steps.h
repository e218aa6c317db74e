#pragma once

// Turns the rows a list model shows into the next rows as steps a view can follow: rows
// removed, inserted or moved, each announced before and after it is made. Rows are matched
// by identity (`same`, with `key` giving the hashable form of that identity), so a list whose
// rows were rebuilt as new objects of the same conversations takes no step at all, and a row
// that went to the top is one move. Only a reshuffle of many rows at once ends in a reset.

#include <QHash>
#include <QList>

#include <algorithm>

namespace korva {

class RowSteps {
public:
    // More moves than this in one change: the list counts as a new one.
    static constexpr int kMoveBudget = 256;

    virtual ~RowSteps() = default;
    virtual void beginRemove(int first, int last) = 0;
    virtual void endRemove() = 0;
    virtual void beginInsert(int first, int last) = 0;
    virtual void endInsert() = 0;
    // The row at `from` goes before the row now at `before` (counted before the move).
    virtual void beginMove(int from, int before) = 0;
    virtual void endMove() = 0;
    virtual void beginReset() = 0;
    virtual void endReset() = 0;

    // Brings `rows` to rows that match `next` one by one (the same identity at every place;
    // the objects of rows that stayed are the old ones). `edit` is told of every change of
    // `rows` so that data kept beside them (one entry a row) follows: inserted(at, n),
    // removed(at, n), moved(from, to) as QList::move, replaced() for a whole new list.
    template <typename T, typename Same, typename Key, typename Edit>
    static void apply(QList<T>& rows, const QList<T>& next, Same same, Key key, Edit& edit, RowSteps& steps);
};

template <typename T, typename Same, typename Key, typename Edit>
void RowSteps::apply(QList<T>& rows, const QList<T>& next, Same same, Key key, Edit& edit, RowSteps& steps) {
    const qsizetype oldN = rows.size();
    const qsizetype newN = next.size();
    qsizetype head = 0;
    while (head < oldN && head < newN && same(rows.at(head), next.at(head)))
        ++head;
    qsizetype tail = 0;
    while (tail < oldN - head && tail < newN - head &&
           same(rows.at(oldN - 1 - tail), next.at(newN - 1 - tail)))
        ++tail;
    const qsizetype oldMid = oldN - head - tail;
    const qsizetype newMid = newN - head - tail;
    const auto sameRun = [&](qsizetype oldFrom, qsizetype newFrom, qsizetype n) {
        for (qsizetype k = 0; k < n; ++k)
            if (!same(rows.at(oldFrom + k), next.at(newFrom + k)))
                return false;
        return true;
    };
    const auto insertRun = [&](qsizetype at, qsizetype from, qsizetype n) {
        steps.beginInsert(int(at), int(at + n - 1));
        rows.insert(at, n, T());
        for (qsizetype k = 0; k < n; ++k)
            rows[at + k] = next.at(from + k);
        edit.inserted(at, n);
        steps.endInsert();
    };
    const auto removeRun = [&](qsizetype at, qsizetype n) {
        steps.beginRemove(int(at), int(at + n - 1));
        rows.remove(at, n);
        edit.removed(at, n);
        steps.endRemove();
    };
    const auto moveRow = [&](qsizetype from, qsizetype to) {
        steps.beginMove(int(from), int(to > from ? to + 1 : to));
        rows.move(from, to);
        edit.moved(from, to);
        steps.endMove();
    };

    if (oldMid == 0 && newMid == 0)
        return;
    if (oldMid == 0)
        return insertRun(head, head, newMid);
    if (newMid == 0)
        return removeRun(head, oldMid);
    // The common changes of a live list, found without hashing: one row gone to the start of
    // the block (a new message for it) or to its end.
    if (oldMid == newMid && oldMid >= 2) {
        if (same(rows.at(head + oldMid - 1), next.at(head)) && sameRun(head, head + 1, oldMid - 1))
            return moveRow(head + oldMid - 1, head);
        if (same(rows.at(head), next.at(head + newMid - 1)) && sameRun(head + 1, head, oldMid - 1))
            return moveRow(head, head + oldMid - 1);
    }

    // Any other change of the block: the old rows the next block does not hold (or holds
    // fewer times) go, then the next block is walked: a row in place stays, one further down
    // moves up, one not held is inserted.
    using K = decltype(key(rows.at(0)));
    QHash<K, int> wanted;
    wanted.reserve(newMid);
    for (qsizetype k = head; k < head + newMid; ++k)
        ++wanted[key(next.at(k))];
    QList<bool> keep(oldMid);
    QHash<K, int> held;
    for (qsizetype k = 0; k < oldMid; ++k) {
        const K id = key(rows.at(head + k));
        const auto it = wanted.find(id);
        keep[k] = it != wanted.end() && it.value() > 0;
        if (keep[k]) {
            --it.value();
            ++held[id];
        }
    }
    for (qsizetype k = oldMid - 1; k >= 0;) {
        if (keep.at(k)) {
            --k;
            continue;
        }
        qsizetype first = k;
        while (first > 0 && !keep.at(first - 1))
            --first;
        removeRun(head + first, k - first + 1);
        k = first - 1;
    }
    qsizetype end = head + std::count(keep.cbegin(), keep.cend(), true);
    int moves = 0;
    for (qsizetype i = head; i < head + newMid;) {
        const T& want = next.at(i);
        const K id = key(want);
        auto it = held.find(id);
        if (it == held.end() || it.value() == 0) {
            // A run of rows not held: one insertion.
            qsizetype n = 1;
            while (i + n < head + newMid) {
                const auto more = held.constFind(key(next.at(i + n)));
                if (more != held.constEnd() && more.value() > 0)
                    break;
                ++n;
            }
            insertRun(i, i, n);
            i += n;
            end += n;
            continue;
        }
        --it.value();
        if (!same(rows.at(i), want)) {
            qsizetype j = i + 1;
            while (j < end && !same(rows.at(j), want))
                ++j;
            if (++moves > kMoveBudget || j >= end) {
                steps.beginReset();
                rows = next;
                edit.replaced();
                steps.endReset();
                return;
            }
            moveRow(j, i);
        }
        ++i;
    }
}

} // namespace korva
