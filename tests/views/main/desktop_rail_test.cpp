// The side rail: the unread badge, the delayed tooltip, keyboard activation, the support link.
#include "views/main/desktop_rail.h"

#include "config/app_links.h"
#include "kit/link_opener.h"
#include "kit/message_bar.h"
#include "kit/widget_test_support.h"
#include "l10n/app_translations.h"
#include "theme/korva_colors.h"
#include "views/main/motion.h"

#include <QTest>

#include <gtest/gtest.h>

namespace korva {
namespace {

using namespace test;

// Checks the side rail on its own, without the main page around it. The badge rule is tested as a
// pure function; the rest uses a rail inside a plain host window and feeds it counts, keys, hover
// events and palettes. The unread map is shared with the rail through a pointer, so changing it is
// all a test does to move the badge. Tooltip tests make a ManualClock before hovering and then
// advance it by hand, so the delay takes no real waiting.
TEST(RailBadge, TextFromTheSumOfTheCounts) {
    struct Row {
        qint64 total;
        // Empty means no badge at all.
        std::optional<QString> text;
    };
    // Covers both edges of the rule: 0 and a negative sum give no badge, 99 is the last total
    // written out, and 100 the first one shortened to "99+".
    for (const Row& r :
         {Row{-3, std::nullopt}, Row{0, std::nullopt}, Row{1, QStringLiteral("1")},
          Row{99, QStringLiteral("99")}, Row{100, QStringLiteral("99+")}, Row{250, QStringLiteral("99+")}}) {
        SCOPED_TRACE(r.total);
        EXPECT_EQ(DesktopRail::badgeText(r.total), r.text);
    }
}

// Holds a rail in a shown, active window, with helpers that imitate the pointer.
class DesktopRailTest : public WidgetTest {
protected:
    void SetUp() override {
        WidgetTest::SetUp();
        // Without animations a state is reached at once and can be checked right after the step
        // that causes it.
        MotionPolicy::setAnimationsDisabledForTesting(true);
        host = std::make_unique<QWidget>();
        host->resize(400, 600);
        // The host owns the rail as its parent; the test keeps a plain pointer.
        rail = new DesktopRail(&counts, host.get());
        rail->setGeometry(0, 0, DesktopRail::kWidth, 600);
        host->show();
        host->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(host.get()));
    }
    void TearDown() override {
        // Deletes the rail with its host while the counts it points to are still alive. The link
        // handler and the motion setting are static and would otherwise carry over into later
        // tests.
        host.reset();
        LinkOpener::setUrlHandlerForTesting({});
        MotionPolicy::resetForTesting();
        WidgetTest::TearDown();
    }
    static void hover(QWidget* w) {
        // A made-up enter event, so the result does not depend on where the real mouse pointer is.
        QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), w->mapToGlobal(QPointF(5, 5)));
        QCoreApplication::sendEvent(w, &enter);
    }
    static void unhover(QWidget* w) {
        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(w, &leave);
    }

    // Declared before the host, so it also outlives the rail when the members are destroyed.
    ObservableCountMap counts;
    std::unique_ptr<QWidget> host;
    DesktopRail* rail = nullptr;
};

TEST_F(DesktopRailTest, TheChatsBadgeFollowsTheUnreadCounts) {
    EXPECT_EQ(rail->chatsButton()->badgeText(), QString());
    counts.replace({{QStringLiteral("a"), 60}, {QStringLiteral("b"), 39}});
    EXPECT_EQ(rail->chatsButton()->badgeText(), QStringLiteral("99"));
    // 60 + 39 is 99 and still written out; one more under a new key makes the sum 100.
    counts.increment(QStringLiteral("c"));
    EXPECT_EQ(rail->chatsButton()->badgeText(), QStringLiteral("99+"));
    counts.clear();
    EXPECT_EQ(rail->chatsButton()->badgeText(), QString());
    EXPECT_EQ(rail->contactsButton()->badgeText(), QString());
}

