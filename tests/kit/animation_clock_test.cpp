// The hand-driven clock must move Qt's animations by exactly the time it is advanced.
#include "widget_test_support.h"

#include <QVariantAnimation>

#include <gtest/gtest.h>

using namespace korva;

TEST(ManualClock, MovesAnimationsAndTimersByTheAdvancedTime) {
    test::ManualClock clock;
    QObject context;
    QVariantAnimation anim;
    anim.setDuration(100);
    anim.setStartValue(0.0);
    anim.setEndValue(1.0);
    anim.start();
    bool fired = false;
    auto timer = clock.singleShot(60, &context, [&] { fired = true; });
    clock.advance(40);
    EXPECT_NEAR(anim.currentValue().toDouble(), 0.4, 0.05);
    EXPECT_FALSE(fired);
    clock.advance(20);
    EXPECT_TRUE(fired);
    clock.advance(45);
    EXPECT_EQ(anim.state(), QAbstractAnimation::Stopped);
    EXPECT_DOUBLE_EQ(anim.currentValue().toDouble(), 1.0);
}

// The widgets' clock fires its timers as the plain test clock does: within one step in the
// order they are due, not in the order they were started, and a timer that a firing one
// starts fires in the same step when it falls due there.
TEST(ManualClock, FiresTimersOfOneStepInTheOrderTheyAreDue) {
    test::ManualClock clock;
    QObject context;
    const qint64 start = clock.now();
    QList<std::pair<QString, qint64>> fired;
    const auto record = [&](const char* name) {
        fired.append({QString::fromLatin1(name), clock.now() - start});
    };
    std::unique_ptr<TimerSource::Timer> chained;
    auto late = clock.singleShot(3, &context, [&] { record("late"); });
    auto early = clock.singleShot(1, &context, [&] {
        record("early");
        chained = clock.singleShot(1, &context, [&] { record("chained"); });
    });
    clock.advance(4);
    const QList<std::pair<QString, qint64>> expected{
        {QStringLiteral("early"), 1}, {QStringLiteral("chained"), 2}, {QStringLiteral("late"), 3}};
    EXPECT_EQ(fired, expected);
    EXPECT_EQ(clock.pendingTimers(), 0);
}
