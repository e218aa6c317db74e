// The project popover: where it hangs, what it lists, how a choice switches and what the
// agent is told, and where the keyboard focus goes afterwards.
#include "main_window_fixture.h"

#include "kit/message_bar.h"
#include "l10n/app_translations.h"
#include "views/main/desktop_project_popover.h"

#include <QLabel>

#include <gtest/gtest.h>

namespace korva {
namespace {

using namespace test;
using namespace std::chrono_literals;

// Checks the project popover in two layers: the pure function that places it, then the popover
// inside the main page. The page tests answer the waiting project request, fill the conversation
// list, open the page and its picker, and then choose a row or close the popover. Closing,
// switching and giving back the focus finish in settle(), so results are read after it, and
// anything meant to happen in between is done before it. What a choice did is read from the store,
// the profile, the page's selection and the message bar.
TEST(ProjectPopoverPlacement, FollowsTheAnchorAndKeepsItsMargins) {
    struct Row {
        const char* name;
        QRect anchor;
        QSize window;
        Qt::LayoutDirection direction;
        // The panel's top left corner, in the same window coordinates as the anchor.
        QPoint expected;
    };
    // Across, the panel is 256 wide and keeps 16 from the sides, so its left is at most width -
    // 272 and never under 16. An anchor at 1000 in a window of 1100 gives 828. In a window of 280
    // the limit would be 8, and the 16 wins. Right to left, the panel's right edge meets the
    // anchor's: 600 + 300 - 256 = 644.
    const QList<Row> rows{
        {"below the anchor, left edges aligned",
         QRect(70, 40, 200, 30),
         {1100, 700},
         Qt::LeftToRight,
         {70, 78}},
        {"near the right edge: pulled in to 16 from it",
         QRect(1000, 40, 90, 30),
         {1100, 700},
         Qt::LeftToRight,
         {1100 - 272, 78}},
        {"left of the margin: 16", QRect(4, 40, 90, 30), {1100, 700}, Qt::LeftToRight, {16, 78}},
        {"window narrower than 288: left 16", QRect(100, 40, 90, 30), {280, 700}, Qt::LeftToRight, {16, 78}},
        {"low anchor: lifted so 320 keeps 16 from the bottom",
         QRect(70, 600, 200, 30),
         {1100, 700},
         Qt::LeftToRight,
         {70, 700 - 336}},
        {"window lower than 352: top 16 at most",
         QRect(70, 100, 200, 30),
         {1100, 300},
         Qt::LeftToRight,
         {70, 16}},
        {"short window, anchor near the top: below the anchor",
         QRect(70, 0, 200, 4),
         {1100, 300},
         Qt::LeftToRight,
         {70, 12}},
        {"right to left: right edges aligned",
         QRect(600, 40, 300, 30),
         {1100, 700},
         Qt::RightToLeft,
         {900 - 256, 78}},
        {"right to left near the left edge: 16",
         QRect(10, 40, 100, 30),
         {1100, 700},
         Qt::RightToLeft,
         {16, 78}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        // Down, the top is 8 under the anchor, 40 + 30 + 8 = 78, but no lower than height - 336,
        // with that limit itself held at 16 or more. The anchor at 600 would give 638 and is
        // lifted to 364. At height 300 the limit is 16, so 138 becomes 16, while the anchor ending
        // at 4 keeps its 12.
        EXPECT_EQ(projectPopoverPlacement(r.anchor, r.window, r.direction), r.expected);
    }
}

// Adds an account with two projects, the first of them selected, and a reader for the message
// bar's text.
class ProjectPopoverTest : public MainWindowTest {
protected:
    void showProjects() {
        auto a = membership(kProjectA);
        // Markup in the name shows whether a row prints it as plain text or renders it.
        a.idProject->name = QStringLiteral("<b>Shop A</b>");
        auto b = membership(kProjectB, QStringLiteral("member-b"));
        b.idProject->name = QStringLiteral("Shop B");
        // last() needs a non-empty list. A failed ASSERT returns from this helper alone; the
        // calling test runs on.
        ASSERT_FALSE(api->projectCalls.calls.isEmpty());
        api->projectCalls.last()->resolve({a, b});
        // Selected after the list has arrived, so the current project is one of the listed rows.
        profile->setSelectedProject(a);
    }
    static QString toastText(QWidget* top) {
        const auto bars = top->findChildren<MessageBar*>();
        // No bar gives an empty string, which the tests use as "nothing was announced". With
        // several bars the last one found counts.
        return bars.isEmpty() ? QString() : bars.last()->text();
    }
};

TEST_F(ProjectPopoverTest, ListsTheProjectsWithTheCurrentOneMarkedAndHangsWhereThePlacementSays) {
    showProjects();
    fillActive(2);
    MainPageDesktop* w = open({1100, 700});
    // The same anchor and window size as the "near the right edge" placement row, so the panel
    // must stand at 828, 78.
    w->openProjectPicker(QRect(1000, 40, 90, 30));
    DesktopProjectPopover* popover = w->popover();
    ASSERT_TRUE(popover);
    const auto rows = popover->rows();
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows.at(0)->label(), QStringLiteral("<b>Shop A</b>")) << "a name is text, never markup";
    EXPECT_TRUE(rows.at(0)->isSelectedRow());
    EXPECT_FALSE(rows.at(1)->isSelectedRow());
    // panelRect() is in the popover's own coordinates, so its corner is mapped to the page before
    // it is compared.
    const QPoint panel = popover->mapTo(w, popover->panelRect().topLeft());
    EXPECT_EQ(panel, QPoint(1100 - 272, 78));
    EXPECT_EQ(popover->panelRect().width(), DesktopProjectPopover::kWidth);
    EXPECT_LE(popover->panelRect().height(), DesktopProjectPopover::kMaxHeight);
    EXPECT_TRUE(popover->hasFocus()) << "takes the focus when built";
    EXPECT_EQ(w->popoverBarrier()->geometry(), w->rect());

    // A press on the barrier closes it; the barrier keeps the press from the rail below.
    int rail = 0;
    QObject::connect(w->rail(), &DesktopRail::sectionSelected, w, [&rail] { ++rail; });
    // The click is sent straight to the barrier, at a spot taken from the rail's contacts button.
    // The counter shows whether the rail heard of it.
    QTest::mouseClick(w->popoverBarrier(), Qt::LeftButton, {},
                      w->rail()->contactsButton()->geometry().center());
    EXPECT_EQ(rail, 0);
    EXPECT_FALSE(w->popoverAnchor());
}

TEST_F(ProjectPopoverTest, AnEmptyListSaysSo) {
    // Answers the project request with no projects at all, in place of showProjects().
    api->projectCalls.last()->resolve({});
    MainPageDesktop* w = open();
    w->openProjectPicker(QRect(70, 40, 200, 30));
    ASSERT_TRUE(w->popover());
    EXPECT_TRUE(w->popover()->rows().isEmpty());
    auto* empty = w->popover()->findChild<QLabel*>(QStringLiteral("desktopProjectPopoverEmpty"));
    ASSERT_TRUE(empty);
    // Visible as far as the popover decides, whatever the state of the windows above it.
    EXPECT_TRUE(empty->isVisibleTo(w->popover()));
    EXPECT_EQ(empty->text(), AppTranslations::tr(QStringLiteral("no_project_data")));
}

TEST_F(ProjectPopoverTest, AChoiceClosesFirstThenClearsTheSelectionThenTellsTheAgent) {
    showProjects();
    auto rows = fillActive(2);
    MainPageDesktop* w = open();
    ASSERT_EQ(w->selectedContact(), rows.at(0));
    w->openProjectPicker(QRect(70, 40, 200, 30));
    QStringList order;
    // Notes the first time each state is seen. The signal may come more than once, hence the
    // contains() checks; the popover is already open here, so "closed" cannot be noted too early.
    QObject::connect(w, &MainPageDesktop::stateChanged, w, [&] {
        if (!w->popoverOpen() && !order.contains(QStringLiteral("closed")))
            order.append(QStringLiteral("closed"));
        if (!w->selectedContact() && !order.contains(QStringLiteral("cleared")))
            order.append(QStringLiteral("cleared"));
    });
    w->popover()->rows().at(1)->click();
    settle();
    // Read once all has run; a missing notice would add an empty string and fail the comparison.
    order.append(toastText(window.get()));
    EXPECT_EQ(order, (QStringList{QStringLiteral("closed"), QStringLiteral("cleared"),
                                  AppTranslations::tr(QStringLiteral("desktopProjectSwitchedToast"))}));
    EXPECT_EQ(store->projectId(), kProjectB);
    EXPECT_EQ(profile->selectedProject()->projectId(), kProjectB);
}

// The project already shown, chosen again: the popover closes and the open conversation stays
// whole, its open key, the unread counts and the AI hosting state of the session included;
// nothing is fetched again and no switch is announced.
TEST_F(ProjectPopoverTest, ChoosingTheCurrentProjectAgainLeavesTheOpenConversationWhole) {
    showProjects();
    auto rows = fillActive(2);
    MainPageDesktop* w = open();
    ASSERT_EQ(w->selectedContact(), rows.at(0));
    hub->setOpenConversationKey(rows.at(0)->recipient);
    // The unread count sits on the row that is not open, so nothing but a reset of the session
    // could take it away.
    hub->unreadCounts()->replace({{rows.at(1)->recipient.value_or(QString()), 4}});
    const qint64 session = hub->aiHostSessionVersion();
    // Filling the list and opening the page have already fetched and pushed, so the counts are
    // taken right before the choice and compared after it.
    const qsizetype fetches = api->conversationCalls.calls.size();
    const qsizetype pushes = record.conversations.size();

    w->openProjectPicker(QRect(70, 40, 200, 30));
    ASSERT_TRUE(w->popover()->rows().at(0)->isSelectedRow());
    w->popover()->rows().at(0)->click();
    settle();
    EXPECT_FALSE(w->popoverOpen());
    EXPECT_EQ(w->selectedContact(), rows.at(0));
    EXPECT_EQ(record.conversations.size(), pushes) << "the chat pane keeps its conversation";
    EXPECT_EQ(hub->openConversationKey(), rows.at(0)->recipient);
    EXPECT_EQ(hub->unreadCounts()->value(rows.at(1)->recipient.value_or(QString())), 4);
    EXPECT_EQ(hub->aiHostSessionVersion(), session) << "the AI hosting state stays valid";
    EXPECT_EQ(api->conversationCalls.calls.size(), fetches);
    EXPECT_EQ(toastText(window.get()), QString());
    EXPECT_EQ(store->projectId(), kProjectA);
}

// The notice says what a switch does: the conversation that was open is closed.
TEST_F(ProjectPopoverTest, TheSwitchNoticeSaysTheOpenConversationWasClosed) {
    showProjects();
    auto rows = fillActive(2);
    MainPageDesktop* w = open();
    ASSERT_EQ(w->selectedContact(), rows.at(0));
    // The notice is compared with its English wording below, so the language has to be this one.
    ASSERT_EQ(AppTranslations::currentTag(), QStringLiteral("en_US"));
    w->openProjectPicker(QRect(70, 40, 200, 30));
    w->popover()->rows().at(1)->click();
    settle();
    EXPECT_FALSE(w->selectedContact());
    EXPECT_EQ(toastText(window.get()),
              QStringLiteral("Project switched; the previous conversation was closed"));
}

TEST_F(ProjectPopoverTest, AFailedSwitchShowsTheFailureNotTheSwitchedNotice) {
    showProjects();
    fillActive(2);
    int calls = 0;
    // Replaces the real switch with one that reports failure and touches nothing; the store must
    // therefore still hold project A at the end.
    MainPageDesktop::setProjectSwitcherForTesting([&calls](ProjectInfoModel) -> QCoro::Task<bool> {
        ++calls;
        co_return false;
    });
    MainPageDesktop* w = open();
    w->openProjectPicker(QRect(70, 40, 200, 30));
    // Chosen from the keyboard.
    w->popover()->rows().at(1)->setFocus(Qt::TabFocusReason);
    QTest::keyClick(w->popover()->rows().at(1), Qt::Key_Return);
    settle();
    // One key press starts one switch, not a second one through the row's own click handling.
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(w->popoverAnchor());
    EXPECT_EQ(toastText(window.get()), AppTranslations::tr(QStringLiteral("operation_failed")));
    EXPECT_EQ(store->projectId(), kProjectA);
}

TEST_F(ProjectPopoverTest, TheFocusGoesBackOnlyWhenNothingChangedMeanwhile) {
    showProjects();
    fillActive(2);
    MainPageDesktop* w = open();
    // From the list pane's project button: back to it after the popover has gone.
    record.projectButton->setFocus();
    // Opens the picker the way the list pane does, naming the widget that should get the focus
    // back.
    record.openPicker(QRect(70, 40, 200, 30), record.projectButton);
    EXPECT_FALSE(record.projectButton->hasFocus());
    w->closeProjectPicker();
    settle();
    EXPECT_TRUE(record.projectButton->hasFocus());

    // Opened from the list pane, the settings opened before the return: no return.
    record.openPicker(QRect(70, 40, 200, 30), record.projectButton);
    w->closeProjectPicker();
    // Called before settle(), while the return of the focus is still waiting. The settings stay
    // open from here on, and the last part of the test depends on that.
    w->openSettings();
    settle();
    EXPECT_FALSE(record.projectButton->hasFocus());

    // From the settings page: back only while the settings are still open.
    record.settingsProjectRow->setFocus();
    // This way in names no widget, yet the settings' project row that had the focus must get it
    // back.
    record.openPickerFromSettings(QRect(400, 100, 200, 30));
    EXPECT_TRUE(w->settingsOpen()) << "the popover lies over the settings";
    w->closeProjectPicker();
    settle();
    EXPECT_TRUE(record.settingsProjectRow->hasFocus());
}

} // namespace
} // namespace korva
