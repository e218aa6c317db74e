// The default timer source runs on real QTimers: it fires once, and never after a cancel or
// once its context is gone.
#include "utils/timer_source.h"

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
