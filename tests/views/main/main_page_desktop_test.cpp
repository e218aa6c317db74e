// The main window's screen state against the real workspace controllers: the operations and
// their layers, the order in which Escape closes things, the search keys, the selection
// workers and the way back after a page above it has gone.
#include "main_window_fixture.h"

#include "support/task_runner.h"
#include "theme/korva_colors.h"
#include "views/main/desktop_project_popover.h"
#include "views/pages/interface_language.h"
#include "views/pages/page_parts.h"
#include "views/pages/settings_page.h"

#include <QGraphicsOpacityEffect>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace korva {
namespace {

using namespace test;
using namespace std::chrono_literals;

// What one can see of the layers, for comparing against a table row.
struct Layers {
    bool popover;   // the popover layer is present
    bool drawer;    // the drawer is present and open
    bool settings;  // the settings overlay is open
    bool chatShown; // the chat pane is laid out and painted
    bool chatInput; // the chat pane takes input
    MainSection section;
    // Memberwise comparison lets one EXPECT_EQ check a whole table row, instead of one expectation
    // per field.
    bool operator==(const Layers&) const = default;
};

// The popover and the drawer count only when the widget exists and its state says so; a drawer
// still mounted while it slides out is reported as closed. isVisibleTo() asks whether the pane is
// hidden relative to its window, so the answer does not depend on the window itself being on
// screen.
Layers layersOf(const MainPageDesktop& w) {
    return {w.popover() != nullptr && w.popoverAnchor().has_value(),
            w.editorDrawer() != nullptr && w.editorOpen(),
            w.settingsOpen(),
            w.chatPane()->isVisibleTo(w.window()),
            w.chatPane()->isEnabled(),
            w.section()};
}

// gtest finds this through the namespace of Layers and prints named fields on a mismatch; without
// it a failing row would show only raw bytes.
std::ostream& operator<<(std::ostream& out, const Layers& l) {
    return out << "{popover " << l.popover << ", drawer " << l.drawer << ", settings " << l.settings
               << ", chat shown " << l.chatShown << ", chat input " << l.chatInput << ", section "
               << int(l.section) << "}";
}

class MainPageDesktopTest : public MainWindowTest {};

// Start states and operations, with what must stand afterwards (animations off, so every
// motion is at its target at once).
TEST_F(MainPageDesktopTest, OperationsAndEscapeLeaveTheLayersAsTheTableSays) {
    using Setup = std::function<void(MainPageDesktop&)>;
    const Setup nothing = [](MainPageDesktop&) {};
    const Setup drawer = [](MainPageDesktop& w) { w.openEditor(); };
    const Setup settings = [](MainPageDesktop& w) { w.openSettings(); };
    const Setup popover = [](MainPageDesktop& w) { w.openProjectPicker(QRect(70, 40, 200, 30)); };
    // Unlike the drawer, the settings stay open beneath a popover, so this start state has two
    // layers standing at once.
    const Setup settingsThenPopover = [](MainPageDesktop& w) {
        w.openSettings();
        w.openProjectPicker(QRect(400, 100, 200, 30));
    };
    const Setup drawerThenPopover = [](MainPageDesktop& w) {
        w.openEditor();
        w.openProjectPicker(QRect(70, 40, 200, 30));
    };
    const auto escape = [](MainPageDesktop& w) { w.handleEscape(); };
    using C = MainSection;
    struct Row {
        const char* name;
        Setup start;
        std::function<void(MainPageDesktop&)> operation;
        Layers expected;
    };
    // The values of each expected state follow the field order of Layers: popover, drawer,
    // settings, chat shown, chat input, section. In "settings drop the drawer", {false, false,
    // true, false, false, chats} therefore means that only the settings are open and that the chat
    // pane beneath is neither laid out nor enabled, while the section is still chats.
    const QList<Row> rows{
        {"escape with nothing open", nothing, escape, {false, false, false, true, true, C::chats}},
        {"escape closes the popover only", popover, escape, {false, false, false, true, true, C::chats}},
        {"escape closes the drawer", drawer, escape, {false, false, false, true, true, C::chats}},
        {"escape closes the settings", settings, escape, {false, false, false, true, true, C::chats}},
        {"escape over the settings closes the popover, not the settings",
         settingsThenPopover,
         escape,
         {false, false, true, false, false, C::chats}},
        {"the popover removes an open drawer",
         drawerThenPopover,
         [](MainPageDesktop&) {},
         {true, false, false, true, true, C::chats}},
        {"settings drop the drawer",
         drawer,
         [](MainPageDesktop& w) { w.openSettings(); },
         {false, false, true, false, false, C::chats}},
        {"the drawer closes the settings",
         settings,
         [](MainPageDesktop& w) { w.openEditor(); },
         {false, true, false, true, true, C::chats}},
        {"the shown section with settings open closes them",
         settings,
         [](MainPageDesktop& w) { w.switchSection(MainSection::chats); },
         {false, false, false, true, true, C::chats}},
        {"another section hides the chat pane",
         drawer,
         [](MainPageDesktop& w) { w.switchSection(MainSection::contacts); },
         {false, false, false, false, false, C::contacts}},
        {"the gear twice closes the settings",
         nothing,
         [](MainPageDesktop& w) {
             // The button toggles: the first click opens the settings and the second closes them,
             // so the expected state equals the one with nothing open.
             w.rail()->settingsButton()->click();
             w.rail()->settingsButton()->click();
         },
         {false, false, false, true, true, C::chats}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        window.reset();
        record = PaneRecord{};
        installStandInParts(record);
        fillActive(3);
        MainPageDesktop* w = open();
        // The drawer setups depend on this: openEditor() opens nothing without a selected contact,
        // and those rows would then check the wrong state.
        ASSERT_TRUE(w->selectedContact());
        r.start(*w);
        r.operation(*w);
        settle();
        EXPECT_EQ(layersOf(*w), r.expected);
        // The rail mirrors the state.
        EXPECT_EQ(w->rail()->settingsButton()->isActive(), r.expected.settings);
        EXPECT_EQ(w->rail()->contactsButton()->isActive(), r.expected.section == MainSection::contacts);
    }
}

TEST_F(MainPageDesktopTest, EscapeClosesOneLayerPerPressInItsOrder) {
    fillActive(2);
    MainPageDesktop* w = open();
    w->openSettings();
    w->openProjectPicker(QRect(400, 100, 200, 30));
    ASSERT_TRUE(w->popoverAnchor());
    // The first press is sent to the popover and the later ones to the host window, so Escape is
    // tried from both places.
    QTest::keyClick(w->popover(), Qt::Key_Escape);
    settle();
    EXPECT_FALSE(w->popoverAnchor());
    EXPECT_TRUE(w->settingsOpen());
    QTest::keyClick(window.get(), Qt::Key_Escape);
    settle();
    EXPECT_FALSE(w->settingsOpen());
    EXPECT_FALSE(w->settingsMounted()) << "no animations: the settings page leaves at once";
    // An unchanged counter is the evidence that the third press touched no layer; the flags alone
    // could not show a layer that opened and closed again.
    const auto generation = w->overlayGeneration();
    QTest::keyClick(window.get(), Qt::Key_Escape);
    EXPECT_EQ(w->overlayGeneration(), generation) << "nothing left to close";
}

TEST_F(MainPageDesktopTest, EscapeDuringThePopoversClosingMotionClosesNothingElse) {
    // The fixture turns animations off. They are switched on here before the window is built, and
    // the manual clock then lets the test stop in the middle of a motion.
    MotionPolicy::setAnimationsDisabledForTesting(false);
    ManualClock clock;
    fillActive(2);
    MainPageDesktop* w = open();
    w->openSettings();
    clock.advance(200);
    w->openProjectPicker(QRect(400, 100, 200, 30));
    clock.advance(200);
    ASSERT_EQ(w->popoverMotion()->value(), 1.0);
    w->handleEscape();
    clock.advance(40); // the popover is still fading out
    // The anchor lasts as long as the popover is mounted, while popoverOpen() turns false as soon
    // as closing begins. The second Escape must arrive in the gap between the two, or it would
    // rightly close the settings.
    ASSERT_TRUE(w->popoverAnchor());
    EXPECT_FALSE(w->popoverOpen());
    w->handleEscape();
    EXPECT_TRUE(w->settingsOpen()) << "the closing popover still counts as the top layer";
    clock.advance(200);
    EXPECT_FALSE(w->popoverAnchor());
    EXPECT_EQ(w->popover(), nullptr);
}

TEST_F(MainPageDesktopTest, SearchKeysFocusTheSearchFieldOnlyWithTheirExactModifier) {
    fillActive(2);
    open();
    struct Key {
        Qt::KeyboardModifiers modifiers;
        bool focuses;
    };
    // Control and Meta each work alone. Adding Shift makes a different combination, and a plain F
    // has to remain ordinary text for the composer.
    for (const Key& key : {Key{Qt::ControlModifier, true}, Key{Qt::MetaModifier, true},
                           Key{Qt::ControlModifier | Qt::ShiftModifier, false}, Key{Qt::AltModifier, false},
                           Key{Qt::NoModifier, false}}) {
        SCOPED_TRACE(int(key.modifiers));
        QWidget* composer = page->chatPane()->findChild<QWidget*>(QStringLiteral("standInComposer"));
        // The focus is put back for each key. Otherwise the search field would still hold it from
        // the Control case, and the combinations that must not focus it would appear to do so.
        composer->setFocus();
        ASSERT_TRUE(composer->hasFocus());
        QTest::keyClick(composer, Qt::Key_F, key.modifiers);
        EXPECT_EQ(record.search->hasFocus(), key.focuses);
    }
}

// The field is a sibling of the page under the same host, so the window stays active and the page
// stays shown; what has moved away from the page is the focus.
TEST_F(MainPageDesktopTest, KeysOfThePageStayDormantWhileTheFocusIsOnAPageAboveIt) {
    fillActive(2);
    open();
    // A page above the window in the same top-level window, as "/chat" lies over "/main".
    auto* above = new QLineEdit(window.get());
    above->setGeometry(0, 0, 200, 30);
    above->show();
    above->setFocus();
    page->openSettings();
    // Opening the settings can move the focus, so the field takes it back before any key is sent.
    above->setFocus();
    QTest::keyClick(above, Qt::Key_F, Qt::ControlModifier);
    EXPECT_TRUE(above->hasFocus());
    QTest::keyClick(above, Qt::Key_Escape);
    EXPECT_TRUE(page->settingsOpen());
}

// A saved edit changes the row in place (its name, its phone): when the drawer closes, the
// list row and the chat header are told, so the new name shows without reopening anything.
TEST_F(MainPageDesktopTest, ClosingTheEditorShowsTheEditedRowAgain) {
    const QList<ContactsModelPtr> rows = fillActive(3);
    MainPageDesktop* w = open({1100, 700});
    const ContactsModelPtr row = w->selectedContact();
    ASSERT_TRUE(row);
    const int index = int(rows.indexOf(row));
    ASSERT_GE(index, 0);
    w->openEditor();
    ASSERT_EQ(w->editorContact(), row);
    // Counted after the drawer has opened, so that only a push made by closing it can raise the
    // number.
    const qsizetype pushes = record.conversations.size();
    QSignalSpy changedRows(&store->activeConversations(), &ObservableListBase::rowsChanged);
    // The row object is changed in place and the list still holds the same pointer, so the list
    // itself has nothing to notice; closing the editor has to announce the change.
    row->recipientFullname = QStringLiteral("Renamed Customer"); // what a save leaves
    w->closeEditor();
    ASSERT_EQ(changedRows.size(), 1) << "the list was not told the row changed";
    // The signal carries the first and the last changed position, so a single edited row is
    // reported with the same index twice.
    EXPECT_EQ(changedRows.at(0).at(0).toInt(), index);
    EXPECT_EQ(changedRows.at(0).at(1).toInt(), index);
    ASSERT_EQ(record.conversations.size(), pushes + 1) << "the chat header was not told";
    EXPECT_EQ(record.conversations.last(), row);
}

TEST_F(MainPageDesktopTest, LayersAreInertWhileCoveredAndTheDrawerSlidesFromBeyondTheEdge) {
    MotionPolicy::setAnimationsDisabledForTesting(false);
    ManualClock clock;
    fillActive(2);
    MainPageDesktop* w = open({1100, 700});
    const int contentWidth = w->contentArea()->width();
    w->openEditor();
    QWidget* drawer = w->editorDrawer();
    ASSERT_TRUE(drawer);
    // The name ends in the id of the contact being edited, here cust-0, the row that was selected
    // when the window opened.
    EXPECT_EQ(drawer->objectName(), QStringLiteral("editor-cust-0"));
    // The drawer fills a narrow content area completely and stops growing at kDrawerMaxWidth in a
    // wide one.
    EXPECT_EQ(drawer->width(), std::min(contentWidth, MainPageDesktop::kDrawerMaxWidth));
    EXPECT_GE(drawer->x(), contentWidth) << "starts one full width beyond the end edge";
    // After 120 the slide must be strictly between its ends; after 320 in all it must rest with
    // its far edge on the edge of the content area.
    clock.advance(120);
    EXPECT_GT(drawer->x(), contentWidth - drawer->width());
    EXPECT_LT(drawer->x(), contentWidth);
    clock.advance(200);
    EXPECT_EQ(drawer->x(), contentWidth - drawer->width());
    EXPECT_TRUE(drawer->isEnabled());

    // Closing: inert at once, gone when the slide ends.
    w->closeEditor();
    // The drawer stops taking input as soon as closing starts, but its contact is kept until the
    // slide ends because the drawer is still on screen showing it.
    EXPECT_FALSE(drawer->isEnabled());
    EXPECT_TRUE(w->editorContact());
    // The raw drawer pointer is not used after this step, since the widget is removed when the
    // slide ends.
    clock.advance(250);
    EXPECT_FALSE(w->editorContact());
    EXPECT_EQ(w->editorDrawer(), nullptr);

    // Settings fade in over the painted chat pane, which leaves painting once they stand.
    w->openSettings();
    // At 60 the page is partly transparent, so the chat pane must still be painted behind it
    // although it is already disabled. The bounds 0.2 and 0.8 show that the fade is under way
    // without fixing its exact curve.
    clock.advance(60);
    EXPECT_TRUE(w->chatPane()->isVisible());
    EXPECT_FALSE(w->chatPane()->isEnabled());
    auto* effect = qobject_cast<QGraphicsOpacityEffect*>(w->settingsPage()->graphicsEffect());
    ASSERT_TRUE(effect);
    EXPECT_GT(effect->opacity(), 0.2);
    EXPECT_LT(effect->opacity(), 0.8);
    // At 160 in all the fade is over and the chat pane can be hidden; hiding it earlier would
    // leave a gap behind the half-transparent page.
    clock.advance(100);
    EXPECT_FALSE(w->chatPane()->isVisible());
    // Closing: the chat pane is back at once; the settings stay mounted, inert, until faded.
    w->closeSettings();
    EXPECT_TRUE(w->chatPane()->isVisible());
    EXPECT_TRUE(w->settingsMounted());
    EXPECT_FALSE(w->settingsPage()->isEnabled());
    // A disabled widget is drawn with the Disabled colour group. That group must carry the active
    // text colour, or the page would turn grey at the start of its fade.
    EXPECT_EQ(w->settingsPage()->palette().color(QPalette::Disabled, QPalette::WindowText),
              w->settingsPage()->palette().color(QPalette::Active, QPalette::WindowText))
        << "inert, not greyed";
    clock.advance(150);
    EXPECT_FALSE(w->settingsMounted());
    EXPECT_EQ(w->settingsPage(), nullptr);
}

// Right to left, every column stands mirrored: the rail at the right edge, the list beside
// it, the content from the left edge; the divider lines follow them and the drawer slides in
// from beyond the left edge.
TEST_F(MainPageDesktopTest, RightToLeftTheColumnsTheLinesAndTheDrawerAreMirrored) {
    MotionPolicy::setAnimationsDisabledForTesting(false);
    ManualClock clock;
    fillActive(2);
    MainPageDesktop* w = open({1100, 700});
    // Set on the host, the direction is inherited by the page and its children.
    window->setLayoutDirection(Qt::RightToLeft);
    // The width changes from 1100 to 1000 so that a resize event really occurs; resizing to the
    // same size would do nothing.
    w->resize(1000, 700); // lays the parts out again
    const int width = w->width();
    const int rail = DesktopRail::kWidth;
    const int list = MainPageDesktop::kListWidth;
    // Counted from the right edge, the order is rail, one pixel of line, list, one pixel of line,
    // content. This gives the list its x of width - rail - 1 - list and leaves the content width -
    // rail - 1 - list - 1, starting at 0.
    EXPECT_EQ(w->rail()->geometry(), QRect(width - rail, 0, rail, 700));
    EXPECT_EQ(w->listPane()->geometry(), QRect(width - rail - 1 - list, 0, list, 700));
    EXPECT_EQ(w->contentArea()->geometry(), QRect(0, 0, width - rail - 1 - list - 1, 700));
    const QImage shot = w->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QColor border = KorvaColors::of().border;
    // Row 350 is halfway down the 700 high page. The two columns sampled are the single pixels
    // left free between the geometries checked above.
    EXPECT_EQ(QColor(shot.pixel(width - rail - 1, 350)), border);
    EXPECT_EQ(QColor(shot.pixel(width - rail - 1 - list - 1, 350)), border);

    w->openEditor();
    QWidget* drawer = w->editorDrawer();
    ASSERT_TRUE(drawer);
    const int drawerWidth = std::min(w->contentArea()->width(), MainPageDesktop::kDrawerMaxWidth);
    EXPECT_EQ(drawer->width(), drawerWidth);
    // At x = -drawerWidth the drawer's right edge touches 0, just outside the content area; its
    // resting place is x = 0.
    EXPECT_LE(drawer->x(), -drawerWidth) << "starts one full width beyond the left edge";
    clock.advance(120);
    EXPECT_GT(drawer->x(), -drawerWidth);
    EXPECT_LT(drawer->x(), 0);
    clock.advance(200);
    EXPECT_EQ(drawer->x(), 0);
}

TEST_F(MainPageDesktopTest, WhilePausedTheFlagsChangeAndTheMotionsCatchUpOnResume) {
    MotionPolicy::setAnimationsDisabledForTesting(false);
    ManualClock clock;
    fillActive(2);
    MainPageDesktop* w = open();
    // Pausing before the settings open separates the two parts of the state: the flag must change
    // at once, while the motion stays at 0 however far the clock runs.
    w->setAppActive(false);
    w->openSettings();
    clock.advance(300);
    EXPECT_TRUE(w->settingsOpen());
    EXPECT_EQ(w->settingsMotion()->value(), 0.0);
    w->setAppActive(true);
    clock.advance(200);
    EXPECT_EQ(w->settingsMotion()->value(), 1.0);

    // A minimised window counts as hidden.
    window->setWindowState(Qt::WindowMinimized);
    EXPECT_FALSE(w->appActive());
    // Closing while minimised is the reverse case: the motion holds at 1 until the window is
    // restored, then runs down to 0.
    w->closeSettings();
    clock.advance(300);
    EXPECT_EQ(w->settingsMotion()->value(), 1.0);
    window->setWindowState(Qt::WindowNoState);
    EXPECT_TRUE(w->appActive());
    clock.advance(300);
    EXPECT_EQ(w->settingsMotion()->value(), 0.0);
}

TEST_F(MainPageDesktopTest, AProjectChangeClearsTheSelectionAndTheNewListsFirstRowIsSelectedNextFrame) {
    auto rows = fillActive(3);
    MainPageDesktop* w = open();
    ASSERT_EQ(w->selectedContact(), rows.at(0)) << "a listed row is selected at start";
    // Moving off the first row makes sure that an explicitly chosen contact is cleared too, not
    // just the one picked at start.
    w->selectContact(rows.at(2));
    w->openEditor();
    ASSERT_TRUE(w->editorOpen());

    // This one change has to reach both the store, which takes the new project id, and the window,
    // which drops the selection and the drawer. Keeping either would show a contact of project A
    // under project B.
    profile->setSelectedProject(membership(kProjectB));
    EXPECT_EQ(store->projectId(), kProjectB);
    EXPECT_FALSE(w->selectedContact());
    EXPECT_FALSE(w->editorOpen());
    EXPECT_EQ(w->editorDrawer(), nullptr) << "the drawer leaves at once";
    ASSERT_FALSE(record.conversations.isEmpty());
    EXPECT_EQ(record.conversations.last(), nullptr) << "the chat pane is told";

    // Filling the list does not select at once; the choice is made when the event loop next runs,
    // which settle() brings about.
    const auto b = QList<ContactsModelPtr>{row(QStringLiteral("b-1"), 5, kProjectB)};
    store->activeConversations().replace(b);
    EXPECT_FALSE(w->selectedContact()) << "only after the next frame";
    settle();
    EXPECT_EQ(w->selectedContact(), b.at(0));
    // The new project id must come with the new conversation, so that the pane does not pair a row
    // of B with the old project.
    EXPECT_EQ(record.projects.last(), kProjectB);
}

TEST_F(MainPageDesktopTest, AnExplicitChoiceOrARescopeBeforeTheNextFrameBeatsTheAutomaticOne) {
    open();
    ASSERT_FALSE(page->selectedContact());
    // Filling the list puts an automatic choice of row 0 in the queue. Row 1 is chosen before that
    // runs, so the queued choice has to find a selection and leave it alone.
    auto rows = fillActive(3);
    page->selectContact(rows.at(1));
    settle();
    EXPECT_EQ(page->selectedContact(), rows.at(1));

    profile->setSelectedProject(membership(kProjectB));
    ASSERT_FALSE(page->selectedContact());
    // A new choice is queued for this row, and the project id then changes before the event loop
    // runs. The queued choice belongs to the former scope and must be dropped, which leaves
    // nothing selected.
    store->activeConversations().replace({row(QStringLiteral("late-a"), 1, kProjectA)});
    store->setProjectId(QStringLiteral("5f0c0ffee0000000000000c0")); // re-scoped before the frame
    settle();
    EXPECT_FALSE(page->selectedContact());
}

TEST_F(MainPageDesktopTest, ARequestMergedIntoTheSelectedRowIsHandedToThePaneAgain) {
    auto selected = row(QStringLiteral("cust-r"), 10, kProjectA);
    store->activeConversations().replace({selected});
    open();
    ASSERT_EQ(page->selectedContact(), selected);
    const int before = int(record.conversations.size());
    // A second object with the same id and project gives the same requestId(), by which it is
    // matched to the selected row.
    auto request = row(QStringLiteral("cust-r"), 10, kProjectA);
    ASSERT_EQ(request->requestId(), selected->requestId());
    request->requestStatus = 200;
    store->requests().replace({request});
    // The status is written into the row already in use, so the selected pointer does not change.
    // Nothing would look different to the pane unless the window handed it the row again.
    EXPECT_EQ(selected->requestStatus, 200);
    EXPECT_EQ(int(record.conversations.size()), before + 1);
    EXPECT_EQ(record.conversations.last(), selected);
}

TEST_F(MainPageDesktopTest, TheDrawerForAnotherContactIsANewDrawerAndNeedsASelection) {
    auto rows = fillActive(3);
    MainPageDesktop* w = open();
    w->selectContact(nullptr);
    w->openEditor();
    EXPECT_FALSE(w->editorOpen()) << "nothing selected, nothing to edit";
    w->switchSection(MainSection::contacts);
    // This callback names its contact, so the drawer opens here although nothing is selected.
    record.editFromContacts(rows.at(1));
    // A QPointer turns null when its widget is destroyed, which tells a replaced drawer from one
    // that was merely filled with another contact.
    QPointer<QWidget> first = w->editorDrawer();
    ASSERT_TRUE(first);
    record.editFromContacts(rows.at(2));
    // Carries out the pending deletions, without which the first drawer could still exist when it
    // is checked.
    flushDeletes();
    ASSERT_TRUE(w->editorDrawer());
    EXPECT_NE(w->editorDrawer(), first.data());
    EXPECT_TRUE(first.isNull()) << "the first contact's drawer is gone";
    EXPECT_EQ(w->editorDrawer()->objectName(), QStringLiteral("editor-cust-2"));
}

TEST_F(MainPageDesktopTest, OpenChatFromContactsClosesADrawerThatEditsAnotherContact) {
    auto rows = fillActive(3);
    MainPageDesktop* w = open();
    w->switchSection(MainSection::contacts);
    // The callback is empty until the contacts page has been built, and calling an empty
    // std::function would throw.
    ASSERT_TRUE(record.editFromContacts);
    record.editFromContacts(rows.at(1));
    ASSERT_TRUE(w->editorOpen());
    // The drawer is editing row 1 when the chat of row 2 is asked for; this mismatch is what must
    // close it.
    record.openChatFromContacts(rows.at(2));
    settle();
    EXPECT_EQ(w->section(), MainSection::chats);
    EXPECT_EQ(w->selectedContact(), rows.at(2));
    EXPECT_FALSE(w->editorOpen()) << "never edits one contact under another's chat";
    EXPECT_EQ(w->editorDrawer(), nullptr);
}

TEST_F(MainPageDesktopTest, TheChatPaneKeepsItsOwnControllerAndItsConversationIsOpenAgainAfterTheChatPage) {
    auto rows = fillActive(2);
    MainPageDesktop* w = open();
    // The list also shows that only one chat pane was built, not just which controller source it
    // was given.
    ASSERT_EQ(record.sources, (QList<ChatControllerSource>{ChatControllerSource::ownKeyed}));
    ASSERT_EQ(w->selectedContact(), rows.at(0));
    // The chat page over the window takes the route's controller and, when it goes, the
    // open-conversation key is none.
    router->push(AppRouter::kChat, {{QStringLiteral("projectId"), kProjectA},
                                    {QStringLiteral("contact"), QVariant::fromValue(rows.at(1))}});
    hub->setOpenConversationKey(std::nullopt);
    // The count rises while no conversation is open. On return the pane's own conversation is open
    // again and counts as read, so both its count and the badge on the shell must be back at 0.
    hub->unreadCounts()->increment(QStringLiteral("cust-0"));
    ASSERT_TRUE(router->pop());
    settle();
    EXPECT_EQ(hub->openConversationKey(), QStringLiteral("cust-0"));
    EXPECT_EQ(hub->unreadCounts()->value(QStringLiteral("cust-0")), 0);
    EXPECT_EQ(shell->lastBadge(), 0);

    // With another conversation open meanwhile, nothing is taken from it.
    hub->setOpenConversationKey(QStringLiteral("cust-1"));
    router->push(AppRouter::kChat, {{QStringLiteral("projectId"), kProjectA},
                                    {QStringLiteral("contact"), QVariant::fromValue(rows.at(1))}});
    ASSERT_TRUE(router->pop());
    settle();
    EXPECT_EQ(hub->openConversationKey(), QStringLiteral("cust-1"));
}

TEST_F(MainPageDesktopTest, APaneThatCanReactivateItselfIsAskedTo) {
    // Set before open(), because the chat pane factory reads the flag while it builds the slot.
    record.withReactivate = true;
    window.reset();
    MainWindowParts::resetForTesting();
    installStandInParts(record);
    auto rows = fillActive(2);
    open();
    router->push(AppRouter::kChat, {{QStringLiteral("projectId"), kProjectA},
                                    {QStringLiteral("contact"), QVariant::fromValue(rows.at(1))}});
    ASSERT_TRUE(router->pop());
    settle();
    EXPECT_EQ(record.reactivations, 1);
}

// The window with the real settings page in the overlay.
class MainPageWithSettingsTest : public MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        MainWindowParts::instance().settingsPage = [](const SettingsPageArgs& args, QWidget* parent) {
            auto& registry = DependencyRegistry::instance();
            return new DesktopSettingsPage(
                registry.isRegistered<ProfileController>() ? registry.find<ProfileController>() : nullptr,
                args.onClose, args.onOpenProjectPicker, parent);
        };
        // Records the tag in place of applying a language, so a test can see what was chosen. The
        // coroutine finishes without ever waiting.
        InterfaceLanguage::setApplier([this](QString tag) -> QCoro::Task<void> {
            applied.append(tag);
            co_return;
        });
    }
    void TearDown() override {
        // The applier captures this fixture, so it is cleared before the fixture goes away.
        InterfaceLanguage::setApplier({});
        MainWindowTest::TearDown();
    }
    // Null while no settings page is mounted, and also if the mounted one is of another type.
    // Needs open() to have been called.
    DesktopSettingsPage* settings() const { return qobject_cast<DesktopSettingsPage*>(page->settingsPage()); }
    QStringList applied;
};

