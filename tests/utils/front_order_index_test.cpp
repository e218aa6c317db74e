#include "utils/front_order_index.h"

#include <gtest/gtest.h>

#include <QRandomGenerator>

#include <algorithm>
#include <vector>

using namespace korva;

namespace {

// Items are addresses into one array, so they are distinct and printable as numbers.
struct Items {
    explicit Items(int n)
        : storage(std::size_t(n)) {}
    const void* at(int i) const { return &storage[std::size_t(i)]; }
    int number(const void* item) const { return int(static_cast<const int*>(item) - storage.data()); }
    std::vector<int> storage;
};

// Every item of `list` is at its place in the index, and the index knows no other.
void expectSameOrder(const FrontOrderIndex& index, const std::vector<const void*>& list, const Items& items) {
    ASSERT_EQ(index.size(), qsizetype(list.size()));
    for (std::size_t i = 0; i < list.size(); ++i)
        ASSERT_EQ(index.indexOf(list[i]), qsizetype(i)) << "item " << items.number(list[i]);
}

} // namespace

TEST(FrontOrderIndexTest, BuiltFromAListGivesEachItemsPlace) {
    Items items(5);
    FrontOrderIndex index;
    EXPECT_EQ(index.indexOf(items.at(0)), -1);
    index.rebuild({items.at(3), items.at(1), items.at(4)});
    EXPECT_EQ(index.indexOf(items.at(3)), 0);
    EXPECT_EQ(index.indexOf(items.at(1)), 1);
    EXPECT_EQ(index.indexOf(items.at(4)), 2);
    EXPECT_EQ(index.indexOf(items.at(0)), -1);
    EXPECT_FALSE(index.contains(items.at(2)));

    index.moveToFront(items.at(4));
    expectSameOrder(index, {items.at(4), items.at(3), items.at(1)}, items);
    index.pushFront(items.at(0));
    expectSameOrder(index, {items.at(0), items.at(4), items.at(3), items.at(1)}, items);
    // Moving the front item, or one the index does not hold, changes nothing.
    index.moveToFront(items.at(0));
    index.moveToFront(items.at(2));
    expectSameOrder(index, {items.at(0), items.at(4), items.at(3), items.at(1)}, items);

    index.clear();
    EXPECT_EQ(index.size(), 0);
    EXPECT_EQ(index.indexOf(items.at(0)), -1);
}

// Random moves and new items against a plain list, long enough to use up the free slots in
// front several times (each list size starts with at least 1,024 of them), and from an empty
// index that was never built.
TEST(FrontOrderIndexTest, FollowsAPlainListThroughManyMovesAndNewItems) {
    struct Case {
        int initial;
        int steps;
    };
    for (const Case& c : {Case{0, 3000}, Case{1, 2500}, Case{50, 5000}, Case{3000, 7000}}) {
        SCOPED_TRACE(c.initial);
        Items items(c.initial + c.steps);
        std::vector<const void*> list;
        for (int i = 0; i < c.initial; ++i)
            list.push_back(items.at(i));
        FrontOrderIndex index;
        if (c.initial > 0)
            index.rebuild(list);
        QRandomGenerator rng(7);
        int next = c.initial;
        for (int step = 0; step < c.steps; ++step) {
            if (list.empty() || rng.bounded(4) == 0) {
                list.insert(list.begin(), items.at(next));
                index.pushFront(items.at(next++));
            } else {
                const auto from = std::size_t(rng.bounded(int(list.size())));
                const void* item = list[from];
                ASSERT_EQ(index.indexOf(item), qsizetype(from)) << "step " << step;
                list.erase(list.begin() + std::ptrdiff_t(from));
                list.insert(list.begin(), item);
                index.moveToFront(item);
            }
        }
        expectSameOrder(index, list, items);
    }
}
