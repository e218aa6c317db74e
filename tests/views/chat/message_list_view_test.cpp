// The message list's own row placement: the rows tile the column after every kind of change,
// the rows in view carry their laid-out heights, a change asks only for the heights it
// touches (never every row's), and a layout pass asked for inside another runs after it.
#include "chat_test_support.h"

#include "l10n/app_translations.h"
#include "views/chat/message_bubble_delegate.h"
#include "views/chat/message_list_view.h"

#include <QScrollBar>

#include <functional>

using namespace korva;
using test::makeMessage;

namespace {

class MessageListViewTest : public test::WidgetTest {
protected:
    void SetUp() override {
        WidgetTest::SetUp();
        AppTranslations::setCurrentTag(QStringLiteral("en_US"));
        window.resize(700, 600);
        body = new ChatBody(&window);
        body->setGeometry(window.rect());
        chat.attach(*body);
    }
    void TearDown() override {
        delete body;
        WidgetTest::TearDown();
    }
    static void settle() {
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
    }
    // Older first in the engine's list: each older one a minute before the last, texts of
    // differing lengths so the rows differ in height.
    MessageModelPtr message(int i, const QString& prefix = QStringLiteral("m")) const {
        return makeMessage({prefix + QString::number(i),
                            QStringLiteral("Words that wrap across the column. ").repeated(1 + i % 9),
                            i % 3 == 0, test::localMs(2025, 3, 5, 12) - qint64(i) * 60'000, 250});
    }
    void fill(int count) {
        for (int i = 0; i < count; ++i)
            chat.appendOlder(message(i));
    }
    void show() {
        window.show();
        settle();
        list()->settleLayout();
    }
    MessageListView* list() const { return body->listView(); }
    QRect rectOf(int row) const { return list()->visualRect(body->rows()->index(row)); }

    // Every row starts where the one above ends, the rows fill the scroll range exactly, and
    // the rows in view have the heights their layouts give.
    void expectTiled(const char* what) const {
        SCOPED_TRACE(what);
        const int count = body->rows()->rowCount();
        ASSERT_GT(count, 0);
        int sum = 0;
        for (int row = 0; row < count; ++row) {
            const QRect r = rectOf(row);
            if (row > 0) {
                ASSERT_EQ(r.top(), rectOf(row - 1).bottom() + 1) << row;
            }
            ASSERT_GT(r.height(), 0) << row;
            sum += r.height();
        }
        EXPECT_EQ(list()->contentHeight(), sum);
        const QScrollBar* bar = list()->verticalScrollBar();
        EXPECT_EQ(bar->maximum(), std::max(0, sum - list()->viewport()->height()));
        EXPECT_EQ(rectOf(0).top(), -bar->value());
        int shown = 0;
        MessageBubbleDelegate* d = list()->bubbleDelegate();
        for (int row = 0; row < count; ++row) {
            const QRect r = rectOf(row);
            if (r.bottom() < 0 || r.top() >= list()->viewport()->height())
                continue;
            ++shown;
            EXPECT_EQ(r.height(), d->exactRowHeight(row)) << row;
        }
        EXPECT_GT(shown, 0);
    }

    test::Page window;
    ChatBody* body = nullptr;
    test::ChatList chat;
};

} // namespace

TEST_F(MessageListViewTest, RowsTileTheColumnAfterEveryKindOfChange) {
    fill(120);
    show();
    expectTiled("opened");
    QScrollBar* bar = list()->verticalScrollBar();
    ASSERT_EQ(bar->value(), bar->maximum());

    struct Step {
        const char* what;
        bool readMiddle; // scrolled to the middle first, else at the newest
        std::function<void()> change;
    };
    int serial = 0;
    const Step steps[] = {
        {"a new message", false, [&] { chat.addNewest(message(-1 - serial++, QStringLiteral("n"))); }},
        {"an older page", true,
         [&] {
             for (int i = 0; i < 20; ++i)
                 chat.appendOlder(message(500 + serial * 20 + i, QStringLiteral("o")));
             ++serial;
         }},
        {"a row removed in view", true,
         [&] {
             const int row = list()->indexAt(QPoint(10, list()->viewport()->height() / 2)).row();
             chat.list.removeAt(body->rows()->sourceRowFor(row));
         }},
        {"a row removed far above", true, [&] { chat.list.removeAt(chat.list.count() - 2); }},
        {"a far row translated", true,
         [&] {
             chat.list.at(chat.list.count() - 3)->translatedText = QStringLiteral("Traducido. ").repeated(12);
             chat.list.refreshAt(int(chat.list.count()) - 3);
         }},
        {"a row in view translated", true,
         [&] {
             const int row = list()->indexAt(QPoint(10, 5)).row();
             const int source = body->rows()->sourceRowFor(row);
             chat.list.at(source)->translatedText = QStringLiteral("Traducido. ").repeated(12);
             chat.list.refreshAt(source);
         }},
        {"the newest row translated", false,
         [&] {
             chat.list.at(0)->translatedText = QStringLiteral("Traducido. ").repeated(12);
             chat.list.refreshAt(0);
         }},
        {"the loading row", true, [&] { body->setLoadingMore(true); }},
        {"the loading row gone", true, [&] { body->setLoadingMore(false); }},
        {"a narrower column", false,
         [&] {
             window.resize(420, 600);
             body->setGeometry(window.rect());
         }},
        {"a wider column, read in the middle", true,
         [&] {
             window.resize(760, 600);
             body->setGeometry(window.rect());
         }},
        {"a taller window", false,
         [&] {
             window.resize(760, 900);
             body->setGeometry(window.rect());
         }},
        {"a language switch", true,
         [&] {
             AppTranslations::setCurrentTag(QStringLiteral("fr_FR"));
             QEvent change(QEvent::LanguageChange);
             QCoreApplication::sendEvent(body, &change);
         }},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        if (s.readMiddle) {
            bar->setValue(bar->maximum() / 2);
            settle();
        } else {
            list()->scrollToNewest();
        }
        // The row at the top edge, and where it shows, unless it is the one that goes.
        const QPersistentModelIndex top(list()->indexAt(QPoint(10, 1)));
        const int topAt = list()->visualRect(top).top();
        s.change();
        settle();
        list()->settleLayout();
        expectTiled(s.what);
        if (!s.readMiddle) {
            EXPECT_EQ(bar->value(), bar->maximum()) << "left the newest message";
        } else if (top.isValid() && std::string(s.what).find("column") == std::string::npos) {
            EXPECT_EQ(list()->visualRect(top).top(), topAt) << "the reading position moved";
        }
    }
    AppTranslations::setCurrentTag(QStringLiteral("en_US"));
}

TEST_F(MessageListViewTest, AChangeAsksOnlyForTheHeightsItTouches) {
    // With a list view's own layout every change asks all rows for their size again; here a
    // change costs the same at 300 rows as at 3000.
    for (const int count : {300, 3000}) {
        SCOPED_TRACE(count);
        chat.list.clear();
        fill(count);
        show();
        MessageBubbleDelegate* d = list()->bubbleDelegate();
        struct Case {
            const char* what;
            std::function<void()> change;
        };
        int serial = 0;
        const Case cases[] = {
            {"a new message", [&] { chat.addNewest(message(-1 - serial++, QStringLiteral("n"))); }},
            {"a message changed", [&] { chat.list.refreshAt(1); }},
            {"a message removed", [&] { chat.list.removeAt(0); }},
            {"a scroll of one page",
             [&] {
                 QScrollBar* bar = list()->verticalScrollBar();
                 bar->setValue(bar->value() - list()->viewport()->height());
             }},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            const quint64 before = d->heightQueries();
            const quint64 laidOut = d->layoutsMade();
            c.change();
            settle();
            list()->settleLayout();
            list()->viewport()->repaint();
            EXPECT_LE(d->heightQueries() - before, 4u);
            EXPECT_LE(d->layoutsMade() - laidOut, 30u);
            expectTiled(c.what);
        }
    }
}

TEST_F(MessageListViewTest, ALayoutAskedForInsideALayoutRunsAfterIt) {
    // A tall window whose real row heights are far above the guesses: setting the position in a
    // pass moves the scroll bar, and whoever listens to it may ask for a layout again (and look
    // up rows). That request runs once the pass is over, never inside it.
    window.resize(760, 1500);
    body->setGeometry(window.rect());
    for (int i = 0; i < 60; ++i) {
        auto m = message(i);
        m->text = QStringLiteral("line\n").repeated(6 + i % 5) + QStringLiteral("end");
        chat.appendOlder(m);
    }
    int depth = 0;
    int deepest = 0;
    int calls = 0;
    QScrollBar* bar = list()->verticalScrollBar();
    QObject::connect(bar, &QScrollBar::valueChanged, list(), [&] {
        if (depth > 0 || calls > 50)
            return; // a view that lays out inside its pass would come back here: count it, no more
        ++calls;
        ++depth;
        deepest = std::max(deepest, depth);
        (void)list()->indexAt(QPoint(10, 10));
        list()->doItemsLayout();
        --depth;
    });
    window.show();
    settle();
    list()->settleLayout();
    EXPECT_GT(calls, 0) << "the scroll bar never moved in a pass";
    EXPECT_GT(list()->nestedLayoutRequests(), 0) << "no layout was asked for inside a pass";
    EXPECT_EQ(deepest, 1);
    expectTiled("after the passes");
    EXPECT_EQ(bar->value(), bar->maximum());

    // Paging up into guessed rows, the same listener asking again.
    for (int step = 0; step < 5; ++step) {
        bar->setValue(bar->value() - list()->viewport()->height());
        settle();
        list()->settleLayout();
        expectTiled("paged up");
    }
}
