// The bounded "seen already" set: the newest ids stay, the oldest go first, a repeat is no new entry.
#include "utils/recent_ids.h"

#include <gtest/gtest.h>

using namespace korva;

TEST(RecentIds, KeepsTheNewestAndForgetsTheOldestFirst) {
    RecentIds ids(3);
    for (const char* id : {"a", "b", "c", "b", "d"})
        ids.insert(QString::fromLatin1(id));
    EXPECT_EQ(ids.size(), 3u);
    EXPECT_FALSE(ids.contains(QStringLiteral("a"))); // the oldest, gone when "d" came
    for (const char* id : {"b", "c", "d"})
        EXPECT_TRUE(ids.contains(QString::fromLatin1(id))) << id;
    // A day of ids through a small set: it never holds more than its capacity.
    RecentIds day(1000);
    for (int i = 0; i < 50000; ++i)
        day.insert(QString::number(i));
    EXPECT_EQ(day.size(), 1000u);
    EXPECT_TRUE(day.contains(QStringLiteral("49999")));
    EXPECT_TRUE(day.contains(QStringLiteral("49000")));
    EXPECT_FALSE(day.contains(QStringLiteral("48999")));
    day.clear();
    EXPECT_EQ(day.size(), 0u);
    EXPECT_FALSE(day.contains(QStringLiteral("49999")));
}
