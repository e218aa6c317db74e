// The "/chat" page: which banner arguments it accepts, the way back to "/main" otherwise,
// and that it never works with the main window's chat controller.
#include "main_window_fixture.h"

#include "app/page_host.h"
#include "views/main/chat_page.h"

#include <QPointer>

#include <gtest/gtest.h>

namespace korva {
namespace {

using namespace test;

// Drives the page a banner opens, first through its static argument check and then inside a real
// router and page host. The check takes the route's arguments and the store and gives back a
// conversation and project, or nothing. In the window tests a push makes the page current at once,
// while leaving it shows after settle(), so what concerns the page itself is read before that
// call. The id of the main window's entry is noted before the push, because coming back must reach
// that same entry and not a new one.
class ChatPageTest : public MainWindowTest {};

TEST_F(ChatPageTest, TakesOnlyARowOfTheActiveListInTheStoresOwnProject) {
    auto rows = fillActive(2);
    ASSERT_EQ(store->projectId(), kProjectA);
    const auto listed = QVariant::fromValue(rows.at(1));
    // Built apart from the list, so its refusal below shows that a matching name and project are
    // not enough: the row must be one the store lists.
    const auto stranger =
        QVariant::fromValue(row(QStringLiteral("cust-1"), 1, kProjectA)); // same name, not the row
    struct Row {
        const char* name;
        QVariantMap arguments;
        bool accepted;
    };
    // The first row is the accepted case. The refused ones after it change or drop one argument of
    // it, so a wrong result points at one rule; the last has no arguments at all.
    const QList<Row> table{
        {"a listed row of the store's project", {{"projectId", kProjectA}, {"contact", listed}}, true},
        {"another project", {{"projectId", kProjectB}, {"contact", listed}}, false},
        {"a path in place of the id",
         {{"projectId", QStringLiteral("../../admin")}, {"contact", listed}},
         false},
        {"the id with a trailing newline",
         {{"projectId", kProjectA + QStringLiteral("\n")}, {"contact", listed}},
         false},
        {"a project id that is not text", {{"projectId", 42}, {"contact", listed}}, false},
        {"no project", {{"contact", listed}}, false},
        {"no contact", {{"projectId", kProjectA}}, false},
        {"a contact of the wrong type",
         {{"projectId", kProjectA}, {"contact", QStringLiteral("cust-1")}},
         false},
        {"a row that is not in the list", {{"projectId", kProjectA}, {"contact", stranger}}, false},
        {"nothing", {}, false},
    };
    for (const auto& r : table) {
        SCOPED_TRACE(r.name);
        const auto target = ChatPage::resolve(r.arguments, store.get());
        EXPECT_EQ(target.has_value(), r.accepted);
        // A refused row has no target to look into; a wrong acceptance is already reported above.
        if (target) {
            EXPECT_EQ(target->conversation, rows.at(1));
            EXPECT_EQ(target->projectId, kProjectA);
        }
    }
    // Without a store there is no project or list to compare with, so arguments that passed above
    // are refused.
    EXPECT_FALSE(ChatPage::resolve({{"projectId", kProjectA}, {"contact", listed}}, nullptr));
    // Comes last, because the table needs the store to hold kProjectA.
    store->setProjectId(std::nullopt);
    EXPECT_FALSE(ChatPage::resolve({{"projectId", kProjectA}, {"contact", listed}}, store.get()))
        << "no project of the store's own: nothing is taken from the banner";
}

TEST_F(ChatPageTest, ABannerForAnotherProjectLeavesTheMainWindowAsItWas) {
    auto rows = fillActive(2);
    PageHost host(*router);
    host.resize(900, 600);
    host.show();
    auto* main = qobject_cast<MainPageDesktop*>(host.currentPage());
    ASSERT_TRUE(main);
    const auto mainEntry = router->current().id;
    // Selects the second row while the banner names the first, so a banner that reached the main
    // window would show as a changed selection.
    main->selectContact(rows.at(1));
    // Drops what building the main window recorded; the list then holds just the panes the push
    // builds.
    record.sources.clear();

    router->push(AppRouter::kChat, {{QStringLiteral("projectId"), kProjectB},
                                    {QStringLiteral("contact"), QVariant::fromValue(rows.at(0))}});
    auto* chat = qobject_cast<ChatPage*>(host.currentPage());
    ASSERT_TRUE(chat);
    EXPECT_FALSE(chat->accepted());
    // Even a refused page asks for its own controller source. Read before settle(), since the page
    // leaves by itself there.
    EXPECT_EQ(record.sources, (QList<ChatControllerSource>{ChatControllerSource::routeType}));
    settle();
    EXPECT_EQ(router->current().id, mainEntry) << "back to the same main window, not a new one";
    EXPECT_EQ(host.pageFor(mainEntry), main);
    EXPECT_EQ(main->selectedContact(), rows.at(1));
}

TEST_F(ChatPageTest, AnAcceptedBannerShowsItsConversationAndEscapeLeaves) {
    auto rows = fillActive(2);
    PageHost host(*router);
    host.resize(900, 600);
    host.show();
    host.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&host));
    const auto mainEntry = router->current().id;
    // Puts the focus in the window beneath first, so that the page has to take it away.
    record.search->setFocus();
    ASSERT_TRUE(record.search->hasFocus());
    record.conversations.clear();
    router->push(AppRouter::kChat, {{QStringLiteral("projectId"), kProjectA},
                                    {QStringLiteral("contact"), QVariant::fromValue(rows.at(1))}});
    auto* chat = qobject_cast<ChatPage*>(host.currentPage());
    ASSERT_TRUE(chat);
    EXPECT_TRUE(chat->accepted());
    settle();
    // The focus left the window beneath: its keys stay dormant under the page.
    QWidget* focused = QApplication::focusWidget();
    EXPECT_TRUE(focused == chat || chat->isAncestorOf(focused));
    // The host still keeps the covered main page under its entry id while another page is current.
    auto* main = qobject_cast<MainPageDesktop*>(host.pageFor(mainEntry));
    ASSERT_TRUE(main);
    // The key goes to whatever holds the focus, as a real key press would. The search field
    // beneath must not take the focus on it.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F, Qt::ControlModifier);
    EXPECT_FALSE(record.search->hasFocus());
    EXPECT_EQ(router->current().name, AppRouter::kChat);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    settle();
    EXPECT_EQ(router->current().id, mainEntry);

