// The side rail: the unread badge, the delayed tooltip, keyboard activation, the support link.
#include "views/desktop_rail.h"

#include "l10n/app_translations.h"
#include "views/motion.h"
#include "widgets/common/link_opener.h"
#include "widgets/common/message_bar.h"
#include "widgets/widget_test_support.h"

#include <QTest>

#include <gtest/gtest.h>

namespace korva {
namespace {

using namespace test;

// Zero and negative totals give no text at all rather than an empty one, 1 to 99 give the number,
// and 100 is the first total shown as 99+.
TEST(RailBadge, TextFromTheSumOfTheCounts) {
    struct Row {
        qint64 total;
        std::optional<QString> text;
    };
    for (const Row& r :
         {Row{-3, std::nullopt}, Row{0, std::nullopt}, Row{1, QStringLiteral("1")},
          Row{99, QStringLiteral("99")}, Row{100, QStringLiteral("99+")}, Row{250, QStringLiteral("99+")}}) {
        SCOPED_TRACE(r.total);
        EXPECT_EQ(DesktopRail::badgeText(r.total), r.text);
    }
}

// Puts a DesktopRail into an active host window with animations off. hover and unhover hand enter
// and leave events straight to a widget, so no cursor has to move.
class DesktopRailTest : public WidgetTest {
protected:
    void SetUp() override {
        WidgetTest::SetUp();
        MotionPolicy::setAnimationsDisabledForTesting(true);
        host = std::make_unique<QWidget>();
        host->resize(400, 600);
        // The host owns the rail as its child, so the plain pointer is good until host.reset() in
        // TearDown. The rail also gets the address of counts, which is declared before host and so
        // outlives both.
        rail = new DesktopRail(&counts, host.get());
        rail->setGeometry(0, 0, DesktopRail::kWidth, 600);
        host->show();
        host->activateWindow();
        // A widget gets keyboard focus only in an active window, which the keyboard test relies
        // on.
        ASSERT_TRUE(QTest::qWaitForWindowActive(host.get()));
    }
    void TearDown() override {
        host.reset();
        LinkOpener::setUrlHandlerForTesting({});
        MotionPolicy::resetForTesting();
        WidgetTest::TearDown();
    }
    static void hover(QWidget* w) {
        QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), w->mapToGlobal(QPointF(5, 5)));
        QCoreApplication::sendEvent(w, &enter);
    }
    static void unhover(QWidget* w) {
        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(w, &leave);
    }

    ObservableCountMap counts;
    std::unique_ptr<QWidget> host;
    DesktopRail* rail = nullptr;
};

// 60 and 39 add up to 99, the last total shown as a plain number; the increment for a third key
// passes it and the text turns to 99+.
TEST_F(DesktopRailTest, TheChatsBadgeFollowsTheUnreadCounts) {
    EXPECT_EQ(rail->chatsButton()->badgeText(), QString());
    counts.replace({{QStringLiteral("a"), 60}, {QStringLiteral("b"), 39}});
    EXPECT_EQ(rail->chatsButton()->badgeText(), QStringLiteral("99"));
    counts.increment(QStringLiteral("c"));
    EXPECT_EQ(rail->chatsButton()->badgeText(), QStringLiteral("99+"));
    counts.clear();
    EXPECT_EQ(rail->chatsButton()->badgeText(), QString());
    EXPECT_EQ(rail->contactsButton()->badgeText(), QString());
}

TEST_F(DesktopRailTest, TheTooltipComesAfterHalfASecondBesideTheButtonAndGoesOnLeaveOrPress) {
    // The manual clock steps through the delay without real waiting: 400 ms is short of it, and
    // 150 more makes 550, past the half second.
    ManualClock clock;
    RailButton* button = rail->contactsButton();
    hover(button);
    clock.advance(400);
    EXPECT_EQ(button->tooltip(), nullptr);
    clock.advance(150);
    ASSERT_NE(button->tooltip(), nullptr);
    EXPECT_EQ(button->tooltip()->text(), AppTranslations::tr(QStringLiteral("contacts")));
    // The button's corner is mapped into the host because the tooltip's position is expected in
    // the host's coordinates: 8 pixels right of the button and centred on its height.
    const QPoint at = button->mapTo(host.get(), QPoint(0, 0));
    EXPECT_EQ(button->tooltip()->pos(), QPoint(at.x() + button->width() + 8,
                                               at.y() + (button->height() - RailButton::kTooltipHeight) / 2));
    // A tooltip that took the mouse could draw the pointer off the button and so end its own
    // hover.
    EXPECT_TRUE(button->tooltip()->testAttribute(Qt::WA_TransparentForMouseEvents));

    unhover(button);
    EXPECT_EQ(button->tooltip(), nullptr);

    // Leaving before the timer fires cancels it.
    hover(button);
    // 300 and 400 make 700 ms since the hover, so a timer that had outlived the leave would have
    // fired by then.
    clock.advance(300);
    unhover(button);
    clock.advance(400);
    EXPECT_EQ(button->tooltip(), nullptr);

    // A press hides it.
    hover(button);
    clock.advance(600);
    ASSERT_NE(button->tooltip(), nullptr);
    QTest::mousePress(button, Qt::LeftButton);
    EXPECT_EQ(button->tooltip(), nullptr);
    QTest::mouseRelease(button, Qt::LeftButton);
}

