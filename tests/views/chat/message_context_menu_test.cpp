// The message menu: its entries by message, where it opens, and that any tap closes it
// while only an entry runs an action.
#include "chat_test_support.h"

#include "views/chat/message_context_menu.h"

#include <QLineEdit>
#include <QPointer>
#include <QTest>

using namespace korva;
using test::makeMessage;

namespace {
// Fixture for the tests that show a real menu: they step its animation through the clock member
// instead of waiting in real time, so a test can stop halfway through opening or closing. The
// entry and placement tables need neither widget nor clock and stay plain tests.
class MessageMenuTest : public test::WidgetTest {
protected:
    test::ManualClock clock;
};
} // namespace

TEST(MessageMenuEntries, ByRawTypeTextAndTranslateOffer) {
    using A = MessageMenuAction;
    // One row per combination. An empty optional clears the message's type, which is a different
    // input from a type of "text". The entries are compared as a list, so their order counts too.
    struct Case {
        std::optional<const char*> type;
        const char* text;
        bool translate;
        QList<A> entries;
    };
    const Case cases[] = {
        {"text", "hello", true, {A::copy, A::quote, A::translate}},
        {"text", "hello", false, {A::copy, A::quote}},
        {std::nullopt, "hello", false, {A::copy, A::quote}}, // no type counts as text
        {"text", "", true, {A::quote, A::translate}},
        {"image", "https://cdn.example.com/p.jpg", false, {A::quote}},
        {"audio", "x", false, {A::quote}},
        {"video", "x", true, {A::quote, A::translate}},
    };
    for (const Case& c : cases) {
        auto m = makeMessage({QStringLiteral("a"), QString::fromUtf8(c.text)});
        if (c.type)
            m->type = QString::fromLatin1(*c.type);
        else
            m->type.reset();
        // Copy needs both a text type and a non-empty text. Quote is in every row, and translate
        // follows the flag alone, even for a video, and comes last.
        EXPECT_EQ(messageMenuEntries(*m, c.translate), c.entries)
            << (c.type ? *c.type : "none") << " " << c.text;
    }
    // The raw type decides: a "text" whose metadata makes it a picture still offers copy.
    auto media = makeMessage({QStringLiteral("a"), QStringLiteral("caption")});
    media->metadata = std::make_shared<msg::Metadata>();
    media->metadata->type = QStringLiteral("image");
    // Guards the premise: unless the metadata really turns the resolved type into a picture, the
    // check below would prove nothing about which type decides.
    ASSERT_EQ(media->resolvedType(), QStringLiteral("image"));
    EXPECT_EQ(messageMenuEntries(*media, false).first(), A::copy);
}

TEST(MessageMenuPlacementTest, Table) {
    const QSizeF window(1280, 800);
    // Three entries of 68 with two dividers of 0.5 between them make 205, so a card centred on x
    // 640 starts at 537.5.
    const double w3 = 3 * 68 + 2 * 0.5;
    struct Case {
        const char* name;
        QSizeF window;
        QPointF press;
        int n;
        QRectF card;
        bool above;
    };
    // The card is 70 high and sits 20 from the press, so above means a top of y - 90 and below y +
    // 20. Clamping then keeps 12 at the sides and 8 at top and bottom: in the 100-high window a
    // press at 40 wants top 120 - 60 = 60 but gets 100 - 70 - 8 = 22, and one at 60 wants -30 but
    // gets 8.
    const Case cases[] = {
        {"lower half opens above", window, {640, 600}, 3, {640 - w3 / 2, 600 - 90, w3, 70}, true},
        {"upper half opens below", window, {640, 100}, 3, {640 - w3 / 2, 120, w3, 70}, false},
        {"middle line opens below", window, {640, 400}, 1, {640 - 34, 420, 68, 70}, false},
        {"left edge kept 12 away", window, {5, 100}, 3, {12, 120, w3, 70}, false},
        {"right edge kept 12 away", window, {1278, 700}, 2, {1280 - 136.5 - 12, 610, 136.5, 70}, true},
        {"top clamped into the window", {1280, 100}, {640, 40}, 1, {606, 22, 68, 70}, false},
        {"bottom clamped too", {1280, 100}, {640, 60}, 1, {606, 8, 68, 70}, true},
    };
    for (const Case& c : cases) {
        const MessageMenuPlacement p = placeMessageMenu(c.window, c.press, c.n);
        SCOPED_TRACE(c.name);
        EXPECT_NEAR(p.card.left(), c.card.left(), 1e-9);
        EXPECT_NEAR(p.card.top(), c.card.top(), 1e-9);
        EXPECT_NEAR(p.card.width(), c.card.width(), 1e-9);
        EXPECT_NEAR(p.card.height(), c.card.height(), 1e-9);
        EXPECT_EQ(p.above, c.above);
        // The card grows from the edge facing the press. The side chosen before clamping still
        // decides this, even where the clamped card covers the press point.
        EXPECT_DOUBLE_EQ(p.growthOrigin.y(), c.above ? p.card.bottom() : p.card.top());
    }
    // Scaled lengths: widths by the width factor, heights by the height factor.
    const MessageMenuPlacement scaled = placeMessageMenu(window, {640, 100}, 1, 0, 0, 2, 0.5);
    EXPECT_DOUBLE_EQ(scaled.card.width(), 136);
    EXPECT_DOUBLE_EQ(scaled.card.height(), 35);
    // The gap to the press scales with the height factor as well: 100 + 20 * 0.5.
    EXPECT_DOUBLE_EQ(scaled.card.top(), 110);
}