    // The back button leaves too.
    router->push(AppRouter::kChat, {{QStringLiteral("projectId"), kProjectA},
                                    {QStringLiteral("contact"), QVariant::fromValue(rows.at(0))}});
    auto* again = qobject_cast<ChatPage*>(host.currentPage());
    ASSERT_TRUE(again);
    auto* back = again->findChild<QAbstractButton*>(QStringLiteral("chatPageBack"));
    ASSERT_TRUE(back);
    back->click();
    settle();
    EXPECT_EQ(router->current().id, mainEntry);
}

// "Contact details" on a page a banner opened: the contact editor of the page's conversation
// stands over the page's pane; its own close, or Escape, takes it away and the page stays.
TEST_F(ChatPageTest, ContactDetailsOpensTheEditorOfThePagesConversation) {
    auto rows = fillActive(2);
    auto& parts = MainWindowParts::instance();
    std::function<void()> editContact;
    // Copied before the factory is replaced: calling parts.chatPane from inside the new one would
    // make it call itself without end.
    const auto standIn = parts.chatPane;
    parts.chatPane = [&editContact, standIn](const ChatPaneArgs& args, QWidget* parent) {
        // Keeps the action of the page's pane alone; a pane with another controller source must
        // not overwrite it.
        if (args.controller == ChatControllerSource::routeType)
            editContact = args.onEditContact;
        return standIn(args, parent);
    };
    QList<EditorDrawerArgs> drawers;
    parts.editorDrawer = [&drawers](const EditorDrawerArgs& args, QWidget* parent) {
        drawers.append(args);
        return plainPart("plainEditorDrawer", parent);
    };
    // Built after both factories are in place, since panes are made through them. Being declared
    // after editContact and drawers, the host is also destroyed before the variables the factories
    // write to.
    PageHost host(*router);
    host.resize(900, 600);
    host.show();
    host.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&host));
    const auto mainEntry = router->current().id;
    router->push(AppRouter::kChat, {{QStringLiteral("projectId"), kProjectA},
                                    {QStringLiteral("contact"), QVariant::fromValue(rows.at(1))}});
    auto* chat = qobject_cast<ChatPage*>(host.currentPage());
    ASSERT_TRUE(chat && chat->accepted());
    settle();
    ASSERT_TRUE(editContact) << "the page's pane has its contact-details action";

    editContact();
    ASSERT_EQ(drawers.size(), 1);
    EXPECT_EQ(drawers.at(0).conversation, rows.at(1));
    EXPECT_EQ(drawers.at(0).projectId, kProjectA);
    // A QPointer turns null when the widget is deleted, which is how the check after the close can
    // tell that the drawer is gone.
    QPointer<QWidget> drawer = chat->editorDrawer();
    ASSERT_TRUE(drawer);
    EXPECT_TRUE(chat->editorOpen());
    EXPECT_TRUE(drawer->isVisible());
    const QRect pane = chat->pane()->geometry();
    // QRect::right() is left + width - 1, hence the + 1. A pane at x 0 and 900 wide has right()
    // 899, so the drawer starts at 900 - kDrawerMaxWidth and ends flush with the pane.
    EXPECT_EQ(drawer->geometry(), QRect(pane.right() + 1 - ChatPage::kDrawerMaxWidth, pane.top(),
                                        ChatPage::kDrawerMaxWidth, pane.height()))
        << "at the pane's end edge";
    auto* main = qobject_cast<MainPageDesktop*>(host.pageFor(mainEntry));
    ASSERT_TRUE(main);
    EXPECT_FALSE(main->editorOpen()) << "the window beneath keeps its own state";

    // Calls the close callback the page handed to the drawer, as the plain part used here has no
    // close button of its own.
    drawers.at(0).onClose();
    // Runs pending deletions, so the pointer is read after the drawer had its chance to go.
    flushDeletes();
    EXPECT_FALSE(chat->editorOpen());
    EXPECT_FALSE(drawer) << "a closed drawer goes";
    EXPECT_EQ(router->current().name, AppRouter::kChat);

    // Escape closes an open drawer first, and only then leaves the page.
    editContact();
    ASSERT_TRUE(chat->editorOpen());
    // Opening again builds a new drawer through the factory instead of showing the closed one.
    EXPECT_EQ(drawers.size(), 2);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    settle();
    EXPECT_FALSE(chat->editorOpen());
    EXPECT_EQ(router->current().name, AppRouter::kChat);
    // The same key now leaves the page. The focus has to be back inside the page after the drawer
    // went, or this key would not reach it.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    settle();
    EXPECT_EQ(router->current().id, mainEntry);
}

} // namespace
} // namespace korva
