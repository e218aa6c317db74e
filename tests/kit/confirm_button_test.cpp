// The confirm button's success animation: phases, dropped repeats, colours and input.
#include "widget_test_support.h"

#include "kit/korva_confirm_button.h"

#include <QSignalSpy>
#include <QTest>

#include <numbers>

using namespace korva;
using test::countColor;
using test::grabImage;

namespace {

class ConfirmButton : public test::WidgetTest {
protected:
    void SetUp() override {
        WidgetTest::SetUp();
        host.resize(200, 200);
        button = new KorvaConfirmButton(
            &controller, QIcon(QStringLiteral(":/assets/icons/globe.svg")), [this] { ++presses; }, true,
            false, 40, KorvaColors::of().accent, KorvaColors::of().muted, &host);
        button->move(80, 80);
        host.show();
    }
    test::ManualClock clock;
    QWidget host;
    KorvaConfirmButtonController controller;
    KorvaConfirmButton* button = nullptr;
    int presses = 0;
};

double ms(int t) {
    return t / 450.0;
}

} // namespace

TEST(ConfirmPhasesTest, PhasesAtTheirMarks) {
    // Expected values of the ease-out timing curve, the cubic Bezier (0,0)-(0.58,1), solved
    // by bisection outside this code: 0.25 -> 0.378138, 0.4 -> 0.570880, 0.5 -> 0.684643,
    // 1/6 -> 0.260340, 1/3 -> 0.488349, 2/3 -> 0.843836. The toolkit's curve solver is good
    // to about 2e-4; a different curve (ease-out quad gives 0.75 at 0.5) is far outside.
    constexpr double kCurveTolerance = 1e-3;
    struct Row {
        int t;
        double fade, grow, check, burst, scale, iconOpacity;
    };
    const Row rows[] = {
        {0, 0, 0, 0, 0, 1, 1},
        {50, 0.488349, 0, 0, 0, 0.931631, 0.511651},
        {100, 0.843836, 0, 0, 0, 0.881863, 0.156164},
        {150, 1, 0, 0.378138, 0, 0.86, 0},
        {200, 1, 0.260340, 0.684643, 0, 0.896448, 0},
        {300, 1, 0.684643, 1, 0.570880, 0.955850, 0},
        {450, 1, 1, 1, 1, 1, 0},
    };
    for (const auto& r : rows) {
        const double v = ms(r.t);
        EXPECT_NEAR(ConfirmPhases::fade(v), r.fade, kCurveTolerance) << r.t;
        EXPECT_NEAR(ConfirmPhases::grow(v), r.grow, kCurveTolerance) << r.t;
        EXPECT_NEAR(ConfirmPhases::check(v), r.check, kCurveTolerance) << r.t;
        EXPECT_NEAR(ConfirmPhases::burst(v), r.burst, kCurveTolerance) << r.t;
        EXPECT_NEAR(ConfirmPhases::scale(v), r.scale, kCurveTolerance) << r.t;
        EXPECT_NEAR(ConfirmPhases::iconOpacity(v), r.iconOpacity, kCurveTolerance) << r.t;
    }
    EXPECT_NEAR(ConfirmPhases::easeOut(0.5), 0.684643, kCurveTolerance);
    EXPECT_EQ(ConfirmPhases::easeOut(-1), 0);
    EXPECT_EQ(ConfirmPhases::easeOut(2), 1);

    // Every play uses the same 14 particles, one in each fourteenth of the circle.
    const auto a = ConfirmPhases::particles();
    const auto b = ConfirmPhases::particles();
    const double step = 2 * std::numbers::pi / 14;
    for (size_t i = 0; i < a.size(); ++i) {
        EXPECT_EQ(a[i].angle, b[i].angle);
        EXPECT_EQ(a[i].reach, b[i].reach);
        EXPECT_GE(a[i].angle, i * step);
        EXPECT_LT(a[i].angle, i * step + 0.6 * step);
        EXPECT_GE(a[i].reach, 0.55);
        EXPECT_LT(a[i].reach, 0.95);
        EXPECT_GE(a[i].dot, 0.035);
        EXPECT_LT(a[i].dot, 0.06);
    }
}

