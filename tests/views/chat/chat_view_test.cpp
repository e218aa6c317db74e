// The chat view bound to a conversation through its port: the states and the list follow
// the port, intents reach it, a failed bubble's "Retry" never sends past the reply window,
// and the composer's replacement keeps the composer's state.
#include "chat_test_support.h"

#include "views/chat/chat_view.h"
#include "views/chat/chat_view_port.h"
#include "views/chat/message_bubble_delegate.h"
#include "views/chat/message_list_view.h"
#include "views/chat/quote_message_preview.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTest>

using namespace korva;
using test::makeMessage;

namespace {

// Stands in for the conversation. The tests write its public fields directly, and setting a field
// notifies nobody, so a test emits stateChanged() itself once the fields are right. Intents coming
// from the view are appended to calls as "name:id" strings, which lets a test check how often
// something was asked and in what order. The two quote intents also change state and signal it,
// because the view's quote preview follows the port and not its own click.
class FakePort : public ChatViewPort {
public:
    // The model is built from list, which works because list is declared before model and members
    // are constructed in declaration order. A message without text yields an empty string for the
    // display role.
    FakePort()
        : model(list, {{Qt::DisplayRole, "text",
                        [](const MessageModel& m) { return QVariant(m.text.value_or(QString())); }}}) {}

    QAbstractItemModel* messageModel() override { return &model; }
    MessageModelPtr messageAt(int row) const override { return list.at(row); }
    MessageModelPtr findMessage(const QString& id) const override {
        ++finds;
        // A linear scan in list order where the first match wins. An id that matches nothing gives
        // null.
        for (const auto& m : list.items())
            if (m->matchesId(id))
                return m;
        return nullptr;
    }
    bool isLoading() const override { return loading; }
    std::optional<QString> loadError() const override { return error; }
    bool isEmptyConversation() const override { return empty; }
    bool isLoadingMore() const override { return loadingMore; }
    MessageModelPtr quoteMessage() const override { return quote; }
    BubbleViewer viewer() const override { return test::viewer(); }
    bool shouldShowTranslateMenu(const MessageModel&) const override { return true; }
    // The tests flip sendAllowed without emitting a signal, so the view has to ask at the moment
    // of the click; an answer remembered from bind() would be out of date.
    bool maySend() const override { return sendAllowed; }
    void retryLoad() override { calls << QStringLiteral("retry"); }
    void loadOlder() override { calls << QStringLiteral("older"); }
    // The id is dereferenced without a check, so a message that reaches the intents here must
    // carry one.
    void resend(const MessageModelPtr& m) override { calls << QStringLiteral("resend:") + *m->messageId; }
    void setQuote(const MessageModelPtr& m) override {
        calls << QStringLiteral("quote:") + *m->messageId;
        // The quote is stored before the signal goes out, so a slot that reads quoteMessage()
        // during quoteChanged() already gets the new one. clearQuote() keeps the same order.
        quote = m;
        Q_EMIT quoteChanged();
    }
    void clearQuote() override {
        calls << QStringLiteral("clearQuote");
        quote = nullptr;
        Q_EMIT quoteChanged();
    }
    void focusComposer() override { calls << QStringLiteral("focus"); }
    void translate(const MessageModelPtr& m) override {
        calls << QStringLiteral("translate:") + *m->messageId;
    }
    void translateTo(const MessageModelPtr& m, const QString& code) override {
        calls << QStringLiteral("translateTo:") + *m->messageId + QLatin1Char(':') + code;
    }
    void scrollToMessage(const QString& id) override { calls << QStringLiteral("scroll:") + id; }

