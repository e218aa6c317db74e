#pragma once

// Observable containers for controller state. Rows are shared objects changed in place, so
// a change made to a row directly is announced with refresh().

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <cstring>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

namespace korva {

// Besides the coarse changed(), the list announces each change by rows, before and after it,
// so that a view model can follow without rebuilding: insertions,
// removals, moves, rows changed in place, and a reset only when the whole list is replaced.
class ObservableListBase : public QObject {
    Q_OBJECT
    Q_PROPERTY(int count READ count NOTIFY changed)
public:
    using QObject::QObject;
    virtual int count() const = 0;
    // Tells the listeners that rows changed in place: all of them, or the one at i.
    void refresh() {
        if (count() > 0)
            Q_EMIT rowsChanged(0, count() - 1);
        Q_EMIT changed();
    }
    void refreshAt(int i) {
        Q_EMIT rowsChanged(i, i);
        Q_EMIT changed();
    }

Q_SIGNALS:
    void changed();
    // Rows first..last (inclusive) are inserted at, or removed from, these places.
    void aboutToInsert(int first, int last);
    void inserted(int first, int last);
    void aboutToRemove(int first, int last);
    void removed(int first, int last);
    // The row at from goes to index to (its index once moved).
    void aboutToMove(int from, int to);
    void moved(int from, int to);
    void rowsChanged(int first, int last);
    void aboutToReset();
    void resetDone();
};

template <typename T> class ObservableList : public ObservableListBase {
public:
    using Ptr = std::shared_ptr<T>;
    using ObservableListBase::ObservableListBase;

    // The rows in order. Rows put on top by the quiet moves and insertions are placed here first
    // (one pass over the rows they passed), so the pulse's path reads the list by at() and
    // count(). A reference kept from here shows the order of its call until the rows are
    // next placed (by items(), any other change, or many rows on top); each of its rows stays
    // valid meanwhile.
    const QList<Ptr>& items() const {
        _settle();
        return _items;
    }
    int count() const override {
        return int(_items.size() - qsizetype(_holes.size()) + qsizetype(_top.size()));
    }
    bool isEmpty() const { return count() == 0; }
    const Ptr& at(qsizetype i) const {
        Q_ASSERT(i >= 0 && i < count());
        const qsizetype onTop = qsizetype(_top.size());
        if (i < onTop)
            return _top[std::size_t(onTop - 1 - i)];
        return _items.at(_slotOf(i - onTop));
    }
    // Raised by every change of which rows the list holds (not by moves or in-place changes),
    // so that an index over the rows knows when to rebuild.
    quint64 membershipRevision() const { return _membership; }
    // Raised by every change of which rows the list holds or of their order (not by in-place
    // changes), so that an index of the rows' positions knows when to rebuild.
    quint64 orderRevision() const { return _order; }

    // A true replacement: the listeners see a reset. Gives the rows it held, for a caller
    // that lets go of many of them elsewhere.
    QList<Ptr> replace(QList<Ptr> items) {
        _settle();
        Q_EMIT aboutToReset();
        QList<Ptr> before = std::exchange(_items, std::move(items));
        ++_membership;
        ++_order;
        Q_EMIT resetDone();
        Q_EMIT changed();
        return before;
    }
    void clear() {
        if (isEmpty())
            return;
        _remove(0, count());
        Q_EMIT changed();
    }
    void insert(qsizetype i, Ptr item) {
        _insert(i, std::move(item));
        Q_EMIT changed();
    }
    void prepend(Ptr item) { insert(0, std::move(item)); }
    void append(Ptr item) { insert(count(), std::move(item)); }
    void removeAt(qsizetype i) {
        _remove(int(i), 1);
        Q_EMIT changed();
    }
    void move(qsizetype from, qsizetype to) {
        if (_move(from, to))
            Q_EMIT changed();
    }
    // Inserts at the top without changed() (the caller refreshes); the row signals still go.
    void prependQuietly(Ptr item) {
        Q_EMIT aboutToInsert(0, 0);
        _top.push_back(std::move(item));
        ++_membership;
        ++_order;
        _settleWhenFull();
        Q_EMIT inserted(0, 0);
    }
    // Moves the row at i to the top without changed(). The rows it passes are not shifted
    // here: each pulse of a long list would move most of the list by one slot.
    void moveToTopQuietly(qsizetype i) {
        if (i == 0)
            return;
        Q_EMIT aboutToMove(int(i), 0);
        const qsizetype onTop = qsizetype(_top.size());
        if (i < onTop) {
            const auto it = _top.begin() + (onTop - 1 - i);
            Ptr row = std::move(*it);
            _top.erase(it);
            _top.push_back(std::move(row));
        } else {
            // The list's own slot keeps its pointer until the rows are placed, so that a
            // caller still reading items() from before never meets an empty one.
            const qsizetype slot = _slotOf(i - onTop);
            _top.push_back(_items.at(slot));
            _holes.insert(std::upper_bound(_holes.begin(), _holes.end(), slot), slot);
        }
        ++_order;
        _settleWhenFull();
        Q_EMIT moved(int(i), 0);
    }
    // Turns the list into `target` by moves, insertions and removals (the row signals go, so
    // views keep their place and a row that stays is the same object), without changed():
    // the caller refreshes once for the lot.
    void arrangeQuietly(const QList<Ptr>& target) {
        _settle();
        QSet<const T*> held;
        held.reserve(target.size());
        for (const Ptr& item : target)
            held.insert(item.get());
        // The rows that go, first: the moves below then shift only the rows that stay.
        for (qsizetype i = _items.size() - 1; i >= 0;) {
            if (held.contains(_items.at(i).get())) {
                --i;
                continue;
            }
            qsizetype first = i;
            while (first > 0 && !held.contains(_items.at(first - 1).get()))
                --first;
            _remove(int(first), int(i - first + 1));
            i = first - 1;
        }
        held.clear();
        for (const Ptr& item : std::as_const(_items))
            held.insert(item.get());
        for (qsizetype i = 0; i < target.size(); ++i) {
            const Ptr& wanted = target.at(i);
            if (i < _items.size() && _items.at(i) == wanted)
                continue;
            qsizetype from = -1;
            if (held.contains(wanted.get()))
                for (qsizetype j = i + 1; j < _items.size() && from < 0; ++j)
                    if (_items.at(j) == wanted)
                        from = j;
            if (from >= 0) {
                _move(from, i);
            } else {
                _insert(i, wanted);
                held.insert(wanted.get());
            }
        }
        if (_items.size() > target.size())
            _remove(int(target.size()), int(_items.size() - target.size()));
    }

private:
    // Rows on top that the list itself has not placed yet: past this many they are placed, so
    // that a look-up stays short and the pass that places them comes once per this many.
    static constexpr std::size_t kMostOnTop = 256;

    void _insert(qsizetype i, Ptr item) {
        _settle();
        Q_EMIT aboutToInsert(int(i), int(i));
        _items.insert(i, std::move(item));
        ++_membership;
        ++_order;
        Q_EMIT inserted(int(i), int(i));
    }
    void _remove(int first, int n) {
        _settle();
        Q_EMIT aboutToRemove(first, first + n - 1);
        _items.remove(first, n);
        ++_membership;
        ++_order;
        Q_EMIT removed(first, first + n - 1);
    }
    bool _move(qsizetype from, qsizetype to) {
        if (from == to)
            return false;
        _settle();
        Q_EMIT aboutToMove(int(from), int(to));
        _relocate(_items.data(), from, to);
        ++_order;
        Q_EMIT moved(int(from), int(to));
        return true;
    }

    // The rows between shift by one slot as a block of bytes. A shared_ptr is two plain pointers
    // that nothing points into, so its bytes relocate like theirs (as Qt relocates its own
    // shared pointers); QList::move swaps them one at a time, most of a pulse in a long list.
    static void _relocate(Ptr* rows, qsizetype from, qsizetype to) {
        static_assert(sizeof(Ptr) == 2 * sizeof(void*) && std::is_nothrow_move_constructible_v<Ptr>);
        alignas(Ptr) unsigned char held[sizeof(Ptr)];
        std::memcpy(held, static_cast<const void*>(rows + from), sizeof(Ptr));
        if (from < to)
            std::memmove(static_cast<void*>(rows + from), static_cast<const void*>(rows + from + 1),
                         sizeof(Ptr) * std::size_t(to - from));
        else
            std::memmove(static_cast<void*>(rows + to + 1), static_cast<const void*>(rows + to),
                         sizeof(Ptr) * std::size_t(from - to));
        std::memcpy(static_cast<void*>(rows + to), held, sizeof(Ptr));
    }

    // The slot in _items of the n-th row that is not on top: n plus the holes before it.
    qsizetype _slotOf(qsizetype n) const {
        // _holes[k] - k (the rows before hole k) never decreases.
        std::size_t lo = 0;
        std::size_t hi = _holes.size();
        while (lo < hi) {
            const std::size_t mid = (lo + hi) / 2;
            if (_holes[mid] - qsizetype(mid) <= n)
                lo = mid + 1;
            else
                hi = mid;
        }
        return n + qsizetype(lo);
    }

    void _settleWhenFull() {
        if (_top.size() >= kMostOnTop)
            _settle();
    }

    // Places the rows on top in _items: the holes they left are closed and the rows between
    // shift as blocks of bytes, each block by the number of rows on top less the holes before
    // it, then the rows on top take the first slots. Nothing is signalled: the order is the
    // one announced.
    void _settle() const {
        if (_top.empty())
            return;
        const qsizetype onTop = qsizetype(_top.size());
        const qsizetype holes = qsizetype(_holes.size());
        const qsizetype slots = _items.size();
        for (const qsizetype slot : _holes)
            _items[slot].reset();
        if (onTop > holes)
            _items.resize(slots + onTop - holes);
        Ptr* rows = _items.data();
        // Blocks from the last one down: each moves towards the end by at least as much as
        // the one after it, whose slots it may take once that block has gone.
        qsizetype end = slots;
        for (qsizetype k = holes; k >= 0; --k) {
            const qsizetype begin = k > 0 ? _holes[std::size_t(k - 1)] + 1 : 0;
            const qsizetype shift = onTop - k;
            if (shift != 0 && end > begin)
                std::memmove(static_cast<void*>(rows + begin + shift), static_cast<const void*>(rows + begin),
                             sizeof(Ptr) * std::size_t(end - begin));
            end = begin - 1;
        }
        // The first slots hold bytes that moved elsewhere or emptied pointers: taken over
        // without being destroyed.
        for (qsizetype i = 0; i < onTop; ++i)
            new (static_cast<void*>(rows + i)) Ptr(std::move(_top[std::size_t(onTop - 1 - i)]));
        _top.clear();
        _holes.clear();
    }

    // The list's rows, but for those on top: _top (the last one first) and the holes they
    // left in _items (their slots, ascending, each still holding its row until settled).
    mutable QList<Ptr> _items;
    mutable std::vector<Ptr> _top;
    mutable std::vector<qsizetype> _holes;
    quint64 _membership = 0;
    quint64 _order = 0;
};

// Text keys to 64-bit counts, with their total.
class ObservableCountMap : public QObject {
    Q_OBJECT
    Q_PROPERTY(qint64 total READ total NOTIFY changed)
public:
    using QObject::QObject;