// The rail sits at the host's right edge, as a mirrored layout has it, and the tooltip must still
// start beyond the button's right side instead of being mirrored to the left.
TEST_F(DesktopRailTest, TheTooltipStaysToTheRightInRightToLeftLayouts) {
    ManualClock clock;
    host->setLayoutDirection(Qt::RightToLeft);
    rail->setGeometry(host->width() - DesktopRail::kWidth, 0, DesktopRail::kWidth, 600);
    RailButton* button = rail->profileButton();
    hover(button);
    clock.advance(600);
    ASSERT_NE(button->tooltip(), nullptr);
    EXPECT_GT(button->tooltip()->x(), button->mapTo(host.get(), QPoint(0, 0)).x() + button->width());
}

TEST_F(DesktopRailTest, SpaceOrEnterWithoutModifiersActivates) {
    QList<MainSection> chosen;
    QObject::connect(rail, &DesktopRail::sectionSelected, rail, [&](MainSection s) { chosen.append(s); });
    RailButton* button = rail->profileButton();
    button->setFocus(Qt::TabFocusReason);
    EXPECT_TRUE(button->focusHighlight());
    QTest::keyClick(button, Qt::Key_Return);
    // The keypad's Enter carries KeypadModifier by itself, so this modifier must not block
    // activation as Control and Shift do below.
    QTest::keyClick(button, Qt::Key_Enter, Qt::KeypadModifier);
    QTest::keyClick(button, Qt::Key_Space);
    EXPECT_EQ(chosen.size(), 3);
    QTest::keyClick(button, Qt::Key_Return, Qt::ControlModifier);
    QTest::keyClick(button, Qt::Key_Space, Qt::ShiftModifier);
    EXPECT_EQ(chosen.size(), 3) << "a modifier makes it no activation";
    EXPECT_EQ(chosen.first(), MainSection::profile);
}

TEST_F(DesktopRailTest, TheActiveLookFollowsTheSectionAndTheSettings) {
    rail->setSection(MainSection::contacts);
    EXPECT_FALSE(rail->chatsButton()->isActive());
    EXPECT_TRUE(rail->contactsButton()->isActive());
    EXPECT_TRUE(rail->contactsButton()->isChecked()) << "selected, for assistive tools";
    EXPECT_EQ(rail->contactsButton()->accessibleName(), AppTranslations::tr(QStringLiteral("contacts")));
    rail->setSettingsOpen(true);
    EXPECT_TRUE(rail->settingsButton()->isActive());
    // A tap does not toggle the look by itself: the window decides.
    rail->supportButton()->click();
    EXPECT_FALSE(rail->supportButton()->isActive());
    EXPECT_FALSE(rail->supportButton()->isChecked());
}

TEST_F(DesktopRailTest, TheSupportButtonOpensTheLinkOrSaysItCouldNot) {
    QList<QUrl> opened;
    // The handler takes the link in place of the system and returns false, which stands for a
    // failed opening and leads to the message bar.
    LinkOpener::setUrlHandlerForTesting([&opened](const QUrl& url) {
        opened.append(url);
        return false;
    });
    rail->supportButton()->click();
    // Lets work queued by the click run before the result is checked.
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened.first().toString(), DesktopRail::kSupportLink);
    const auto bars = host->findChildren<MessageBar*>();
    ASSERT_FALSE(bars.isEmpty());
    EXPECT_EQ(bars.last()->text(), AppTranslations::tr(QStringLiteral("browserOpenFailed")));
}

} // namespace
} // namespace korva