    ObservableList<MessageModel> list;
    ObservableListModel<MessageModel> model;
    bool loading = false;
    std::optional<QString> error;
    bool empty = false;
    bool loadingMore = false;
    bool sendAllowed = true;
    MessageModelPtr quote;
    QStringList calls;
    // Counts the lookups so a test can tell layout work from paint work. It is mutable because
    // findMessage() is const.
    mutable int finds = 0;
};

class ChatViewTest : public test::WidgetTest {
protected:
    // Puts the view together in the order the tests rely on: the composer is set, the port is
    // bound, and then the window is shown and the events are drained, so a test body starts with a
    // visible view that is laid out.
    void SetUp() override {
        WidgetTest::SetUp();
        window.resize(900, 700);
        view = new ChatView(&window);
        view->setGeometry(window.rect());
        composer = new QPlainTextEdit;
        view->setComposer(composer);
        view->bind(&port);
        window.show();
        settle();
    }
    static void settle() {
        // Handling posted events can post further ones, such as a layout request that leads to
        // another, so one pass may not be enough. A fixed count keeps the wait bounded.
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
    }
    // Turns a part of a message's bubble into a point to click. The part is passed as a pointer to
    // a BubbleLayout member, so one helper serves the bubble, the retry button and the quote box.
    // Layout rectangles are relative to their row, hence the row's top left is added: a button
    // centred at (50, 20) in a row at (0, 300) gives (50, 320). The result is in viewport
    // coordinates, so clicks must go to the viewport.
    QPoint centreOf(const QString& id, QRectF BubbleLayout::*rect) {
        MessageListView* list = view->body()->listView();
        // Pending layout is finished before the row's layout and position are read, since both
        // depend on the row heights.
        list->settleLayout();
        const int row = view->body()->rows()->rowOfId(id);
        const BubbleLayout* L = list->bubbleDelegate()->layoutForRow(row);
        EXPECT_NE(L, nullptr);
        return (L->*rect).center().toPoint() + list->visualRect(view->body()->rows()->index(row)).topLeft();
    }

    test::Page window;
    FakePort port;
    ChatView* view = nullptr;
    QPlainTextEdit* composer = nullptr;
    // Time for the view's animations moves when a test calls advance(). As a member it exists
    // before SetUp() creates the view.
    test::ManualClock clock;
};

} // namespace

TEST_F(ChatViewTest, FollowsThePortsStateAndMessages) {
    port.loading = true;
    Q_EMIT port.stateChanged();
    EXPECT_EQ(view->body()->area(), ChatBody::Area::spinner);
    port.loading = false;
    port.error = QStringLiteral("Network error, please try again later");
    Q_EMIT port.stateChanged();
    EXPECT_EQ(view->body()->area(), ChatBody::Area::error);
    // The error is still set at this point. One message is enough for the list to win over it, so
    // the error area is for a conversation with nothing to show.
    port.list.prepend(makeMessage({QStringLiteral("a"), QStringLiteral("Hello")}));
    EXPECT_EQ(view->body()->area(), ChatBody::Area::list);
    port.loadingMore = true;
    Q_EMIT port.stateChanged();
    // One message plus the extra row that stands for the older page being loaded. The row goes
    // again with the flag, leaving 1.
    EXPECT_EQ(view->body()->rows()->rowCount(), 2);
    port.loadingMore = false;
    Q_EMIT port.stateChanged();
    EXPECT_EQ(view->body()->rows()->rowCount(), 1);
}

TEST_F(ChatViewTest, RetryNeverSendsPastTheReplyWindow) {
    port.list.prepend(makeMessage({QStringLiteral("f"), QStringLiteral("Did not go"), true, 0, -100}));
    settle();
    const QPoint retry = centreOf(QStringLiteral("f"), &BubbleLayout::retryButton);
    QWidget* vp = view->body()->listView()->viewport();
    QTest::mouseClick(vp, Qt::LeftButton, {}, retry);
    // The baseline for the rest of the test: with the composer shown and sending allowed, one
    // click is one resend. The later counts are cumulative, so an unchanged 1 means that the click
    // was refused.
    EXPECT_EQ(port.calls.count(QStringLiteral("resend:f")), 1);

    QLabel panel(QStringLiteral("The reply window has closed"));
    view->setComposerOverride(&panel);
    // The point is worked out again for each click, because swapping the composer can change the
    // list's height and move the row.
    QTest::mouseClick(vp, Qt::LeftButton, {}, centreOf(QStringLiteral("f"), &BubbleLayout::retryButton));
    EXPECT_EQ(port.calls.count(QStringLiteral("resend:f")), 1); // the composer is replaced: no send
    // The composer comes back before the second condition is tried, so that sendAllowed is the
    // sole reason for the next refusal.
    view->setComposerOverride(nullptr);

    port.sendAllowed = false;
    QTest::mouseClick(vp, Qt::LeftButton, {}, centreOf(QStringLiteral("f"), &BubbleLayout::retryButton));
    EXPECT_EQ(port.calls.count(QStringLiteral("resend:f")), 1); // the conversation says no
    port.sendAllowed = true;
    QTest::mouseClick(vp, Qt::LeftButton, {}, centreOf(QStringLiteral("f"), &BubbleLayout::retryButton));
    // The count is 2 and not 4: the two refused clicks were dropped, not kept for later.
    EXPECT_EQ(port.calls.count(QStringLiteral("resend:f")), 2);
}

