// The in-app banner's timings, taps and look, on a hand-driven clock.
#include "widget_test_support.h"

#include "kit/in_app_notification_banner.h"

#include <QTest>

using namespace korva;
using test::countColor;
using test::grabImage;
using test::near;

namespace {

class Banner : public test::WidgetTest {
protected:
    void SetUp() override {
        WidgetTest::SetUp();
        window.resize(1280, 800);
        window.show();
        InAppNotificationBanner::setOverlayHost(&window);
    }
    void TearDown() override {
        InAppNotificationBanner::setOverlayHost(nullptr);
        clock.advance(4000); // lets any banner finish and go
        WidgetTest::TearDown();
    }
    QPointer<InAppBannerWidget> showBanner(const QString& title, int* taps = nullptr) {
        InAppNotificationBanner::show(title, QStringLiteral("Hello there"), [taps] {
            if (taps)
                ++*taps;
        });
        return InAppNotificationBanner::current();
    }
    static bool onScreen(const QPointer<InAppBannerWidget>& b) { return b && b->isVisible(); }
    static void tap(InAppBannerWidget* b) { QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(60, 20)); }

    test::ManualClock clock;
    test::Page window;
};

} // namespace

TEST_F(Banner, EntersLivesThreeSecondsFromInsertionAndLeaves) {
    auto a = showBanner(QStringLiteral("Anna"));
    ASSERT_TRUE(a);
    EXPECT_LT(a->geometry().top(), 12); // starts above its place
    clock.advance(280);
    EXPECT_EQ(a->geometry(), a->restingGeometry());
    // The 12 px side margins fall inside the 380 px maximum.
    EXPECT_EQ(a->geometry().width(), 356);
    EXPECT_EQ(a->geometry().left(), (1280 - 356) / 2);
    EXPECT_EQ(a->geometry().top(), 12);
    EXPECT_EQ(a->geometry().height(), 64);

    clock.advance(2700); // 2980 ms
    EXPECT_EQ(InAppNotificationBanner::current(), a);
    EXPECT_FALSE(a->isLeaving());
    clock.advance(24); // 3004 ms
    EXPECT_EQ(InAppNotificationBanner::current(), nullptr);
    EXPECT_TRUE(a->isLeaving());
    EXPECT_TRUE(onScreen(a));
    clock.advance(300);
    flushDeletes();
    EXPECT_FALSE(a);
    EXPECT_EQ(clock.pendingTimers(), 0);
}

TEST_F(Banner, KeepsItsSideMarginsInANarrowWindow) {
    // Wider than the maximum, the card stays 356 px; narrower, the margins take 12 px a side.
    struct Case {
        int hostWidth;
        int cardLeft;
        int cardWidth;
    };
    for (const Case& c : {Case{400, 22, 356}, Case{380, 12, 356}, Case{300, 12, 276}, Case{20, 10, 0}}) {
        window.resize(c.hostWidth, 800);
        auto a = showBanner(QStringLiteral("Anna"));
        ASSERT_TRUE(a);
        clock.advance(300);
        EXPECT_EQ(a->geometry().width(), c.cardWidth) << c.hostWidth;
        EXPECT_EQ(a->geometry().left(), c.cardLeft) << c.hostWidth;
    }
}

TEST_F(Banner, ANewBannerReplacesTheCurrentOneAtOnceAndKeepsItsOwnTime) {
    auto a = showBanner(QStringLiteral("Anna"));
    clock.advance(1000);
    auto b = showBanner(QStringLiteral("Bob"));
    EXPECT_FALSE(onScreen(a)) << "gone at once, without an exit";
    EXPECT_EQ(InAppNotificationBanner::current(), b);
    clock.advance(2990); // 3990 ms: a's timer would have fired at 3000
    EXPECT_EQ(InAppNotificationBanner::current(), b);
    EXPECT_FALSE(b->isLeaving());
    clock.advance(20);
    EXPECT_TRUE(b->isLeaving());
    flushDeletes();
    EXPECT_FALSE(a);
}