// A sheet over the settings holds the focus and the keys: Escape closes only the sheet,
// Ctrl+F reaches nothing beneath; once it is gone the next Escape closes the settings.
TEST_F(MainPageWithSettingsTest, EscapeUnderAnOpenSheetClosesOnlyTheSheet) {
    fillActive(2);
    open();
    page->openSettings();
    ASSERT_TRUE(settings());
    QTest::mouseClick(settings()->languageRow(), Qt::LeftButton);
    QPointer<ActionSheet> sheet = settings()->openSheet();
    ASSERT_TRUE(sheet);
    QWidget* focused = QApplication::focusWidget();
    ASSERT_TRUE(focused);
    EXPECT_TRUE(sheet->isAncestorOf(focused)) << "the sheet takes the focus";
    QTest::keyClick(focused, Qt::Key_Tab);
    EXPECT_TRUE(sheet->isAncestorOf(QApplication::focusWidget())) << "Tab stays in the sheet";

    // Keys go to whichever widget holds the focus, as they would from a real keyboard, so the
    // sheet has to keep them from the window.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F, Qt::ControlModifier);
    EXPECT_FALSE(record.search->hasFocus()) << "the window's search key is dormant under the sheet";
    EXPECT_TRUE(sheet->isAncestorOf(QApplication::focusWidget()));

    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    // The deletion of the sheet may still be queued, and the QPointer turns null only once it has
    // been carried out.
    flushDeletes();
    EXPECT_TRUE(sheet.isNull()) << "Escape closes the sheet";
    EXPECT_TRUE(page->settingsOpen()) << "and nothing beneath it";
    EXPECT_EQ(QApplication::focusWidget(), settings()->languageRow()) << "the focus is back on its row";

    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_FALSE(page->settingsOpen());
}