TEST_F(ChatViewTest, TheOverrideKeepsTheComposerAndItsText) {
    // The composer gets the focus first, otherwise the later check that it has lost the focus
    // would prove nothing.
    composer->setFocus();
    QTest::keyClicks(composer, QStringLiteral("half a reply"));
    // The quote is set on the port and not through the menu; quoteChanged() alone has to bring up
    // the preview.
    port.setQuote(makeMessage({QStringLiteral("q"), QStringLiteral("quoted")}));
    ASSERT_TRUE(view->quotePreview()->isVisible());
    QLabel panel(QStringLiteral("The reply window has closed"));
    view->setComposerOverride(&panel);
    settle();
    EXPECT_FALSE(view->isComposerShown());
    EXPECT_FALSE(composer->isVisible());
    EXPECT_FALSE(composer->hasFocus());
    EXPECT_TRUE(panel.isVisible());
    // Holds if the area is hidden or if it has no height. Either way of giving up the space is
    // accepted.
    EXPECT_EQ(view->composerArea()->height() > 0 && view->composerArea()->isVisible(), false);
    view->setComposerOverride(nullptr);
    settle();
    EXPECT_TRUE(composer->isVisible());
    EXPECT_FALSE(panel.isVisible());
    EXPECT_EQ(composer->toPlainText(), QStringLiteral("half a reply"));
    EXPECT_TRUE(view->quotePreview()->isVisible()); // the quote survived too
}

TEST_F(ChatViewTest, MenuQuoteAndQuoteBoxReachThePort) {
    auto quoted = makeMessage({QStringLiteral("q1"), QStringLiteral("The question")});
    auto reply = makeMessage({QStringLiteral("r1"), QStringLiteral("The answer"), true, 0, 250});
    // The link from a reply to its quoted message runs through metadata, context and messageId, so
    // both holders are created before the id can be set.
    reply->metadata = std::make_shared<msg::Metadata>();
    reply->metadata->context = std::make_shared<msg::Context>();
    reply->metadata->context->messageId = QStringLiteral("q1");
    port.list.prepend(quoted);
    port.list.prepend(reply);
    settle();
    QWidget* vp = view->body()->listView()->viewport();
    // The quote box found its message through the port's id index, once per layout, not per paint.
    EXPECT_GT(port.finds, 0);
    const int finds = port.finds;
    // repaint() paints synchronously, so five paints are over before the count is compared,
    // without running the event loop.
    for (int i = 0; i < 5; ++i)
        view->body()->listView()->viewport()->repaint();
    EXPECT_EQ(port.finds, finds);
    QTest::mouseClick(vp, Qt::RightButton, {}, centreOf(QStringLiteral("q1"), &BubbleLayout::bubble));
    MessageContextMenu* menu = view->body()->openMenu();
    ASSERT_NE(menu, nullptr);
    // Entries are addressed by position below: 1 quotes and 2 translates. The port's yes to
    // shouldShowTranslateMenu() is part of this set-up.
    ASSERT_EQ(menu->entries().size(), 3);
    // The manual clock does not run by itself, so the opening animation is taken to its end before
    // an entry is clicked.
    clock.advance(MessageContextMenu::kAnimationMs);
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->entryRect(1).center().toPoint());
    const int at = int(port.calls.indexOf(QStringLiteral("quote:q1")));
    ASSERT_GE(at, 0);
    // value() gives an empty string past the end of the list, so a missing focus call fails the
    // comparison instead of reading out of range.
    EXPECT_EQ(port.calls.value(at + 1), QStringLiteral("focus")); // the quote, then the composer's focus
    EXPECT_TRUE(view->quotePreview()->isVisible());
    // Lets the closing animation run out, with 20 ms to spare, before the next menu is opened.
    clock.advance(MessageContextMenu::kAnimationMs + 20);

    QTest::mouseClick(view->quotePreview(), Qt::LeftButton, {},
                      view->quotePreview()->closeRect().center().toPoint());
    EXPECT_TRUE(port.calls.contains(QStringLiteral("clearQuote")));
    EXPECT_FALSE(view->quotePreview()->isVisible());

    QTest::mouseClick(vp, Qt::RightButton, {}, centreOf(QStringLiteral("q1"), &BubbleLayout::bubble));
    menu = view->body()->openMenu();
    clock.advance(MessageContextMenu::kAnimationMs);
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->entryRect(2).center().toPoint());
    EXPECT_TRUE(port.calls.contains(QStringLiteral("translate:q1")));
    clock.advance(MessageContextMenu::kAnimationMs + 20);

    QTest::mouseClick(vp, Qt::LeftButton, {}, centreOf(QStringLiteral("r1"), &BubbleLayout::quoteBox));
    // The click lands in the reply r1, but the request names q1, the message it quotes.
    EXPECT_TRUE(port.calls.contains(QStringLiteral("scroll:q1")));
}

