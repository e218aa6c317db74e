/*
 * Keeps list positions as a Fenwick tree of occupied slots, so a move to the front updates O(log
 * n) counts and renumbers nothing. The tree, the slot array, the item-to-slot hash and _front
 * describe one layout and must change together. rebuild sets up that layout; moveToFront and
 * pushFront then use up free slots from _front downwards, and _compact makes new ones when _front
 * reaches 0.
 */
#include "utils/front_order_index.h"

#include <algorithm>

namespace korva {

namespace {
constexpr qsizetype kMinHeadroom = 1024;
}

void FrontOrderIndex::clear() {
    _tree.clear();
    _items.clear();
    _slotOf.clear();
    _front = 0;
}

void FrontOrderIndex::rebuild(const std::vector<const void*>& items) {
    _slotOf.clear();
    _slotOf.reserve(qsizetype(items.size()));
    _place(items, std::max(kMinHeadroom, qsizetype(items.size())));
    for (std::size_t i = 0; i < items.size(); ++i)
        _slotOf.insert(items[i], _front + qsizetype(i));
}

// Lays the items out after `headroom` free slots; the caller fills _slotOf.
void FrontOrderIndex::_place(const std::vector<const void*>& items, qsizetype headroom) {
    const qsizetype slots = headroom + qsizetype(items.size());
    _items.assign(std::size_t(slots), nullptr);
    std::copy(items.begin(), items.end(), _items.begin() + headroom);
    // The counts tree in one pass: each node passes its sum on to its parent.
    _tree.assign(std::size_t(slots) + 1, 0);
    for (qsizetype i = 1; i <= slots; ++i) {
        _tree[std::size_t(i)] += _items[std::size_t(i - 1)] ? 1 : 0;
        // i & -i is the lowest set bit, so node 6 passes its sum to 8. A parent's number is larger
        // than its children's, so each sum is complete before it is passed on.
        const qsizetype parent = i + (i & -i);
        if (parent <= slots)
            _tree[std::size_t(parent)] += _tree[std::size_t(i)];
    }
    _front = headroom;
}

void FrontOrderIndex::_compact() {
    std::vector<const void*> order;
    order.reserve(std::size_t(_slotOf.size()));
    // Slot order is list order, so skipping the free slots leaves every position as it was.
    for (const void* item : _items)
        if (item)
            order.push_back(item);
    _place(order, std::max(kMinHeadroom, qsizetype(order.size())));
    for (std::size_t i = 0; i < order.size(); ++i)
        _slotOf[order[i]] = _front + qsizetype(i);
}

void FrontOrderIndex::_add(qsizetype slot, int delta) {
    const qsizetype slots = qsizetype(_items.size());
    for (qsizetype i = slot + 1; i <= slots; i += i & -i)
        _tree[std::size_t(i)] += delta;
}

qsizetype FrontOrderIndex::_countBefore(qsizetype slot) const {
    qsizetype sum = 0;
    // Clears the lowest bit each time: for slot 6 it adds node 6 (slots 4 and 5) and node 4 (slots
    // 0 to 3).
    for (qsizetype i = slot; i > 0; i -= i & -i)
        sum += _tree[std::size_t(i)];
    return sum;
}

qsizetype FrontOrderIndex::indexOf(const void* item) const {
    const auto it = _slotOf.constFind(item);
    return it == _slotOf.constEnd() ? -1 : _countBefore(*it);
}

void FrontOrderIndex::moveToFront(const void* item) {
    if (!_slotOf.contains(item))
        return;
    if (_front == 0)
        _compact();
    // Looked up only after _compact, which gives the items new slots.
    qsizetype& slot = _slotOf[item];
    _add(slot, -1);
    _items[std::size_t(slot)] = nullptr;
    slot = --_front;
    _items[std::size_t(slot)] = item;
    _add(slot, 1);
}

void FrontOrderIndex::pushFront(const void* item) {
    if (_slotOf.contains(item)) {
        moveToFront(item);
        return;
    }
    if (_front == 0)
        _compact();
    const qsizetype slot = --_front;
    _items[std::size_t(slot)] = item;
    _add(slot, 1);
    _slotOf.insert(item, slot);
}

} // namespace korva
