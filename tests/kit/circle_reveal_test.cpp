// The circle-reveal transition: its radius over time, what shows, and ignored input.
#include "widget_test_support.h"

#include "kit/circle_reveal_transition.h"

#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <cmath>

using namespace korva;
using Status = CircleRevealTransition::Status;
using test::grabImage;

namespace {

// One flat colour per widget, so a single pixel tells which of the two pages shows at that point.
class Coloured : public QWidget {
public:
    explicit Coloured(QColor c, QWidget* parent = nullptr)
        : QWidget(parent)
        , _c(c) {}

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), _c); }

private:
    QColor _c;
};

// Puts two pages in one 900 x 600 window, each with a button under the centre point and a click
// counter. A click at the centre thus shows which page takes input, or that neither does.
class Reveal : public test::WidgetTest {
protected:
    void SetUp() override {
        WidgetTest::SetUp();
        window.resize(900, 600);
        below = new Coloured(QColor(0xFF3050A0), &window);
        below->setGeometry(window.rect());
        belowButton = new QPushButton(QStringLiteral("below"), below);
        belowButton->setGeometry(400, 250, 100, 100);
        QObject::connect(belowButton, &QPushButton::clicked, [this] { ++belowClicks; });
        page = new Coloured(QColor(0xFFC04020));
        auto* layout = new QVBoxLayout(page);
        pageButton = new QPushButton(QStringLiteral("page"));
        pageButton->setMinimumHeight(200);
        layout->addWidget(pageButton);
        QObject::connect(pageButton, &QPushButton::clicked, [this] { ++pageClicks; });
        window.show();
        reveal = new CircleRevealTransition(page, &window);
    }
    // QTest sends the event straight to the widget it is given, so the target is looked up with
    // childAt first, as a real click would find it. A widget that covers the buttons then receives
    // the click and both counters stay put.
    void clickCentre() {
        QWidget* target = window.childAt(450, 300);
        ASSERT_NE(target, nullptr);
        QTest::mouseClick(target, Qt::LeftButton, {}, target->mapFrom(&window, QPoint(450, 300)));
    }

    // Declared before the window, so it is destroyed after the window and the widgets in it.
    test::ManualClock clock;
    QWidget window;
    Coloured* below = nullptr;
    QPushButton* belowButton = nullptr;
    Coloured* page = nullptr;
    QPushButton* pageButton = nullptr;
    CircleRevealTransition* reveal = nullptr;
    int belowClicks = 0;
    int pageClicks = 0;
};

} // namespace

TEST(CircleRevealMaths, RadiusOverTheRoute) {
    const QSizeF size(900, 600);
    // Half the diagonal, sqrt(450² + 300²) = 540.83, the distance from the centre to a corner.
    const double R = CircleRevealTransition::fullRadius(size);
    EXPECT_NEAR(R, 540.83, 0.01);
    // Opening is eased, so half the time already gives 0.8751 of the radius. Closing is linear
    // over the range from 1/6 to 1: (0.5 - 1/6) / (5/6) = 0.4.
    EXPECT_NEAR(CircleRevealTransition::radiusFor(0.5, Status::forward, size), R * 0.8751, 0.1);
    EXPECT_NEAR(CircleRevealTransition::radiusFor(0.5, Status::reverse, size), R * 0.4, 1e-9);
    EXPECT_EQ(CircleRevealTransition::radiusFor(1.0 / 6, Status::reverse, size), 0);
    // The linear formula would be negative below 1/6, so the radius is held at 0.
    EXPECT_EQ(CircleRevealTransition::radiusFor(0.1, Status::reverse, size), 0);
    EXPECT_EQ(CircleRevealTransition::radiusFor(1, Status::completed, size), R);
    EXPECT_EQ(CircleRevealTransition::radiusFor(0, Status::dismissed, size), 0);
    EXPECT_NEAR(CircleRevealTransition::radiusFor(0.25, Status::forward, size), R * 0.600, 0.5);
}

TEST_F(Reveal, GrowsFromTheCentreOverThePageBelowAndIgnoresInputUntilComplete) {
    QSignalSpy completed(reveal, &CircleRevealTransition::completed);
    reveal->open();
    EXPECT_EQ(reveal->status(), Status::forward);
    EXPECT_EQ(reveal->origin(), QPointF(450, 300));
    clock.advance(150);
    const double r = reveal->radius();
    EXPECT_NEAR(r, 540.83 * 0.8751, 8);

    const QImage mid = grabImage(&window);
    // The radius is about 473, so this reads near x = 7, 30 px inside the rim. The point (2, 2) is
    // about 538 from the centre: outside now, but inside the full 540.83.
    EXPECT_EQ(mid.pixel(450 - static_cast<int>(r) + 30, 300), 0xFFC04020u) << "inside the circle: the page";
    EXPECT_EQ(mid.pixel(2, 2), 0xFF3050A0u) << "outside: the page below stays";
    clickCentre();
    EXPECT_EQ(pageClicks, 0);
    EXPECT_EQ(belowClicks, 0);

    // 150 + 160 = 310 ms, just past the 300 ms that the route takes.
    clock.advance(160);
    EXPECT_EQ(reveal->status(), Status::completed);
    EXPECT_EQ(completed.count(), 1);
    EXPECT_EQ(grabImage(&window).pixel(2, 2), 0xFFC04020u);
    clickCentre();
    EXPECT_EQ(pageClicks, 1);
    EXPECT_EQ(belowClicks, 0);
}

TEST_F(Reveal, ShrinksOnCloseIgnoringInputFromItsFirstFrame) {
    reveal->open();
    clock.advance(320);
    QSignalSpy dismissed(reveal, &CircleRevealTransition::dismissed);
    reveal->close();
    EXPECT_EQ(reveal->status(), Status::reverse);
    // Clicked before the clock moves, so input must be blocked by close() itself and not by the
    // first animation step.
    clickCentre();
    EXPECT_EQ(pageClicks, 0);
    EXPECT_EQ(belowClicks, 0);

    clock.advance(150); // v = 0.5: radius R x 0.4
    EXPECT_NEAR(reveal->radius(), 540.83 * 0.4, 8);
    const QImage img = grabImage(&window);
    // The radius is about 216 here, so 150 px below the centre is still the page and 250 px is
    // not.
    EXPECT_EQ(img.pixel(450, 300 + 150), 0xFFC04020u);
    EXPECT_EQ(img.pixel(450, 300 + 250), 0xFF3050A0u);

    // 260 of 300 ms have passed, so v is about 0.13. The transition is still running although
    // nothing of the page shows.
    clock.advance(110); // v < 1/6: nothing of the page
    EXPECT_EQ(reveal->radius(), 0);
    EXPECT_EQ(grabImage(&window).pixel(300, 300), 0xFF3050A0u);
    clock.advance(60);
    EXPECT_EQ(reveal->status(), Status::dismissed);
    EXPECT_EQ(dismissed.count(), 1);
    // Once hidden, the transition is skipped by childAt, so the next click reaches the button
    // below.
    EXPECT_FALSE(reveal->isVisible());
    clickCentre();
    EXPECT_EQ(belowClicks, 1) << "the page below takes input again";
}
