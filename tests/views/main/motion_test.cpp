// A motion runs from where it stands over the part of its duration that is left, eases by
// direction and reports reaching either end.
#include "views/main/motion.h"

#include "kit/widget_test_support.h"

#include <gtest/gtest.h>

namespace korva {
namespace {

using namespace std::chrono_literals;

TEST(Motion, ReversingHalfwayTakesHalfTheReverseDurationAndReportsEachEnd) {
    test::ManualClock clock;
    Motion motion(240ms, 180ms);
    int completed = 0;
    int dismissed = 0;
    QObject::connect(&motion, &Motion::completed, [&] { ++completed; });
    QObject::connect(&motion, &Motion::dismissed, [&] { ++dismissed; });
    motion.forward();
    // Half of the 240 ms opening, so the raw value is about 0.5; the tolerance leaves room for the
    // step at which the motion updates.
    clock.advance(120);
    EXPECT_NEAR(motion.value(), 0.5, 0.05);
    EXPECT_EQ(motion.status(), Motion::Status::forward);
    EXPECT_GT(motion.curved(), motion.value()) << "ease-out-cubic is ahead while opening";
    motion.reverse();
    // From about 0.5 the way back takes half of 180 ms, 90 ms. After 60 ms about 0.17 is left, and
    // the 40 ms below pass the 90 and land on exactly 0. Had the full 180 ms been used, the value
    // would still be about 0.22 then.
    clock.advance(60);
    EXPECT_GT(motion.value(), 0.05) << "half of 180 ms is left, not all of it";
    clock.advance(40);
    EXPECT_EQ(motion.value(), 0.0);
    EXPECT_EQ(dismissed, 1);
    EXPECT_EQ(completed, 0);
    EXPECT_LT(QEasingCurve(QEasingCurve::InCubic).valueForProgress(0.5), 0.5);

    // The first opening was turned round before 1, so this is the first run to count as completed.
    motion.forward();
    clock.advance(250);
    EXPECT_EQ(motion.value(), 1.0);
    EXPECT_EQ(completed, 1);
    motion.forward(); // already there: reports again, takes no time
    EXPECT_EQ(completed, 2);
}

TEST(Motion, StopHoldsTheValueAndSetValueJumps) {
    test::ManualClock clock;
    Motion motion(100ms, 100ms);
    motion.forward();
    clock.advance(40);
    motion.stop();
    const double held = motion.value();
    // Longer than the 60 ms that were left, so a motion still running would have reached its end.
    clock.advance(100);
    EXPECT_EQ(motion.value(), held);
    EXPECT_FALSE(motion.isAnimating());
    // Connected after the stopped run, so the count of one belongs to setValue alone.
    int completed = 0;
    QObject::connect(&motion, &Motion::completed, [&] { ++completed; });
    motion.setValue(1);
    EXPECT_EQ(motion.value(), 1.0);
    EXPECT_EQ(completed, 1);
}

} // namespace
} // namespace korva
