// Primary and ghost buttons, the switch and the empty state, driven as a screen uses them.
#include "widget_test_support.h"

#include "kit/korva_buttons.h"
#include "kit/korva_empty_state.h"
#include "kit/korva_switch.h"
#include "kit/korva_text.h"

#include <QSignalSpy>
#include <QTest>

using namespace korva;
using test::countColor;
using test::grabImage;
using test::near;

namespace {

class Controls : public test::WidgetTest {};

// Cubic Bezier timing curve from (0,0) to (1,1), solved independently of Qt.
double bezier(double x1, double y1, double x2, double y2, double t) {
    // One coordinate of the curve at parameter s. The end points 0 and 1 are fixed, so the inner
    // control values a and b are enough.
    const auto at = [](double a, double b, double s) {
        return 3 * (1 - s) * (1 - s) * s * a + 3 * (1 - s) * s * s * b + s * s * s;
    };
    // With x1 and x2 in 0..1 the x coordinate never falls as s grows, so bisection can find the s
    // whose x equals t. Sixty halvings leave an interval of about 1e-18, finer than a double
    // resolves near 1.
    double lo = 0, hi = 1;
    for (int i = 0; i < 60; ++i) {
        const double mid = (lo + hi) / 2;
        (at(x1, x2, mid) < t ? lo : hi) = mid;
    }
    // t is a share of the time, so it is an x value and not the curve parameter; the progress is
    // the y at the s found. For (0.215, 0.61, 0.355, 1) and t = 0.24, s is about 0.374 and the
    // result about 0.583.
    return at(y1, y2, (lo + hi) / 2);
}

// Leftmost and rightmost columns in the middle band whose pixels differ from the fill.
std::pair<int, int> inkExtent(const QImage& img, QRgb fill) {
    // A band without ink comes back as {width, -1}. For a 180 px button that still passes a check
    // of left >= 8 and right <= 172, so a caller must also check right - left, here -181.
    int left = img.width(), right = -1;
    // For a 48 px high image these are rows 16 to 31, which keeps the top and bottom edges of the
    // button out of the result.
    for (int y = img.height() / 3; y < img.height() * 2 / 3; ++y)
        for (int x = 0; x < img.width(); ++x)
            if (!near(img.pixel(x, y), fill, 24)) {
                left = std::min(left, x);
                right = std::max(right, x);
            }
    return {left, right};
}

} // namespace

TEST_F(Controls, PrimaryButtonIsEnabledExactlyWithATapAction) {
    for (Brightness b : {Brightness::light, Brightness::dark}) {
        test::usePalette(b);
        const KorvaColors& c = KorvaColors::of();
        int taps = 0;
        KorvaPrimaryButton save(QStringLiteral("Save"), [&] { ++taps; });
        save.resize(200, save.sizeHint().height());
        save.show();
        EXPECT_EQ(save.height(), 48);
        QTest::mouseClick(&save, Qt::LeftButton, {}, QPoint(20, 24));
        EXPECT_EQ(taps, 1);
        QImage img = grabImage(&save);
        EXPECT_EQ(img.pixel(10, 24), c.primary.rgba());
        EXPECT_GT(countColor(img, c.onPrimary.rgba(), {}, 30), 10);

        // An empty function removes the action and must disable the button at once, on the live
        // widget. The count staying at 1 shows that the old callback is gone too.
        save.setOnTap({});
        EXPECT_FALSE(save.isEnabled());
        QTest::mouseClick(&save, Qt::LeftButton, {}, QPoint(20, 24));
        EXPECT_EQ(taps, 1);
        img = grabImage(&save);
        EXPECT_EQ(img.pixel(10, 24), c.muted.rgba());
        EXPECT_GT(countColor(img, c.textSecondary.rgba(), {}, 30), 10);
        EXPECT_EQ(countColor(img, c.onPrimary.rgba(), {}, 2), 0);
    }
}