TEST_F(MessageMenuTest, ATapOutsideClosesWithoutActionAndAnEntryRunsAtOnce) {
    test::Page window;
    window.resize(1000, 700);
    window.show();
    int quoted = 0;
    int copied = 0;
    auto* menu =
        new MessageContextMenu(window.window(), QPointF(300, 500),
                               {{MessageMenuAction::copy, QStringLiteral("Copy"), [&] { ++copied; }},
                                {MessageMenuAction::quote, QStringLiteral("Quote"), [&] { ++quoted; }}});
    menu->show();
    // The menu deletes itself after closing, so the raw pointer may dangle from then on; the guard
    // turns null instead and shows when it is gone.
    QPointer<MessageContextMenu> guard(menu);
    EXPECT_TRUE(menu->placement().above);
    // Two steps, 100 and then 120 ms: the first must land inside the opening animation, the second
    // past its end.
    clock.advance(100);
    EXPECT_GT(menu->progress(), 0.2);
    EXPECT_LT(menu->progress(), 1.0);
    clock.advance(120);
    EXPECT_DOUBLE_EQ(menu->progress(), 1.0);

    // The barrier, a divider's gap, the card's edge: all close without an action.
    QTest::mouseClick(menu, Qt::LeftButton, {}, QPoint(20, 20));
    EXPECT_TRUE(menu->isClosing());
    // The clock has not moved since the closing tap, so the menu still exists and can take this
    // click.
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->entryRect(0).center().toPoint()); // during the close
    EXPECT_EQ(copied, 1); // an entry still runs while closing...
    clock.advance(MessageContextMenu::kAnimationMs + 20);
    // Finishing the animation only schedules the deletion; the object goes when the deferred
    // deletes are flushed.
    flushDeletes();
    EXPECT_TRUE(guard.isNull()); // ...and the layer goes once
    EXPECT_EQ(quoted, 0);

    auto* second =
        new MessageContextMenu(window.window(), QPointF(300, 100),
                               {{MessageMenuAction::quote, QStringLiteral("Quote"), [&] { ++quoted; }}});
    second->show();
    QPointer<MessageContextMenu> guard2(second);
    clock.advance(MessageContextMenu::kAnimationMs);
    QTest::mouseClick(second, Qt::LeftButton, {}, second->entryRect(0).center().toPoint());
    EXPECT_EQ(quoted, 1); // at once, before the close has run
    // With the clock stopped the closing animation cannot finish, so a live menu here proves the
    // action did not wait for it.
    EXPECT_FALSE(guard2.isNull());
    clock.advance(MessageContextMenu::kAnimationMs + 20);
    flushDeletes();
    EXPECT_TRUE(guard2.isNull());

    auto* third =
        new MessageContextMenu(window.window(), QPointF(300, 100),
                               {{MessageMenuAction::quote, QStringLiteral("Quote"), [&] { ++quoted; }}});
    third->show();
    third->setFocus();
    QPointer<MessageContextMenu> guard3(third);
    // Escape arrives before the clock has advanced at all, so it must also close a menu that has
    // only begun to open.
    QTest::keyClick(third, Qt::Key_Escape);
    clock.advance(MessageContextMenu::kAnimationMs + 20);
    flushDeletes();
    EXPECT_TRUE(guard3.isNull());
    // Still the one quote from the second menu; Escape added none.
    EXPECT_EQ(quoted, 1);
}

// Closing gives the keyboard back to the widget that had it before the menu, not to whatever
// follows the menu in the window's focus chain.
TEST_F(MessageMenuTest, ClosingGivesTheFocusBack) {
    test::Page window;
    window.resize(1000, 700);
    auto* other = new QLineEdit(&window); // first in the focus chain, after the menu
    auto* before = new QLineEdit(&window);
    before->move(0, 40);
    window.show();
    // A widget reports focus only while its window is active, so the focus checks below depend on
    // this wait.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    other->setFocus();
    before->setFocus();
    ASSERT_TRUE(before->hasFocus());
    int copied = 0;
    // Unlike the constructor used above, open() is given a global position, and the menu must take
    // the focus without a setFocus() call from the test.
    MessageContextMenu* menu =
        MessageContextMenu::open(&window, window.mapToGlobal(QPoint(300, 100)),
                                 {{MessageMenuAction::copy, QStringLiteral("Copy"), [&] { ++copied; }}});
    ASSERT_NE(menu, nullptr);
    EXPECT_TRUE(menu->hasFocus());
    QPointer<MessageContextMenu> guard(menu);
    clock.advance(MessageContextMenu::kAnimationMs);
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->entryRect(0).center().toPoint());
    EXPECT_EQ(copied, 1);
    clock.advance(MessageContextMenu::kAnimationMs + 20);
    flushDeletes();
    EXPECT_TRUE(guard.isNull());
    // Checked only after the menu is destroyed, because Qt may move the focus on by itself when a
    // focused widget goes away.
    EXPECT_TRUE(before->hasFocus()) << (QApplication::focusWidget() ? "focus elsewhere" : "no focus");
}