TEST_F(DesktopRailTest, TheTooltipComesAfterHalfASecondBesideTheButtonAndGoesOnLeaveOrPress) {
    ManualClock clock;
    RailButton* button = rail->contactsButton();
    hover(button);
    clock.advance(400);
    EXPECT_EQ(button->tooltip(), nullptr);
    // 400 + 150 = 550 ms since the hover, just past the half second.
    clock.advance(150);
    ASSERT_NE(button->tooltip(), nullptr);
    EXPECT_EQ(button->tooltip()->text(), AppTranslations::tr(QStringLiteral("contacts")));
    const QPoint at = button->mapTo(host.get(), QPoint(0, 0));
    // The position is measured in the host, 8 to the right of the button and centred on its
    // height, so the tooltip can lie outside the narrow rail.
    EXPECT_EQ(button->tooltip()->pos(), QPoint(at.x() + button->width() + 8,
                                               at.y() + (button->height() - RailButton::kTooltipHeight) / 2));
    // Mouse events pass through the tooltip, so it cannot take the hover from what lies under it.
    EXPECT_TRUE(button->tooltip()->testAttribute(Qt::WA_TransparentForMouseEvents));

    unhover(button);
    EXPECT_EQ(button->tooltip(), nullptr);

    // Leaving before the timer fires cancels it.
    hover(button);
    clock.advance(300);
    unhover(button);
    // 300 + 400 = 700 ms since the hover: a timer left running would have fired by now.
    clock.advance(400);
    EXPECT_EQ(button->tooltip(), nullptr);

    // A press hides it.
    hover(button);
    clock.advance(600);
    ASSERT_NE(button->tooltip(), nullptr);
    // The press alone must hide it; the release follows only so that the button is not left held
    // down.
    QTest::mousePress(button, Qt::LeftButton);
    EXPECT_EQ(button->tooltip(), nullptr);
    QTest::mouseRelease(button, Qt::LeftButton);
}

TEST_F(DesktopRailTest, TheTooltipStaysToTheRightInRightToLeftLayouts) {
    ManualClock clock;
    host->setLayoutDirection(Qt::RightToLeft);
    // The rail is in no layout, so the test moves it to the right edge by hand. The tooltip's side
    // is not mirrored with the direction.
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
    // Focus that comes by Tab counts as keyboard focus and turns the highlight on.
    button->setFocus(Qt::TabFocusReason);
    EXPECT_TRUE(button->focusHighlight());
    QTest::keyClick(button, Qt::Key_Return);
    // The keypad's Enter arrives with KeypadModifier set, which must not count as a modifier here.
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
    // A plain checkable button would turn itself on with the click.
    EXPECT_FALSE(rail->supportButton()->isActive());
    EXPECT_FALSE(rail->supportButton()->isChecked());
}

TEST_F(DesktopRailTest, TheSupportButtonOpensTheLinkOrSaysItCouldNot) {
    QList<QUrl> opened;
    // Records the link instead of opening it and returns false, which stands for a browser that
    // did not open.
    LinkOpener::setUrlHandlerForTesting([&opened](const QUrl& url) {
        opened.append(url);
        return false;
    });
    rail->supportButton()->click();
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    // Checked before first(), which needs a non-empty list.
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened.first(), QUrl(AppLinks::supportChat()));
    const auto bars = host->findChildren<MessageBar*>();
    ASSERT_FALSE(bars.isEmpty());
    EXPECT_EQ(bars.last()->text(), AppTranslations::tr(QStringLiteral("browserOpenFailed")));
}