// A language chosen in the sheet closes it; the focus goes back to the row, not on to the next
// control of the window as if Tab had been pressed (the rail's chats button, which then showed
// its keyboard ring), neither while the settings stay open nor after they close.
TEST_F(MainPageWithSettingsTest, AfterTheLanguageSheetNoFocusRingIsLeftOnTheRail) {
    fillActive(2);
    open();
    // The settings are opened with the mouse because focus gained from the keyboard could put a
    // ring on the rail by itself.
    QTest::mouseClick(page->rail()->settingsButton(), Qt::LeftButton);
    ASSERT_TRUE(page->settingsOpen());
    QTest::mouseClick(settings()->languageRow(), Qt::LeftButton);
    QPointer<ActionSheet> sheet = settings()->openSheet();
    ASSERT_TRUE(sheet);
    // The third action of the sheet is the one expected to apply en_US.
    QTest::mouseClick(sheet->actionButtons().at(2), Qt::LeftButton);
    // The sheet does not have to be gone when the click returns, so the test waits for its
    // destruction, for two seconds at most.
    ASSERT_TRUE(waitUntil([&] { return sheet.isNull(); }, 2s));
    EXPECT_EQ(applied, QStringList{QStringLiteral("en_US")});
    EXPECT_EQ(QApplication::focusWidget(), settings()->languageRow()) << "the focus is back on its row";
    // Run twice, with the settings open and after they have closed, since the focus moves again
    // when the page that holds it goes away.
    const auto noRing = [this] {
        for (RailButton* button :
             {page->rail()->chatsButton(), page->rail()->contactsButton(), page->rail()->profileButton(),
              page->rail()->supportButton(), page->rail()->settingsButton()}) {
            SCOPED_TRACE(button->objectName().toStdString());
            EXPECT_FALSE(button->focusHighlight());
        }
    };
    noRing();
    page->handleEscape();
    ASSERT_FALSE(page->settingsOpen());
    settle();
    noRing();
}

