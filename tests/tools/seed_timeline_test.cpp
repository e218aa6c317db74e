// The demo data's times, made in this process at fixed moments of the day: the same seed and
// moment give the same data to the millisecond; a list holds rows of each of its time formats
// whatever the hour; every seeded message falls inside the working day; a list opens on three
// conversations the agent can answer.
#include "seed_data.h"
#include "support/sanitizer.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QSet>

#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>
#include <limits>
#include <optional>

namespace korva::local {
namespace {

constexpr qint64 kSeedDay = 86'400'000;

QString formatOf(qint64 now, qint64 ts) {
    const qint64 days = (now - ts) / kSeedDay; // whole 24-hour periods, as the list counts
    return days <= 0   ? QStringLiteral("time")
           : days == 1 ? QStringLiteral("yesterday")
           : days < 7  ? QStringLiteral("weekday")
                       : QStringLiteral("month/day");
}

TEST(SeedTimeline, AtEveryHourOfTheDay) {
    const QSet<QString> allFormats{QStringLiteral("time"), QStringLiteral("yesterday"),
                                   QStringLiteral("weekday"), QStringLiteral("month/day")};
    for (const QTime time : {QTime(0, 30), QTime(8, 5), QTime(12, 0), QTime(21, 55)}) {
        const qint64 now = QDateTime(QDate(2026, 3, 11), time).toMSecsSinceEpoch();
        SCOPED_TRACE(time.toString().toStdString());
        SeedData seed(20260101, now, QStringLiteral("http://127.0.0.1:1"));
        // Once is enough to see the same data come again.
        std::optional<SeedData> same;
        if (time == QTime(12, 0))
            same.emplace(20260101, now, QStringLiteral("http://127.0.0.1:1"));
        for (const SeedProject& project : seed.projects) {
            QList<QJsonObject> rows;
            for (const SeedConversation& c : seed.conversations)
                if (c.projectId == project.id && c.list == SeedList::active)
                    rows.append(seed.row(c));
            std::sort(rows.begin(), rows.end(), [](const QJsonObject& a, const QJsonObject& b) {
                return a.value(QStringLiteral("timestamp")).toInteger() >
                       b.value(QStringLiteral("timestamp")).toInteger();
            });
            QSet<QString> formats;
            for (const QJsonObject& r : rows)
                formats.insert(formatOf(now, r.value(QStringLiteral("timestamp")).toInteger()));
            EXPECT_EQ(formats, allFormats) << project.name.toStdString();
            ASSERT_GE(rows.size(), 3);
            for (int i = 0; i < 3; ++i) {
                const SeedConversation* c =
                    seed.conversation(rows[i].value(QStringLiteral("recipient")).toString());
                ASSERT_NE(c, nullptr);
                EXPECT_TRUE(c->channel == SeedChannel::line ||
                            (c->channel == SeedChannel::whatsapp && c->window == WindowCase::open))
                    << "row " << i << " of " << project.name.toStdString() << " has no composer";
            }
        }
        int messages = 0;
        for (const SeedConversation& c : seed.conversations) {
            const QJsonArray& history = seed.history(c.id);
            if (same) {
                EXPECT_EQ(history, same->history(c.id)) << c.id.toStdString();
            }
            qint64 previous = std::numeric_limits<qint64>::max();
            for (const QJsonValue& v : history) {
                const qint64 ts = v.toObject().value(QStringLiteral("timestamp")).toInteger();
                const QTime at = QDateTime::fromMSecsSinceEpoch(ts).time();
                EXPECT_LT(ts, previous) << c.id.toStdString();
                EXPECT_LE(ts, now);
                EXPECT_TRUE(at >= QTime(8, 0) && at <= QTime(22, 0))
                    << c.id.toStdString() << " at " << at.toString().toStdString();
                previous = ts;
                ++messages;
            }
            if (HasFailure())
                return; // one conversation's failures say enough
        }
        EXPECT_GT(messages, 1000);
    }
}

// Working time skips the nights: back from 09:00 by two hours is 21:00 of the day before.
TEST(SeedTimeline, WorkingTimeSkipsTheNight) {
    const QDate day(2026, 3, 11);
    const auto at = [](QDate d, int h, int m) { return QDateTime(d, QTime(h, m)).toMSecsSinceEpoch(); };
    const struct {
        qint64 from;
        qint64 minutes;
        qint64 expected;
    } cases[] = {
        {at(day, 9, 0), 30, at(day, 8, 30)},
        {at(day, 9, 0), 120, at(day.addDays(-1), 21, 0)},
        {at(day, 3, 0), 0, at(day.addDays(-1), 22, 0)},
        {at(day, 23, 30), 60, at(day, 21, 0)},
        {at(day, 12, 0), 14 * 60, at(day.addDays(-1), 12, 0)}, // one whole working day
    };
    for (const auto& c : cases)
        EXPECT_EQ(SeedData::workingTimeBefore(c.from, c.minutes * 60'000), c.expected)
            << QDateTime::fromMSecsSinceEpoch(c.from).toString().toStdString() << " - " << c.minutes;
}

// The size the back end is asked for: the first project holds that many conversations (every
// ninth archived), each with that many messages when asked; the second keeps its own. A list
// row is the newest shown message of its history whether or not the history was built before,
// and a long list spans about a year instead of running back centuries.
TEST(SeedSize, ConversationsAndMessagesAsAsked) {
    const qint64 now = QDateTime(QDate(2026, 3, 11), QTime(15, 0)).toMSecsSinceEpoch();
    const struct {
        int conversations;
        int messages;
    } cases[] = {{0, 0}, {1, 3}, {1000, 0}, {2500, 25}};
    for (const auto& size : cases) {
        SCOPED_TRACE(std::to_string(size.conversations) + " x " + std::to_string(size.messages));
        SeedData seed(20260101, now, QStringLiteral("http://127.0.0.1:1"),
                      {size.conversations, size.messages});
        int first = 0, archived = 0, second = 0;
        QList<const SeedConversation*> sample;
        for (const SeedConversation& c : seed.conversations) {
            if (c.list == SeedList::request)
                continue;
            if (c.projectId == seed.projects[1].id) {
                ++second;
                continue;
            }
            archived += c.list == SeedList::archived;
            if (first++ % 97 == 0)
                sample.append(&c);
        }
        EXPECT_EQ(first, size.conversations);
        EXPECT_EQ(archived, (size.conversations + 1) / 9);
        EXPECT_EQ(second, 14);
        qint64 oldest = now;
        for (const SeedConversation* c : sample) {
            const QJsonObject row = seed.row(*c); // before the history is built
            const QJsonArray& history = seed.history(c->id);
            if (size.messages > 0) {
                EXPECT_EQ(history.size(), size.messages) << c->id.toStdString();
            }
            EXPECT_EQ(seed.row(*c), row) << c->id.toStdString(); // from the built history
            oldest = std::min(oldest, row.value(QStringLiteral("timestamp")).toInteger());
        }
        EXPECT_GT(oldest, now - 400 * kSeedDay);
    }
}

// Seeding 100,000 conversations takes seconds, not minutes (their histories are not built):
// ten times the rows cost about ten times the time, measured in the same run so that a loaded
// machine slows both alike (a cost growing with the square would be a hundred times).
TEST(SeedSize, HundredThousandInSeconds) {
    const auto seedTime = [](int conversations) {
        QElapsedTimer clock;
        clock.start();
        SeedData seed(20260101, QDateTime::currentMSecsSinceEpoch(), QStringLiteral("http://127.0.0.1:1"),
                      {conversations, 0});
        return std::pair{clock.elapsed(), std::move(seed)};
    };
    const qint64 tenth = seedTime(10000).first;
    auto [seeded, seed] = seedTime(100000);
    std::cout << "10,000 conversations seeded in " << tenth << " ms, 100,000 in " << seeded << " ms"
              << std::endl;
    EXPECT_LT(seeded, 25 * tenth + 1000);
    qsizetype active = 0, rows = 0;
    for (const SeedConversation& c : seed.conversations) {
        if (c.projectId != seed.projects[0].id || c.list != SeedList::active)
            continue;
        if (active++ % 101 == 0)
            rows += seed.row(c).value(QStringLiteral("recipient")).toString() == c.id;
    }
    EXPECT_EQ(active, 100000 - 100001 / 9);
    EXPECT_EQ(rows, (active + 100) / 101);
}

} // namespace
} // namespace korva::local