    const QHash<QString, qint64>& values() const { return _values; }
    qint64 value(const QString& key) const { return _values.value(key, 0); }
    bool contains(const QString& key) const { return _values.contains(key); }
    qint64 total() const { return _total; }

    void increment(const QString& key) {
        _values[key] += 1;
        _total += 1;
        Q_EMIT changed();
    }
    // One change for the lot.
    void add(const QHash<QString, qint64>& counts) {
        if (counts.isEmpty())
            return;
        for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
            _values[it.key()] += it.value();
            _total += it.value();
        }
        Q_EMIT changed();
    }
    void remove(const QStringList& keys) {
        bool any = false;
        for (const QString& key : keys) {
            const auto it = _values.constFind(key);
            if (it == _values.constEnd())
                continue;
            _total -= it.value();
            _values.erase(it);
            any = true;
        }
        if (any)
            Q_EMIT changed();
    }
    void remove(const QString& key) {
        const auto it = _values.constFind(key);
        if (it == _values.constEnd())
            return;
        _total -= it.value();
        _values.erase(it);
        Q_EMIT changed();
    }
    void replace(QHash<QString, qint64> values) {
        _values = std::move(values);
        _total = 0;
        for (auto it = _values.constBegin(); it != _values.constEnd(); ++it)
            _total += it.value();
        Q_EMIT changed();
    }
    void clear() {
        if (_values.isEmpty())
            return;
        _values.clear();
        _total = 0;
        Q_EMIT changed();
    }

Q_SIGNALS:
    void changed();

private:
    QHash<QString, qint64> _values;
    qint64 _total = 0;
};

} // namespace korva