TEST_F(Banner, ATapRemovesTheBannerAtOnceRunsTheActionAndItsTimerNeverFires) {
    int taps = 0;
    auto a = showBanner(QStringLiteral("Anna"), &taps);
    clock.advance(100); // still entering
    tap(a);
    EXPECT_EQ(taps, 1);
    EXPECT_FALSE(onScreen(a));
    EXPECT_EQ(InAppNotificationBanner::current(), nullptr);
    EXPECT_EQ(clock.pendingTimers(), 0);

    // A banner shown afterwards is not touched by the first one's timer.
    auto b = showBanner(QStringLiteral("Bob"));
    clock.advance(2950); // past the first banner's 3 s
    EXPECT_EQ(InAppNotificationBanner::current(), b);
    EXPECT_FALSE(b->isLeaving());
}

TEST_F(Banner, ATapOnALeavingBannerRunsTheActionAndTheExitFinishes) {
    int taps = 0;
    auto a = showBanner(QStringLiteral("Anna"), &taps);
    clock.advance(3100); // leaving
    ASSERT_TRUE(a->isLeaving());
    tap(a);
    EXPECT_EQ(taps, 1);
    EXPECT_TRUE(onScreen(a)) << "the exit continues";
    clock.advance(200); // exit ends at 3280
    flushDeletes();
    EXPECT_FALSE(a);
}

TEST_F(Banner, TappingALeavingBannerNeverRemovesANewerOne) {
    int tapsA = 0;
    int tapsB = 0;
    auto a = showBanner(QStringLiteral("Anna"), &tapsA);
    clock.advance(3050); // a leaves
    auto b = showBanner(QStringLiteral("Bob"), &tapsB);
    EXPECT_TRUE(onScreen(a)) << "a leaving banner is no longer current and is not cut short";
    tap(a);
    EXPECT_EQ(tapsA, 1);
    EXPECT_EQ(tapsB, 0);
    EXPECT_EQ(InAppNotificationBanner::current(), b);
    EXPECT_TRUE(onScreen(b));
    clock.advance(300);
    flushDeletes();
    EXPECT_FALSE(a);
    // b keeps its own 3 s from its insertion at 3050 ms.
    clock.advance(2600); // 5950 ms
    EXPECT_FALSE(b->isLeaving());
    clock.advance(120); // 6070 ms
    EXPECT_TRUE(b->isLeaving());
}

TEST_F(Banner, WithoutAnOverlayNothingIsShownAndTheCurrentBannerStillGoes) {
    auto a = showBanner(QStringLiteral("Anna"));
    InAppNotificationBanner::setOverlayHost(nullptr);
    auto none = showBanner(QStringLiteral("Bob"));
    EXPECT_FALSE(none);
    EXPECT_FALSE(onScreen(a));
    flushDeletes();
    EXPECT_TRUE(window.findChildren<InAppBannerWidget*>().isEmpty());
    EXPECT_EQ(clock.pendingTimers(), 0);
}

TEST_F(Banner, CardLooksRightInBothPalettes) {
    EXPECT_EQ(InAppBannerWidget::initialOf(QString()), QStringLiteral("K"));
    EXPECT_EQ(InAppBannerWidget::initialOf(QStringLiteral("bob")), QStringLiteral("B"));
    for (Brightness b : {Brightness::light, Brightness::dark}) {
        test::usePalette(b);
        const KorvaColors& c = KorvaColors::of();
        auto banner =
            showBanner(QStringLiteral("Anna Lindqvist with a very long name that cannot fit on one line"));
        clock.advance(300);
        const QImage shot = grabImage(&window);
        const QRect card = banner->geometry();
        // The accent square with its white letter.
        EXPECT_EQ(shot.pixel(card.left() + 14 + 3, card.center().y()), c.accent.rgba());
        // The card surface at 0.97 over the page.
        EXPECT_TRUE(near(shot.pixel(card.right() - 6, card.top() + 6), c.surface.rgba(), 4));
        // A shadow below the card: darker than the page, more so on the dark palette.
        const QRgb below = shot.pixel(card.center().x(), card.bottom() + 10);
        EXPECT_LT(qGray(below), qGray(c.background.rgba())) << (b == Brightness::dark ? "dark" : "light");
        // The long title ends inside the card.
        const QRect titleEnd(card.right() - 13, card.top(), 13, card.height());
        EXPECT_EQ(countColor(shot, c.primary.rgba(), titleEnd, 60), 0);
        InAppNotificationBanner::show({}, {}, {});
        clock.advance(3400);
    }
}