TEST_F(Controls, PrimaryButtonHeightChildAndLongLabels) {
    // A given height is used as it is; the default 48 goes through the height factor.
    KorvaPrimaryButton fixed(
        QStringLiteral("Go"), [] {}, 36.0);
    EXPECT_EQ(fixed.sizeHint().height(), 36);
    LayoutScale::instance().setSizes({1000, 600}, {1000, 600});
    KorvaPrimaryButton scaled(QStringLiteral("Go"), [] {});
    EXPECT_EQ(scaled.sizeHint().height(), 56); // 48 x 700 / 600
    EXPECT_EQ(fixed.sizeHint().height(), 36);
    // LayoutScale is one shared instance, so the sizes set above would otherwise still apply to
    // the buttons built below.
    LayoutScale::instance().setSizes({1280, 800}, {1280, 800});

    // The child replaces the label whatever the label says.
    auto* spinner = new QWidget;
    spinner->resize(12, 12);
    // Without a tap action the button is disabled and its fill is muted. It becomes the spinner's
    // parent, so the spinner is deleted with it and needs no delete here.
    KorvaPrimaryButton busy(QStringLiteral("Saving a long label"), {}, 40.0, spinner);
    busy.resize(240, 40);
    busy.show();
    EXPECT_EQ(spinner->parentWidget(), &busy);
    EXPECT_TRUE(spinner->isVisible());
    // QRect::center rounds down: 240 x 40 gives (119, 19), which the 12 px child meets at (114,
    // 14).
    EXPECT_EQ(spinner->geometry().center(), busy.rect().center());
    const QImage img = grabImage(&busy);
    // Zero tolerance over the full area means that one pixel of label text would fail this. The
    // spinner is a plain QWidget that paints nothing, so it does not lower the count.
    EXPECT_EQ(countColor(img, KorvaColors::of().muted.rgba(), QRect(8, 2, 224, 36), 0), 224 * 36);

    // A long label shrinks as a whole to one line inside the button.
    const QString longLabel = QStringLiteral("Send this message to every conversation in the project now");
    KorvaPrimaryButton wide(longLabel, [] {});
    wide.resize(180, 48);
    wide.show();
    EXPECT_LT(wide.labelScale(), 1.0);
    const auto [left, right] = inkExtent(grabImage(&wide), KorvaColors::of().primary.rgba());
    EXPECT_GE(left, 8);
    EXPECT_LE(right, 180 - 8);
    EXPECT_GT(right - left, 120); // it is drawn, not cut away
}

TEST_F(Controls, GhostButtonLooksTheSameWithoutAnActionAndIgnoresTaps) {
    int taps = 0;
    KorvaGhostButton cancel(
        QStringLiteral("Cancel"), [&] { ++taps; }, 36);
    KorvaGhostButton inert(QStringLiteral("Cancel"), {}, 36);
    for (auto* b : {&cancel, &inert}) {
        b->resize(160, b->sizeHint().height());
        b->show();
    }
    EXPECT_EQ(cancel.height(), 36);
    QTest::mouseClick(&cancel, Qt::LeftButton);
    QTest::mouseClick(&inert, Qt::LeftButton);
    EXPECT_EQ(taps, 1);
    const QImage a = grabImage(&cancel);
    // Whole images are compared, so a dimmed text or another border on the inert button would fail
    // here.
    EXPECT_EQ(a, grabImage(&inert));
    const KorvaColors& c = KorvaColors::of();
    EXPECT_TRUE(near(a.pixel(0, 18), c.border.rgba(), 6));
    EXPECT_EQ(a.pixel(6, 18), c.background.rgba());
    EXPECT_GT(countColor(a, c.primary.rgba(), {}, 40), 10);

    // cancel was built before this change, so its hint has to follow the current factor. A height
    // given to the ghost button is scaled, while one given to the primary button is not.
    LayoutScale::instance().setSizes({1000, 600}, {1000, 600});
    EXPECT_EQ(cancel.sizeHint().height(), 42); // 36 through the height factor
}

