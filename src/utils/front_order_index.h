#pragma once

// The positions of the items of a list whose changes mostly happen at its front (a row moved
// to the top, a new row on top): an item's position in O(log n), without a pass over the list.
// Items sit in slots with free slots ahead of them; a move to the front frees the item's slot
// and takes the free slot right before the first item. A tree of counts over the slots gives
// how many items come before a slot. When the free slots run out they are made again (a pass
// over the slots, once per list-length moves).

#include <QHash>
#include <QtGlobal>

#include <vector>

namespace korva {

class FrontOrderIndex {
public:
    // Item i of items at position i (items must be distinct).
    void rebuild(const std::vector<const void*>& items);
    void clear();
    qsizetype size() const { return _slotOf.size(); }
    bool contains(const void* item) const { return _slotOf.contains(item); }
    // The item's position; -1 when it is not in the index.
    qsizetype indexOf(const void* item) const;
    // An item of the index goes to the front (position 0); the others before it move down one.
    void moveToFront(const void* item);
    // A new item at the front.
    void pushFront(const void* item);

private:
    void _place(const std::vector<const void*>& items, qsizetype headroom);
    void _compact();
    void _add(qsizetype slot, int delta);
    qsizetype _countBefore(qsizetype slot) const;

    std::vector<int> _tree;          // counts over the slots (1-based)
    std::vector<const void*> _items; // the item of each slot, nullptr when free
    QHash<const void*, qsizetype> _slotOf;
    qsizetype _front = 0; // slots [0, _front) are free
};

} // namespace korva