TEST_F(ChatViewTest, PagingAndScrollRequests) {
    // Index 0 is the newest and each further message is one minute older: m0 is at 12:00, m30 at
    // 11:30. Sixty rows are more than the viewport can show, which gives the scroll bar a range to
    // work with.
    for (int i = 0; i < 60; ++i)
        port.list.append(makeMessage({QStringLiteral("m") + QString::number(i), QStringLiteral("row"), false,
                                      test::localMs(2025, 3, 5, 12) - i * 60'000}));
    settle();
    MessageListView* list = view->body()->listView();
    list->settleLayout();
    // Opening the conversation must not page by itself. The request comes once the scroll bar is
    // moved to its top.
    EXPECT_FALSE(port.calls.contains(QStringLiteral("older")));
    list->verticalScrollBar()->setValue(0);
    EXPECT_EQ(port.calls.count(QStringLiteral("older")), 1);
    // The port's row 30: brought to the middle over 300 ms with an ease-in-out.
    list->verticalScrollBar()->setValue(list->verticalScrollBar()->maximum());
    const int start = list->verticalScrollBar()->value();
    Q_EMIT port.scrollToRowRequested(30, 0.5, 300);
    // Half of the 300 ms. The position has to have moved already, which tells an animation from a
    // jump at the end.
    clock.advance(150);
    const int midway = list->verticalScrollBar()->value();
    EXPECT_LT(midway, start);
    // 150 + 200 = 350 ms, past the end of the animation.
    clock.advance(200);
    list->settleLayout();
    EXPECT_LT(list->verticalScrollBar()->value(), midway);
    // The request counts rows in the port's order, which need not be the view's order, so the row
    // is found by its id.
    const int row = view->body()->rows()->rowOfId(QStringLiteral("m30"));
    const QRect r = list->visualRect(view->body()->rows()->index(row));
    // The tolerance is half the row's height plus 2 px, so the middle of the viewport has to fall
    // inside the row or just at its edge: a row 40 px high may be off by 22 px.
    EXPECT_NEAR(r.center().y(), list->viewport()->height() / 2, r.height() / 2 + 2);
    Q_EMIT port.jumpToNewestRequested();
    // Checked without advancing the clock, so this jump has to be immediate.
    EXPECT_EQ(list->verticalScrollBar()->value(), list->verticalScrollBar()->maximum());
}