TEST_F(ConfirmButton, ASecondRequestDuringAPlayIsDropped) {
    QSignalSpy started(button, &KorvaConfirmButton::playStarted);
    const QImage idle = grabImage(button);
    controller.playSuccess();
    clock.advance(100);
    controller.playSuccess();
    EXPECT_EQ(started.count(), 1);
    EXPECT_EQ(controller.playCount(), 2);

    // At 150 ms the circle is at 0.86 and the icon gone: the rim is transparent.
    clock.advance(50);
    EXPECT_NEAR(button->animationValue(), 1.0 / 3, 0.02);
    QImage img = grabImage(button);
    EXPECT_EQ(qAlpha(img.pixel(1, 20)), 0);
    EXPECT_EQ(img.pixel(20, 5), KorvaColors::of().accent.rgba());

    // Idle again at 450 ms: full circle, no check, and a new request plays again.
    clock.advance(320);
    EXPECT_FALSE(button->isPlaying());
    EXPECT_EQ(button->animationValue(), 0);
    img = grabImage(button);
    EXPECT_EQ(img.pixel(2, 20), KorvaColors::of().accent.rgba());
    EXPECT_EQ(img, idle) << "icon, size and fill are back, the check and burst gone";
    controller.playSuccess();
    EXPECT_EQ(started.count(), 2);
}

TEST_F(ConfirmButton, DisabledButtonPlaysInTheActiveColourAndTapsFollowTheRules) {
    const QColor accent = KorvaColors::of().accent;
    const QColor muted = KorvaColors::of().muted;
    button->setActionEnabled(false);
    EXPECT_EQ(grabImage(button).pixel(20, 3), muted.rgba());
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(presses, 0);

    controller.playSuccess();
    clock.advance(300);
    EXPECT_EQ(button->fillColor(), accent);
    // The check is drawn in white on the accent at 300 ms.
    EXPECT_GT(countColor(grabImage(button), 0xFFFFFFFF, {}, 10), 20);
    // The burst flies beyond the button: coloured pixels outside its square.
    const QImage around = grabImage(&host);
    const QRect outside(50, 50, 100, 30);
    EXPECT_GT(countColor(around, accent.rgba(), outside, 20) +
                  countColor(around, KorvaColors::of().online.rgba(), outside, 20) +
                  countColor(around, KorvaColors::of().primary.rgba(), outside, 20),
              5);
    clock.advance(200);
    EXPECT_EQ(button->fillColor(), muted);
    EXPECT_EQ(grabImage(button).pixel(20, 3), muted.rgba());

    button->setActionEnabled(true);
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(presses, 1);
    controller.playSuccess();
    clock.advance(50);
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(presses, 1) << "no tap while playing";
}

TEST_F(ConfirmButton, SpinnerAndCheckColours) {
    button->setBusy(true);
    EXPECT_TRUE(button->spinnerVisible());
    EXPECT_EQ(button->checkColor(), QColor(Qt::white));
    controller.playSuccess();
    clock.advance(10);
    EXPECT_FALSE(button->spinnerVisible()) << "hidden while playing even when busy";
    clock.advance(460);
    EXPECT_TRUE(button->spinnerVisible());

    for (Brightness b : {Brightness::light, Brightness::dark}) {
        test::usePalette(b);
        button->setColors(KorvaColors::of().primary, KorvaColors::of().muted);
        EXPECT_EQ(button->checkColor(), KorvaColors::of().onPrimary);
        // The spinner is painted in that colour over the fill.
        EXPECT_GT(countColor(grabImage(button), KorvaColors::of().onPrimary.rgba(), {}, 40), 3);
    }
}
