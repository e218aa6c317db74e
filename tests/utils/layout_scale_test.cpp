// Layout scaling against the window and the phone-landscape rule that switches it off.
#include "utils/layout_scale.h"

#include <QSignalSpy>
#include <QWidget>

#include <gtest/gtest.h>

using namespace korva;

namespace {
// LayoutScale::instance() is shared by the tests, so sizes set in one would carry over into the
// next without this fixture.
class LayoutScaleTest : public ::testing::Test {
protected:
    // Equal design and window sizes bring the factors back to 1, and gtest runs this even after a
    // failed assertion.
    void TearDown() override { LayoutScale::instance().setSizes({1280, 800}, {1280, 800}); }
};
} // namespace

TEST(LandscapeLayoutTest, PhoneLandscapeIsWideWithAShortSideUnder600) {
    struct Case {
        QSizeF size;
        bool phone;
    };
    // Both limits are strict: 599.9 passes and 600 does not, and a square is not landscape.
    // 400x500 has a short side but is taller than wide.
    const Case cases[] = {{{1000, 599.9}, true}, {{500, 400}, true},  {{1000, 600}, false},
                          {{900, 600}, false},   {{500, 500}, false}, {{400, 500}, false}};
    for (const auto& c : cases)
        EXPECT_EQ(LandscapeLayout::isPhoneLandscapeSize(c.size), c.phone)
            << c.size.width() << "x" << c.size.height();
}

TEST_F(LayoutScaleTest, FactorsFollowTheTrackedWindow) {
    auto& scale = LayoutScale::instance();
    QWidget window;
    window.resize(1000, 900);
    window.show();
    QSignalSpy changed(&scale, &LayoutScale::changed);
    // Tracking takes the window's current size as the design size, so both factors start at 1.
    scale.track(&window);
    EXPECT_EQ(scale.designSize(), QSizeF(1000, 900));
    EXPECT_DOUBLE_EQ(scale.scaleWidth(), 1);
    EXPECT_DOUBLE_EQ(scale.scaleHeight(), 1);

    struct Case {
        int height;
        double h;
    };
    // Below a height of 700 the factor is 700 / height, so it grows as the window shrinks: at 600,
    // h(48) gives 56. Width, radius and font factors stay at 1.
    for (const Case c : {Case{900, 1.0}, Case{700, 1.0}, Case{650, 700.0 / 650}, Case{600, 700.0 / 600}}) {
        window.resize(1000, c.height);
        EXPECT_DOUBLE_EQ(scale.scaleHeight(), c.h) << c.height;
        EXPECT_DOUBLE_EQ(scale.scaleWidth(), 1);
        EXPECT_DOUBLE_EQ(scale.scaleRadius(), 1);
        EXPECT_DOUBLE_EQ(scale.sp(14), 14);
        EXPECT_DOUBLE_EQ(scale.h(48), 48 * c.h);
    }
    EXPECT_GE(changed.count(), 4);

    // A phone-sized landscape window switches width and height scaling off.
    window.resize(1000, 500);
    // Without the landscape rule a height of 500 would give 700 / 500 = 1.4.
    EXPECT_DOUBLE_EQ(scale.scaleHeight(), 1);
    EXPECT_FALSE(LandscapeLayout::enableScaleWH());
    EXPECT_TRUE(LandscapeLayout::isPhoneLandscape(&window));
    // The window is a local while the scale outlives it, so tracking ends first.
    scale.track(nullptr);
}

TEST_F(LayoutScaleTest, FontSizesAndTheDesignSizeFallback) {
    auto& scale = LayoutScale::instance();
    // The design size comes first, then the window: 500 / 1000 gives 0.5, and a 16 font becomes 8.
    scale.setSizes({1000, 1000}, {500, 1000}); // half the design width
    EXPECT_DOUBLE_EQ(scale.scaleWidth(), 0.5);
    EXPECT_DOUBLE_EQ(LandscapeLayout::resolveFontSize(16, scale), 8);
    EXPECT_DOUBLE_EQ(scale.sp(16), 8);
    // Infinite, NaN, zero and negative sides fall back to 1280x800.
    EXPECT_EQ(LayoutScale::resolveDesignSize(qInf(), qQNaN()), QSizeF(1280, 800));
    EXPECT_EQ(LayoutScale::resolveDesignSize(1000, 700), QSizeF(1000, 700));
    EXPECT_EQ(LayoutScale::resolveDesignSize(0, -3), QSizeF(1280, 800));
}