TEST_F(Controls, SwitchAsksForTheOppositeValueAndMovesOnlyWhenTheOwnerSetsIt) {
    // Declared before the switch, so it is destroyed after it and outlives the switch's animation.
    test::ManualClock clock;
    std::vector<bool> asked;
    KorvaSwitch sw(true, [&](bool v) { asked.push_back(v); });
    sw.resize(sw.sizeHint());
    sw.show();
    EXPECT_EQ(sw.size(), QSize(44, 26));
    // On, the thumb ends 2 px from the right edge: 44 - 2 - 22 = 20. Off, it starts at 2, a travel
    // of 18 px.
    EXPECT_EQ(sw.thumbRect(), QRectF(20, 2, 22, 22));

    QTest::mouseClick(&sw, Qt::LeftButton, {}, QPoint(5, 13));
    ASSERT_EQ(asked, std::vector<bool>{false});
    // Twice the 150 ms run, so a move started by the tap itself would have shown by now.
    clock.advance(300);
    EXPECT_TRUE(sw.value());
    EXPECT_EQ(sw.position(), 1.0);

    // The owner answers: 150 ms on the ease-out-cubic curve to the left end.
    sw.setValue(false);
    // 36 of 150 ms is t = 0.24, where the curve is at about 0.583; moving from 1 to 0, the
    // position is then about 0.417.
    clock.advance(36);
    EXPECT_NEAR(sw.position(), 1 - bezier(0.215, 0.61, 0.355, 1, 36.0 / 150), 0.01);
    clock.advance(120);
    EXPECT_EQ(sw.position(), 0.0);
    EXPECT_EQ(sw.thumbRect().left(), 2);

    // Each round starts with the switch off and puts it back at the end; the 160 ms steps outlast
    // the 150 ms run, so the thumb is at rest when pixels are read. Off it covers x 2 to 24, on x
    // 20 to 42, so x 38 and x 6 hit the bare track.
    for (Brightness b : {Brightness::light, Brightness::dark}) {
        test::usePalette(b);
        const KorvaColors& c = KorvaColors::of();
        QImage img = grabImage(&sw);
        EXPECT_EQ(img.pixel(38, 13), c.border.rgba()); // off: track shows right of the thumb
        EXPECT_EQ(img.pixel(13, 13), 0xFFFFFFFFu);     // white thumb
        sw.setValue(true);
        clock.advance(160);
        img = grabImage(&sw);
        EXPECT_EQ(img.pixel(6, 13), c.primary.rgba());
        EXPECT_EQ(img.pixel(31, 13), c.onPrimary.rgba());
        sw.setValue(false);
        clock.advance(160);
    }
}

TEST_F(Controls, EmptyStateShowsOnlyWhatIsGiven) {
    const QIcon icon(QStringLiteral(":/assets/icons/globe.svg"));
    struct Case {
        std::optional<QString> subtitle;
        std::optional<QString> action;
        bool hasSubtitle;
        bool hasAction;
    };
    // Empty and absent differ for the action but not for the subtitle: an empty subtitle gives no
    // block, while an empty action label still gives a button.
    const Case cases[] = {
        {std::nullopt, std::nullopt, false, false},
        {QString(), QString(), false, true},
        {QStringLiteral("Nothing here yet"), std::nullopt, true, false},
        {QStringLiteral("Nothing here yet"), QStringLiteral("Retry"), true, true},
    };
    // The callback is passed in each case, so the label alone decides whether there is a button.
    for (const auto& c : cases) {
        KorvaEmptyState state(icon, QStringLiteral("No messages"), c.subtitle, c.action, [] {});
        EXPECT_EQ(state.subtitleBlock() != nullptr, c.hasSubtitle);
        EXPECT_EQ(state.actionButton() != nullptr, c.hasAction);
    }

    int actions = 0;
    KorvaEmptyState state(icon, QStringLiteral("No messages"), QStringLiteral("Say hello to start"),
                          QStringLiteral("Retry"), [&] { ++actions; });
    state.resize(800, 700);
    state.show();
    EXPECT_FALSE(state.isCompact());
    EXPECT_EQ(state.iconSquare()->size(), QSize(96, 96));
    EXPECT_EQ(state.actionButton()->boxRect().height(), 40);
    EXPECT_DOUBLE_EQ(state.subtitleBlock()->lineHeightPx(), 13 * 1.7);
    // Centred: the square sits in the middle of the width.
    const QPoint squareCentre = state.iconSquare()->mapTo(&state, state.iconSquare()->rect().center());
    EXPECT_NEAR(squareCentre.x(), 400, 1);
    QTest::mouseClick(state.actionButton(), Qt::LeftButton);
    EXPECT_EQ(actions, 1);

    // The same widget lives through both palettes, so it must paint with the current colours and
    // not with those it was built under.
    for (Brightness b : {Brightness::light, Brightness::dark}) {
        test::usePalette(b);
        const QImage square = grabImage(state.iconSquare());
        EXPECT_EQ(square.pixel(8, 48), KorvaColors::of().muted.rgba());
        EXPECT_GT(countColor(square, KorvaColors::of().textSecondary.rgba(), {}, 10), 20);
        const QImage title = grabImage(state.titleBlock());
        EXPECT_GT(countColor(title, KorvaColors::of().primary.rgba(), {}, 40), 10);
    }

    // In a phone-sized landscape window the compact sizes apply.
    QWidget phone;
    phone.resize(900, 500);
    // The window is the parent and deletes this widget when it goes out of scope.
    auto* compact = new KorvaEmptyState(icon, QStringLiteral("No messages"), {}, {}, {}, &phone);
    compact->resize(900, 500);
    phone.show();
    EXPECT_TRUE(compact->isCompact());
    EXPECT_EQ(compact->iconSquare()->size(), QSize(48, 48));
}