// A language switch reaches every button's label, its name for assistive tools and a
// tooltip that stands at that moment.
TEST_F(DesktopRailTest, TheLabelsFollowALanguageSwitch) {
    // The language is shared by the whole test program. A destructor puts it back even when a
    // failed ASSERT returns early.
    struct RestoreLanguage {
        ~RestoreLanguage() { AppTranslations::setCurrentTag(QStringLiteral("en_US")); }
    } restore;
    ManualClock clock;
    AppTranslations::setCurrentTag(QStringLiteral("en_US"));
    RailButton* support = rail->supportButton();
    // The tooltip is up before the switch, so its text has to change while it stands.
    hover(support);
    clock.advance(600);
    ASSERT_NE(support->tooltip(), nullptr);
    ASSERT_EQ(support->tooltip()->text(), QStringLiteral("WhatsApp Support"));

    AppTranslations::setCurrentTag(QStringLiteral("fr_FR"));
    QEvent change(QEvent::LanguageChange);
    // Sent to the host alone; QWidget hands a LanguageChange on to its children, and so to the
    // rail and its buttons.
    QCoreApplication::sendEvent(host.get(), &change);
    const std::pair<RailButton*, const char*> buttons[] = {
        {rail->chatsButton(), "tabChats"},    {rail->contactsButton(), "contacts"},
        {rail->profileButton(), "profile"},   {rail->supportButton(), "whatsappSupport"},
        {rail->settingsButton(), "settings"},
    };
    for (const auto& [button, key] : buttons) {
        SCOPED_TRACE(key);
        // Looks the French text up directly, so a key without a translation stops the test instead
        // of matching by some fallback.
        const auto french = AppTranslations::lookup(QStringLiteral("fr_FR"), QString::fromLatin1(key));
        ASSERT_TRUE(french);
        EXPECT_EQ(button->label(), *french);
        EXPECT_EQ(button->accessibleName(), *french);
    }
    ASSERT_NE(support->tooltip(), nullptr);
    EXPECT_EQ(support->tooltip()->text(),
              AppTranslations::lookup(QStringLiteral("fr_FR"), QStringLiteral("whatsappSupport")));
    // Also rules out a French entry that merely repeats the English text.
    EXPECT_NE(support->tooltip()->text(), QStringLiteral("WhatsApp Support"));
}

// The badge pill has the reverse of its button's colours: on the active button the box's
// primary fill and white icon, on an idle one the secondary icon colour on the rail's surface.
TEST_F(DesktopRailTest, TheBadgeTakesTheReverseOfItsButtonsColours) {
    counts.replace({{QStringLiteral("a"), 8}});
    // The pill stands over the icon's top right corner; near its left end it shows only its
    // fill (the digit sits in its middle).
    const auto pillFill = [this](RailButton* button) {
        const QImage shot = rail->grab().toImage().convertToFormat(QImage::Format_ARGB32);
        const qreal dpr = shot.devicePixelRatio();
        // Half the icon's side is taken as 10: from the button's centre the point goes 10 right
        // and 4 back, then 11 up. In a button of 48 by 48 that is (30, 13).
        const QPoint at =
            button->mapTo(rail, QPoint(button->width() / 2 + 10 - 4, button->height() / 2 - 10 - 1));
        // The grabbed image is in device pixels: at a ratio of 2 the point (30, 13) is read at
        // (60, 26).
        return shot.pixel(int(at.x() * dpr), int(at.y() * dpr));
    };
    for (Brightness brightness : {Brightness::light, Brightness::dark}) {
        usePalette(brightness);
        // Fetched after usePalette(), so the expected colours belong to the palette being drawn.
        const KorvaColors& c = KorvaColors::of();
        SCOPED_TRACE(brightness == Brightness::dark ? "dark" : "light");
        rail->setSection(MainSection::chats);
        EXPECT_TRUE(near(pillFill(rail->chatsButton()), c.onPrimary.rgba(), 6))
            << std::hex << pillFill(rail->chatsButton());
        // Moving the section away makes the chats button idle, while its count, and with it the
        // pill, stays.
        rail->setSection(MainSection::contacts);
        EXPECT_TRUE(near(pillFill(rail->chatsButton()), c.textSecondary.rgba(), 6))
            << std::hex << pillFill(rail->chatsButton());
    }
}

} // namespace
} // namespace korva
