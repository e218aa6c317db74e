// The default timer source runs on real QTimers: it fires once, and never after a cancel or
// once its context is gone. The restartable one-shot on top of it.
#include "utils/timer_source.h"

#include "support/manual_timers.h"
#include "support/task_runner.h"

#include <QElapsedTimer>
#include <QTest>

#include <gtest/gtest.h>

using namespace korva;

TEST(TimerSourceTest, FiresOnceUnlessCancelledOrItsContextIsGone) {
    auto& source = TimerSource::current();
    QObject context;
    int fired = 0;
    QElapsedTimer clock;
    clock.start();
    auto timer = source.singleShot(30, &context, [&] { ++fired; });
    ASSERT_TRUE(test::waitUntil([&] { return fired == 1; }, std::chrono::seconds(2)));
    EXPECT_GE(clock.elapsed(), 25);
    QTest::qWait(60);
    EXPECT_EQ(fired, 1);

    int cancelled = 0;
    auto second = source.singleShot(20, &context, [&] { ++cancelled; });
    second->cancel();
    int orphaned = 0;
    {
        auto* gone = new QObject;
        auto third = source.singleShot(20, gone, [&] { ++orphaned; });
        delete gone;
        // A handle kept alive without its context is harmless.
        QTest::qWait(60);
    }
    // Dropping a handle cancels it as well.
    int dropped = 0;
    source.singleShot(20, &context, [&] { ++dropped; }).reset();
    QTest::qWait(60);
    EXPECT_EQ(cancelled, 0);
    EXPECT_EQ(orphaned, 0);
    EXPECT_EQ(dropped, 0);
}

// A restartable one-shot on a hand-driven source: a restart drops the pending run, stop()
// cancels it, and its function may start it again.
TEST(TimerSourceTest, OneShotTimerRestartsAndStops) {
    test::ManualTimers clock;
    QObject context;
    OneShotTimer timer;
    QList<qint64> firedAt;
    const auto record = [&] { firedAt.append(clock.now()); };
    timer.start(std::chrono::milliseconds(50), &context, record);
    clock.advance(std::chrono::milliseconds(30));
    timer.start(std::chrono::milliseconds(50), &context, record); // due at 80, not 50
    EXPECT_TRUE(timer.isActive());
    clock.advance(std::chrono::milliseconds(49));
    EXPECT_TRUE(firedAt.isEmpty());
    clock.advance(std::chrono::milliseconds(1));
    EXPECT_EQ(firedAt, QList<qint64>{80});
    EXPECT_FALSE(timer.isActive());

    timer.start(std::chrono::milliseconds(10), &context, record);
    timer.stop();
    EXPECT_FALSE(timer.isActive());
    clock.advance(std::chrono::milliseconds(20));
    EXPECT_EQ(firedAt.size(), 1);

    int again = 0;
    std::function<void()> restart = [&] {
        if (++again < 3)
            timer.start(std::chrono::milliseconds(10), &context, restart);
    };
    timer.start(std::chrono::milliseconds(10), &context, restart);
    clock.advance(std::chrono::milliseconds(100));
    EXPECT_EQ(again, 3);
    EXPECT_FALSE(timer.isActive());
    EXPECT_EQ(clock.pendingTimers(), 0);
}