// Without a registered list store the window still opens and closes the editor drawer,
// switches sections and answers Escape.
TEST_F(MainPageDesktopTest, WorksWithoutARegisteredListStore) {
    // Both the fixture's reference and the registry entry go before open(), which then hands the
    // window a null list store.
    store.reset();
    DependencyRegistry::instance().remove<ContactsController>();
    MainPageDesktop* w = open();
    ASSERT_FALSE(w->selectedContact());
    const ContactsModelPtr contact = row(QStringLiteral("cust-x"), 5, kProjectA);
    w->switchSection(MainSection::contacts);
    ASSERT_TRUE(record.editFromContacts);
    record.editFromContacts(contact);
    ASSERT_TRUE(w->editorOpen());
    w->closeEditor();
    EXPECT_FALSE(w->editorOpen());
    // Opened a second time so that Escape is tried as well as closeEditor().
    record.editFromContacts(contact);
    w->handleEscape();
    EXPECT_FALSE(w->editorOpen());
    record.openChatFromContacts(contact);
    EXPECT_EQ(w->section(), MainSection::chats);
    // The contact was never in a list, so the selection has to come straight from the callback's
    // argument.
    EXPECT_EQ(w->selectedContact(), contact);
    EXPECT_EQ(record.projects.last(), std::nullopt) << "no project id without a store";
}

} // namespace
} // namespace korva
