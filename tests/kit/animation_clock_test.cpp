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
