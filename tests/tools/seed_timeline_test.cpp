// The demo data's times, made in this process at fixed moments of the day: the same seed and
// moment give the same data to the millisecond; a list holds rows of each of its time formats
// whatever the hour; every seeded message falls inside the working day; a list opens on three
// conversations the agent can answer.
#include "seed_data.h"

#include <QDateTime>
#include <QJsonArray>
#include <QSet>

#include <gtest/gtest.h>

#include <algorithm>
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

} // namespace
} // namespace korva::local
