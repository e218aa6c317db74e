// The chat body as the agent sees and uses it: its three states and the list, the loading
// row, date pills, paging at the top edge (also for a list too short to scroll), a steady
// reading position when older rows arrive, and presses on the painted bubbles.
#include "chat_test_support.h"

#include "kit/korva_empty_state.h"
#include "kit/korva_text.h"
#include "l10n/app_translations.h"
#include "views/chat/message_bubble_delegate.h"
#include "views/chat/message_list_view.h"
#include "views/chat/send_error_details.h"
#include "views/chat/translation_language_sheet.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

using namespace korva;
using test::makeMessage;

namespace {

class ChatBodyTest : public test::WidgetTest {
protected:
    void SetUp() override {
        WidgetTest::SetUp();
        AppTranslations::setCurrentTag(QStringLiteral("en_US"));
        window.resize(900, 640);
        body = new ChatBody(&window);
        body->setGeometry(window.rect());
        chat.attach(*body);
    }
    void TearDown() override {
        delete body;
        WidgetTest::TearDown();
    }
    void show() {
        window.show();
        settle();
    }
    static void settle() {
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
    }
    // count messages, newest first in the engine's list, one minute apart, oldest first here.
    void fill(int count, const QString& prefix = QStringLiteral("m")) {
        for (int i = 0; i < count; ++i)
            chat.appendOlder(
                makeMessage({prefix + QString::number(i), QStringLiteral("Message number %1").arg(i),
                             i % 3 == 0, test::localMs(2025, 3, 5, 12) - i * 60'000, 250}));
    }
    MessageListView* list() const { return body->listView(); }
    int rowOf(const QString& id) const { return body->rows()->rowOfId(id); }
    QPoint centreOf(int row, QRectF BubbleLayout::*rect) const {
        list()->settleLayout();
        const BubbleLayout* L = list()->bubbleDelegate()->layoutForRow(row);
        EXPECT_NE(L, nullptr);
        return (L->*rect).center().toPoint() + list()->visualRect(body->rows()->index(row)).topLeft();
    }
    QWidget* window_() { return &window; }

    test::Page window;
    ChatBody* body = nullptr;
    test::ChatList chat;
    test::ManualClock clock;
};

} // namespace

TEST_F(ChatBodyTest, ShowsTheAreaByStateInOrder) {
    show();
    struct Case {
        bool loading;
        std::optional<QString> error;
        bool empty;
        bool messages;
        ChatBody::Area area;
    };
    const Case cases[] = {
        {true, std::nullopt, false, false, ChatBody::Area::spinner},
        {true, QStringLiteral("Network error"), true, false, ChatBody::Area::spinner}, // loading wins
        {false, QStringLiteral("Network error"), true, false, ChatBody::Area::error},
        {false, std::nullopt, true, false, ChatBody::Area::noMessages},
        {false, std::nullopt, false, false, ChatBody::Area::list},
        {true, std::nullopt, false, true, ChatBody::Area::list}, // cached rows show at once
        {false, QStringLiteral("Network error"), true, true, ChatBody::Area::list},
    };
    for (const Case& c : cases) {
        chat.list.clear();
        if (c.messages)
            fill(3);
        body->setLoading(c.loading);
        body->setLoadError(c.error);
        body->setEmptyConversation(c.empty);
        SCOPED_TRACE(int(c.area));
        EXPECT_EQ(body->area(), c.area);
    }
    chat.list.clear();
    body->setLoading(false);
    body->setLoadError(QStringLiteral("<b>Network error</b>"));
    ASSERT_EQ(body->area(), ChatBody::Area::error);
    ASSERT_NE(body->errorState(), nullptr);
    EXPECT_EQ(body->errorState()->titleBlock()->text(), QStringLiteral("<b>Network error</b>"));
    ASSERT_NE(body->errorState()->subtitleBlock(), nullptr);
    EXPECT_EQ(body->errorState()->subtitleBlock()->text(),
              QStringLiteral("No network connection, please check your settings"));
    QSignalSpy retry(body, &ChatBody::retryRequested);
    settle();
    auto* action = body->errorState()->actionButton();
    ASSERT_NE(action, nullptr);
    QTest::mouseClick(action, Qt::LeftButton, {}, action->boxRect().center().toPoint());
    QTest::mouseClick(action, Qt::LeftButton, {}, action->boxRect().center().toPoint());
    EXPECT_EQ(retry.count(), 2); // as often as pressed

    body->setLoadError(std::nullopt);
    body->setEmptyConversation(true);
    EXPECT_EQ(body->noMessagesLabel()->text(), QStringLiteral("No messages yet"));
    EXPECT_EQ(body->noMessagesLabel()->textFormat(), Qt::PlainText);
    chat.addNewest(makeMessage({QStringLiteral("first"), QStringLiteral("Hi")}));
    EXPECT_EQ(body->area(), ChatBody::Area::list);
}

TEST_F(ChatBodyTest, LoadingRowIsOneRowAboveTheOldest) {
    fill(4);
    show();
    EXPECT_EQ(body->rows()->rowCount(), 4);
    body->setLoadingMore(true);
    body->setLoadingMore(true);
    ASSERT_EQ(body->rows()->rowCount(), 5);
    EXPECT_TRUE(body->rows()->isLoadingRow(0));
    EXPECT_EQ(body->rows()->messageAt(0), nullptr);
    EXPECT_EQ(body->rows()->messageAt(1), chat.list.at(3)); // the oldest next
    EXPECT_EQ(body->rows()->messageAt(4), chat.list.at(0)); // the newest at the bottom
    EXPECT_EQ(list()->bubbleDelegate()->rowHeight(0), int(BubbleLayout::kLoadingRowHeight));
    body->setLoadingMore(false);
    EXPECT_EQ(body->rows()->rowCount(), 4);
    EXPECT_FALSE(body->rows()->isLoadingRow(0));
}

TEST_F(ChatBodyTest, DatePillsStandAboveTheOldestMessageOfEachDay) {
    // Newest first: two of 6 March, then a template opening 5 March, one of 5 March, one of 4 March.
    auto tmpl = makeMessage({QStringLiteral("t"), QString(), false, test::localMs(2025, 3, 5, 8)});
    tmpl->type = QStringLiteral("template");
    const QList<MessageModelPtr> newestFirst = {
        makeMessage({QStringLiteral("a"), QStringLiteral("a"), false, test::localMs(2025, 3, 6, 11)}),
        makeMessage({QStringLiteral("b"), QStringLiteral("b"), false, test::localMs(2025, 3, 6, 10)}),
        makeMessage({QStringLiteral("c"), QStringLiteral("c"), false, test::localMs(2025, 3, 5, 9)}),
        tmpl,
        makeMessage({QStringLiteral("d"), QStringLiteral("d"), false, test::localMs(2025, 3, 4, 9)}),
    };
    for (const auto& m : newestFirst)
        chat.appendOlder(m);
    show();
    const auto dated = [&](const char* id) {
        const BubbleLayout* L = list()->bubbleDelegate()->layoutForRow(rowOf(QString::fromLatin1(id)));
        return L && L->showDate && !L->dateBand.isNull();
    };
    EXPECT_TRUE(dated("d"));  // the oldest loaded
    EXPECT_FALSE(dated("t")); // a template shows nothing, not even its pill
    EXPECT_FALSE(dated("c")); // compared with the template's date: same day, no pill that day
    EXPECT_TRUE(dated("b"));  // first of 6 March
    EXPECT_FALSE(dated("a"));
    EXPECT_EQ(list()->bubbleDelegate()->rowHeight(rowOf(QStringLiteral("t"))), 0);
}

TEST_F(ChatBodyTest, OpensAtTheNewestAndPagesOnlyAtTheTop) {
    fill(80);
    QSignalSpy older(body, &ChatBody::loadOlderRequested);
    show();
    QScrollBar* bar = list()->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    EXPECT_EQ(bar->value(), bar->maximum());
    EXPECT_EQ(older.count(), 0);
    bar->setValue(bar->maximum() / 2);
    EXPECT_EQ(older.count(), 0);
    bar->setValue(bar->minimum());
    EXPECT_EQ(older.count(), 1);
    bar->setValue(10);
    bar->setValue(0);
    EXPECT_EQ(older.count(), 1); // once per list length: a page that brings nothing ends it
    // While the older page loads no second request goes; the page that comes asks again when the
    // top shows again.
    body->setLoadingMore(true);
    for (int i = 0; i < 20; ++i)
        chat.appendOlder(makeMessage({QStringLiteral("old") + QString::number(i), QStringLiteral("older"),
                                      false, test::localMs(2025, 3, 4) - i * 60'000}));
    body->setLoadingMore(false);
    settle();
    EXPECT_EQ(older.count(), 1);
    bar->setValue(bar->minimum());
    EXPECT_EQ(older.count(), 2);
}

TEST_F(ChatBodyTest, AListTooShortToScrollStillPages) {
    fill(2);
    QSignalSpy older(body, &ChatBody::loadOlderRequested);
    show();
    EXPECT_EQ(list()->verticalScrollBar()->maximum(), 0);
    EXPECT_EQ(older.count(), 1);
    settle();
    EXPECT_EQ(older.count(), 1);
    chat.appendOlder(
        makeMessage({QStringLiteral("older"), QStringLiteral("o"), false, test::localMs(2025, 3, 1)}));
    settle();
    EXPECT_EQ(older.count(), 2); // still short: the next page is asked for
}

TEST_F(ChatBodyTest, OlderRowsOnTopKeepTheReadingPosition) {
    fill(60);
    show();
    QScrollBar* bar = list()->verticalScrollBar();
    bar->setValue(bar->maximum() / 2);
    settle();
    const int probe = list()->indexAt(QPoint(10, list()->viewport()->height() / 2)).row();
    const MessageModelPtr anchor = body->rows()->messageAt(probe);
    ASSERT_TRUE(anchor);
    const auto topOf = [&] {
        return list()->visualRect(body->rows()->index(rowOf(*anchor->messageId))).top();
    };
    const int before = topOf();

    body->setLoadingMore(true); // a row above everything
    settle();
    EXPECT_EQ(topOf(), before);
    for (int i = 0; i < 25; ++i)
        chat.appendOlder(
            makeMessage({QStringLiteral("p") + QString::number(i), QStringLiteral("paged ").repeated(i + 1),
                         false, test::localMs(2025, 3, 3) - i * 60'000}));
    settle();
    EXPECT_EQ(topOf(), before);
    body->setLoadingMore(false);
    settle();
    EXPECT_EQ(topOf(), before);
    // A new message at the bottom leaves a reader up in the history where they were.
    chat.addNewest(
        makeMessage({QStringLiteral("new1"), QStringLiteral("new"), false, test::localMs(2025, 3, 5, 13)}));
    settle();
    EXPECT_EQ(topOf(), before);
}

TEST_F(ChatBodyTest, StaysAtTheNewestWhenItWasThere) {
    fill(40);
    show();
    QScrollBar* bar = list()->verticalScrollBar();
    ASSERT_EQ(bar->value(), bar->maximum());
    for (int i = 0; i < 3; ++i) {
        chat.addNewest(makeMessage({QStringLiteral("n") + QString::number(i), QStringLiteral("fresh"), true,
                                    test::localMs(2025, 3, 5, 13, i), 0}));
        settle();
        EXPECT_EQ(bar->value(), bar->maximum());
    }
    const QModelIndex last = body->rows()->index(body->rows()->rowCount() - 1);
    EXPECT_LE(list()->visualRect(last).bottom(), list()->viewport()->height());
    EXPECT_EQ(body->rows()->messageAt(last.row())->messageId, QStringLiteral("n2"));
}

TEST_F(ChatBodyTest, RowsChangedInPlaceAreLaidOutAgain) {
    fill(5);
    show();
    const MessageModelPtr m = chat.list.at(1);
    const int row = rowOf(*m->messageId);
    const int before = list()->bubbleDelegate()->rowHeight(row);
    m->translatedText = QStringLiteral("Une traduction");
    chat.list.refreshAt(1);
    settle();
    EXPECT_GT(list()->bubbleDelegate()->rowHeight(row), before);
    EXPECT_GT(list()->visualRect(body->rows()->index(row)).height(), before);
}

TEST_F(ChatBodyTest, RetryResendsEachTapAndTheChipShowsDetailsAsPlainText) {
    auto failed = makeMessage({QStringLiteral("f"), QStringLiteral("Did not go"), true, 0, -100});
    failed->metadata = std::make_shared<msg::Metadata>();
    failed->metadata->messageResource = std::make_shared<MessageResource>();
    failed->metadata->messageResource->statusError = QStringLiteral("<b>Blocked</b>");
    chat.addNewest(failed);
    show();
    QSignalSpy resend(body, &ChatBody::resendRequested);
    const int row = rowOf(QStringLiteral("f"));
    // Over the button: the pointer and the muted fill.
    QTest::mouseMove(list()->viewport(), centreOf(row, &BubbleLayout::retryButton));
    EXPECT_EQ(list()->viewport()->cursor().shape(), Qt::PointingHandCursor);
    {
        const QRect button = list()->bubbleDelegate()->layoutForRow(row)->retryButton.toRect().translated(
            list()->visualRect(body->rows()->index(row)).topLeft());
        const QImage shot = list()->viewport()->grab().toImage().convertToFormat(QImage::Format_ARGB32);
        EXPECT_GT(test::countColor(shot, KorvaColors::of().muted.rgba(), button.adjusted(3, 3, -3, -3), 2),
                  10);
        QTest::mouseMove(list()->viewport(), QPoint(2, 2));
        EXPECT_NE(list()->viewport()->cursor().shape(), Qt::PointingHandCursor);
        const QImage after = list()->viewport()->grab().toImage().convertToFormat(QImage::Format_ARGB32);
        EXPECT_EQ(test::countColor(after, KorvaColors::of().muted.rgba(), button.adjusted(3, 3, -3, -3), 2),
                  0);
    }
    QTest::mouseClick(list()->viewport(), Qt::LeftButton, {}, centreOf(row, &BubbleLayout::retryButton));
    QTest::mouseClick(list()->viewport(), Qt::LeftButton, {}, centreOf(row, &BubbleLayout::retryButton));
    ASSERT_EQ(resend.count(), 2);
    EXPECT_EQ(resend.at(0).at(0).value<MessageModelPtr>(), failed);

    QTest::mouseClick(list()->viewport(), Qt::LeftButton, {}, centreOf(row, &BubbleLayout::failedChip));
    auto* dialog = window.findChild<SendErrorDetailsDialog*>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->isVisible());
    bool shown = false;
    for (QLabel* l : dialog->lines()) {
        EXPECT_EQ(l->textFormat(), Qt::PlainText);
        shown = shown || l->text() == QStringLiteral("<b>Blocked</b>");
    }
    EXPECT_TRUE(shown);
    // A tap outside does nothing; "confirm" closes.
    QTest::mouseClick(dialog, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_TRUE(dialog->isVisible());
    QPointer<SendErrorDetailsDialog> guard(dialog);
    QTest::mouseClick(dialog->confirmButton(), Qt::LeftButton);
    flushDeletes();
    EXPECT_TRUE(guard.isNull());
    EXPECT_EQ(resend.count(), 2);
}

TEST_F(ChatBodyTest, RightClickAndLongPressOpenTheMenuOnlyOnTheBubble) {
    chat.addNewest(makeMessage({QStringLiteral("a"), QStringLiteral("Copy me exactly <b>")}));
    show();
    body->setTranslateOffered([](const MessageModel&) { return true; });
    const int row = rowOf(QStringLiteral("a"));
    QTest::mouseClick(list()->viewport(), Qt::RightButton, {}, centreOf(row, &BubbleLayout::avatar));
    EXPECT_EQ(body->openMenu(), nullptr);
    QTest::mouseClick(list()->viewport(), Qt::RightButton, {}, centreOf(row, &BubbleLayout::bubble));
    ASSERT_NE(body->openMenu(), nullptr);
    MessageContextMenu* menu = body->openMenu();
    ASSERT_EQ(menu->entries().size(), 3);
    EXPECT_EQ(menu->entries()[0].label, QStringLiteral("Copy"));
    clock.advance(MessageContextMenu::kAnimationMs);
    // Copy: the exact text on the clipboard, and the menu closes.
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->entryRect(0).center().toPoint());
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("Copy me exactly <b>"));
    QPointer<MessageContextMenu> closing(menu);
    clock.advance(MessageContextMenu::kAnimationMs + 20);
    flushDeletes();
    EXPECT_TRUE(closing.isNull());

    // A press held for 500 ms opens it too, and the release does nothing more.
    const QPoint at = centreOf(row, &BubbleLayout::bubble);
    QTest::mousePress(list()->viewport(), Qt::LeftButton, {}, at);
    clock.advance(MessageListView::kLongPressMs - 50);
    EXPECT_EQ(body->openMenu(), nullptr);
    clock.advance(60);
    ASSERT_NE(body->openMenu(), nullptr);
    QTest::mouseRelease(list()->viewport(), Qt::LeftButton, {}, at);
    EXPECT_FALSE(body->openMenu()->isClosing());
}

TEST_F(ChatBodyTest, QuoteFromTheMenuAndTheQuoteBoxGestures) {
    auto quoted = makeMessage({QStringLiteral("q1"), QStringLiteral("The question")});
    auto reply = makeMessage({QStringLiteral("r1"), QStringLiteral("The answer"), true, 0, 250});
    reply->metadata = std::make_shared<msg::Metadata>();
    reply->metadata->context = std::make_shared<msg::Context>();
    reply->metadata->context->messageId = QStringLiteral("q1");
    chat.addNewest(quoted);
    chat.addNewest(reply);
    show();
    QSignalSpy quote(body, &ChatBody::quoteRequested);
    QSignalSpy scroll(body, &ChatBody::scrollToMessageRequested);
    const int row = rowOf(QStringLiteral("r1"));

    QTest::mouseClick(list()->viewport(), Qt::RightButton, {}, centreOf(row, &BubbleLayout::bubble));
    MessageContextMenu* menu = body->openMenu();
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(menu->entries().size(), 2); // copy, quote; no translate offered
    clock.advance(MessageContextMenu::kAnimationMs);
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->entryRect(1).center().toPoint());
    ASSERT_EQ(quote.count(), 1);
    EXPECT_EQ(quote.at(0).at(0).value<MessageModelPtr>(), reply);
    clock.advance(MessageContextMenu::kAnimationMs + 20);

    // A tap on a quoted text scrolls to it; so does a right click.
    QTest::mouseClick(list()->viewport(), Qt::LeftButton, {}, centreOf(row, &BubbleLayout::quoteBox));
    QTest::mouseClick(list()->viewport(), Qt::RightButton, {}, centreOf(row, &BubbleLayout::quoteBox));
    ASSERT_EQ(scroll.count(), 2);
    EXPECT_EQ(scroll.at(0).at(0).toString(), QStringLiteral("q1"));
    EXPECT_EQ(body->openMenu() && !body->openMenu()->isClosing(), false); // the box opens no menu
    EXPECT_TRUE(body->scrollToMessage(QStringLiteral("q1")));
    EXPECT_FALSE(body->scrollToMessage(QStringLiteral("nowhere")));
}

TEST_F(ChatBodyTest, AQuoteNotFoundResolvesWhenItsPageArrivesAndTakesNoTapBefore) {
    auto reply = makeMessage({QStringLiteral("r1"), QStringLiteral("The answer"), true, 0, 250});
    reply->metadata = std::make_shared<msg::Metadata>();
    reply->metadata->context = std::make_shared<msg::Context>();
    reply->metadata->context->messageId = QStringLiteral("q-old");
    chat.addNewest(reply);
    show();
    const int row = rowOf(QStringLiteral("r1"));
    QSignalSpy scroll(body, &ChatBody::scrollToMessageRequested);
    EXPECT_EQ(list()->bubbleDelegate()->layoutForRow(row)->quote->body, QuoteDescription::Body::notFound);
    QTest::mouseClick(list()->viewport(), Qt::LeftButton, {}, centreOf(row, &BubbleLayout::quoteBox));
    QTest::mouseClick(list()->viewport(), Qt::RightButton, {}, centreOf(row, &BubbleLayout::quoteBox));
    EXPECT_EQ(scroll.count(), 0);
    chat.appendOlder(makeMessage(
        {QStringLiteral("q-old"), QStringLiteral("From the past"), false, test::localMs(2025, 3, 1)}));
    settle();
    const BubbleLayout* L = list()->bubbleDelegate()->layoutForRow(rowOf(QStringLiteral("r1")));
    ASSERT_TRUE(L && L->quote);
    EXPECT_EQ(L->quote->body, QuoteDescription::Body::text);

    // A quoted message that arrives live, at the newest end, resolves its quote too.
    auto early = makeMessage({QStringLiteral("r2"), QStringLiteral("Replying ahead"), true, 0, 250});
    early->metadata = std::make_shared<msg::Metadata>();
    early->metadata->context = std::make_shared<msg::Context>();
    early->metadata->context->messageId = QStringLiteral("q-live");
    chat.addNewest(early);
    settle();
    EXPECT_EQ(list()->bubbleDelegate()->layoutForRow(rowOf(QStringLiteral("r2")))->quote->body,
              QuoteDescription::Body::notFound);
    chat.addNewest(makeMessage(
        {QStringLiteral("q-live"), QStringLiteral("Now here"), false, test::localMs(2025, 3, 5, 14)}));
    settle();
    EXPECT_EQ(list()->bubbleDelegate()->layoutForRow(rowOf(QStringLiteral("r2")))->quote->body,
              QuoteDescription::Body::text);
}

TEST_F(ChatBodyTest, TranslationBoxOpensTheLanguageSheetWithItsCheck) {
    auto m = makeMessage({QStringLiteral("a"), QStringLiteral("Hola")});
    m->translatedText = QStringLiteral("Hello");
    m->translatedTo = QStringLiteral("en");
    chat.addNewest(m);
    show();
    QSignalSpy translateTo(body, &ChatBody::translateToRequested);
    const int row = rowOf(QStringLiteral("a"));
    QTest::mouseClick(list()->viewport(), Qt::LeftButton, {}, centreOf(row, &BubbleLayout::translationBox));
    EXPECT_EQ(window.findChild<TranslationLanguageSheet*>(), nullptr); // a tap does nothing
    QTest::mouseClick(list()->viewport(), Qt::RightButton, {}, centreOf(row, &BubbleLayout::translationBox));
    auto* sheet = window.findChild<TranslationLanguageSheet*>();
    ASSERT_NE(sheet, nullptr);
    ASSERT_EQ(sheet->rows().size(), 7);
    int checked = 0;
    for (const auto& r : sheet->rows())
        checked += r.checked ? 1 : 0;
    EXPECT_EQ(checked, 1);
    EXPECT_TRUE(sheet->rows()[1].checked);
    EXPECT_EQ(sheet->rows()[1].code, QStringLiteral("en"));
    QTest::mouseClick(sheet, Qt::LeftButton, {}, sheet->rowRect(2).center().toPoint());
    ASSERT_EQ(translateTo.count(), 1);
    EXPECT_EQ(translateTo.at(0).at(1).toString(), QStringLiteral("fr"));
    flushDeletes();
    EXPECT_EQ(window.findChild<TranslationLanguageSheet*>(), nullptr);

    QTest::mouseClick(list()->viewport(), Qt::RightButton, {}, centreOf(row, &BubbleLayout::translationBox));
    sheet = window.findChild<TranslationLanguageSheet*>();
    ASSERT_NE(sheet, nullptr);
    QTest::mouseClick(sheet, Qt::LeftButton, {}, sheet->cancelRect().center().toPoint());
    EXPECT_EQ(translateTo.count(), 1); // cancel only closes
}

TEST_F(ChatBodyTest, OnlyRowsInViewAreLaidOutAndTheyShowTheirRealHeights) {
    for (int i = 0; i < 200; ++i)
        chat.appendOlder(makeMessage({QStringLiteral("m") + QString::number(i),
                                      QStringLiteral("A longer message that wraps. ").repeated(1 + i % 7),
                                      i % 3 == 0, test::localMs(2025, 3, 5, 12) - i * 60'000, 250}));
    show();
    MessageBubbleDelegate* d = list()->bubbleDelegate();
    const auto inViewExact = [&] {
        list()->settleLayout();
        int shown = 0;
        for (int row = 0; row < body->rows()->rowCount(); ++row) {
            const QRect r = list()->visualRect(body->rows()->index(row));
            if (r.bottom() < 0 || r.top() >= list()->viewport()->height())
                continue;
            ++shown;
            EXPECT_TRUE(d->hasLayout(row)) << row;
            EXPECT_EQ(r.height(), d->exactRowHeight(row)) << row;
        }
        return shown;
    };
    EXPECT_GT(inViewExact(), 2);
    const quint64 first = d->layoutsMade();
    EXPECT_LE(first, 60u); // not 200: rows far away carry a guess
    EXPECT_LT(d->cachedLayouts(), 60);

    // One new message lays out that row (and perhaps its neighbour), not the list.
    chat.addNewest(
        makeMessage({QStringLiteral("one-more"), QStringLiteral("x"), false, test::localMs(2025, 3, 5, 13)}));
    settle();
    EXPECT_LE(d->layoutsMade() - first, 10u);
    EXPECT_EQ(list()->verticalScrollBar()->value(), list()->verticalScrollBar()->maximum());

    // Far rows scrolled into view get their real heights, the reading position held.
    QScrollBar* bar = list()->verticalScrollBar();
    bar->setValue(bar->maximum() / 3);
    settle();
    list()->viewport()->repaint();
    settle();
    EXPECT_GT(inViewExact(), 2);
    bar->setValue(0);
    settle();
    EXPECT_GT(inViewExact(), 2);
    EXPECT_TRUE(d->hasLayout(0));

    // A resize that keeps the wrap width lays nothing out again for its height.
    const quint64 before = d->layoutsMade();
    window.resize(1000, 640);
    body->setGeometry(window.rect());
    settle();
    list()->settleLayout();
    EXPECT_LE(d->layoutsMade() - before, 40u); // the rows in view, at their new width
    EXPECT_GT(inViewExact(), 2);
}

TEST_F(ChatBodyTest, EachRowIsLaidOutOnceAndAWidthChangeMovesItsPaint) {
    // More rows than the viewport holds (the scroll bar comes with the first pass, and narrows
    // the rows), own ones against the right edge, some wrapping; the newest is short and own.
    for (int i = 0; i < 60; ++i)
        chat.appendOlder(makeMessage({QStringLiteral("w") + QString::number(i),
                                      i % 4 == 2 ? QStringLiteral("A longer message that wraps. ").repeated(6)
                                                 : QStringLiteral("Short %1").arg(i),
                                      i % 2 == 0, test::localMs(2025, 3, 5, 12) - i * 60'000, 250}));
    show();
    list()->viewport()->repaint();
    MessageBubbleDelegate* d = list()->bubbleDelegate();
    ASSERT_TRUE(list()->verticalScrollBar()->isVisible());
    ASSERT_LT(list()->viewport()->width(), 900);
    // Every row laid out so far was laid out once: its paint at the final width made none.
    EXPECT_GT(d->cachedLayouts(), 3);
    EXPECT_EQ(d->layoutsMade(), quint64(d->cachedLayouts()));

    const int row = body->rows()->rowCount() - 1;
    const QRgb own = KorvaColors::of().primary.rgb();
    // The newest row as painted now: its layout at the viewport's width, the bubble where that
    // layout has it (its left padding in the own colour), and the bubble's rect in the window.
    const auto paintedBubble = [&]() -> QRect {
        list()->settleLayout();
        list()->viewport()->repaint();
        const BubbleLayout* L = d->layoutForRow(row);
        EXPECT_NE(L, nullptr);
        if (!L)
            return {};
        const int width = list()->viewport()->width();
        EXPECT_EQ(L->width, width);
        EXPECT_DOUBLE_EQ(L->bubble.right(), width - BubbleLayout::kSideMargin - BubbleLayout::kAvatar -
                                                BubbleLayout::kAvatarGap);
        const QPoint origin =
            list()->viewport()->mapTo(&window, list()->visualRect(body->rows()->index(row)).topLeft());
        const QRect bubble = L->bubble.toAlignedRect().translated(origin);
        const QImage image = test::grabImage(&window);
        EXPECT_TRUE(test::near(image.pixel(bubble.left() + 3, bubble.center().y()), own));
        EXPECT_TRUE(test::near(image.pixel(bubble.right() - 3, bubble.center().y()), own));
        return bubble;
    };
    const QRect before = paintedBubble();
    ASSERT_FALSE(before.isNull());

    // Wider with the same wrap width: nothing is laid out again, and the bubble is painted at the
    // new right edge, none of it where it stood.
    const quint64 made = d->layoutsMade();
    window.resize(1000, 640);
    body->setGeometry(window.rect());
    settle();
    const QRect wider = paintedBubble();
    EXPECT_EQ(d->layoutsMade(), made);
    EXPECT_EQ(wider.right(), before.right() + 100);
    const QImage image = test::grabImage(&window);
    EXPECT_FALSE(test::near(image.pixel(before.left() + 3, before.center().y()), own));
    EXPECT_FALSE(test::near(image.pixel(before.right() - 3, before.center().y()), own));

    // Narrow enough to wrap at another width: the rows in view are laid out anew, at it.
    window.resize(420, 640);
    body->setGeometry(window.rect());
    settle();
    EXPECT_FALSE(paintedBubble().isNull());
    EXPECT_GT(d->layoutsMade(), made);
}

TEST_F(ChatBodyTest, RowsOfOtherDaysComingIntoViewKeepTheReadingPosition) {
    // Every message on its own day: each row's real height has a date band its guess lacks.
    for (int i = 0; i < 300; ++i)
        chat.appendOlder(
            makeMessage({QStringLiteral("d") + QString::number(i), QStringLiteral("Day message %1").arg(i),
                         i % 2 == 0, test::localMs(2025, 3, 5, 12) - qint64(i) * 86'400'000, 250}));
    show();
    MessageBubbleDelegate* d = list()->bubbleDelegate();
    QScrollBar* bar = list()->verticalScrollBar();
    ASSERT_EQ(bar->value(), bar->maximum()); // opened at the newest, in one go
    const auto inViewExact = [&] {
        int shown = 0;
        for (int row = 0; row < body->rows()->rowCount(); ++row) {
            const QRect r = list()->visualRect(body->rows()->index(row));
            if (r.bottom() < 0 || r.top() >= list()->viewport()->height())
                continue;
            ++shown;
            EXPECT_EQ(r.height(), d->exactRowHeight(row)) << row;
            EXPECT_GT(d->layoutForRow(row)->dateBand.height(), 0) << row;
        }
        return shown;
    };
    EXPECT_GT(inViewExact(), 2);

    for (int step = 0; step < 6; ++step) {
        // A page up into guessed rows: the row at the top edge stays where the reader saw it
        // while the rows around it take their real (taller) heights.
        bar->setValue(bar->value() - list()->viewport()->height());
        const QModelIndex top = list()->indexAt(QPoint(1, 1));
        ASSERT_TRUE(top.isValid());
        const QPersistentModelIndex kept(top);
        const int seenAt = list()->visualRect(top).top();
        list()->viewport()->repaint();
        settle();
        list()->settleLayout();
        EXPECT_EQ(list()->visualRect(kept).top(), seenAt) << step;
        EXPECT_GT(inViewExact(), 2) << step;
    }

    // A row laid out with its band loses it, and the height it had, when an older message of
    // its own day comes in above it.
    bar->setValue(0);
    settle();
    list()->settleLayout();
    const int was = rowOf(QStringLiteral("d299"));
    ASSERT_GT(d->layoutForRow(was)->dateBand.height(), 0);
    const int tallHeight = list()->visualRect(body->rows()->index(was)).height();
    chat.appendOlder(makeMessage({QStringLiteral("same-day"), QStringLiteral("Earlier that day"), false,
                                  test::localMs(2025, 3, 5, 12) - qint64(299) * 86'400'000 - 60'000, 250}));
    settle();
    list()->settleLayout();
    const int row = rowOf(QStringLiteral("d299"));
    EXPECT_TRUE(d->layoutForRow(row)->dateBand.isNull());
    EXPECT_EQ(list()->visualRect(body->rows()->index(row)).height(), d->exactRowHeight(row));
    EXPECT_LT(d->exactRowHeight(row), tallHeight);
}

TEST_F(ChatBodyTest, ALanguageSwitchRewritesTheRowsAndStates) {
    auto broken = makeMessage({QStringLiteral("i"), QString()});
    broken->type = QStringLiteral("image");
    broken->metadata = std::make_shared<msg::Metadata>();
    chat.addNewest(broken);
    show();
    const int row = rowOf(QStringLiteral("i"));
    // The photo's box wraps its text at its own width.
    const auto boxText = [&] {
        return list()->bubbleDelegate()->layoutForRow(row)->text.joined().remove(QLatin1Char('\n'));
    };
    EXPECT_EQ(boxText(), QStringLiteral("Image load failed"));
    AppTranslations::setCurrentTag(QStringLiteral("fr_FR"));
    QEvent change(QEvent::LanguageChange);
    QCoreApplication::sendEvent(body, &change);
    settle();
    const QString french =
        *AppTranslations::lookup(QStringLiteral("fr_FR"), QStringLiteral("image_load_failed"));
    EXPECT_EQ(boxText(), french);
    AppTranslations::setCurrentTag(QStringLiteral("en_US"));
}

// Opening a long history reads the messages of the rows near the viewport only: the rows
// model keeps no copy of the list, and the view lays out what it shows.
TEST_F(ChatBodyTest, OpeningALongHistoryReadsOnlyTheRowsInView) {
    QList<MessageModelPtr> rows;
    for (int i = 0; i < 20'000; ++i)
        rows.append(makeMessage({QStringLiteral("h%1").arg(i), QStringLiteral("Message number %1").arg(i),
                                 i % 3 == 0, test::localMs(2025, 3, 5, 12) - i * 60'000, 250}));
    chat.list.replace(rows);
    show();
    int read = 0;
    body->setMessages(&chat.model, [this, &read](int row) {
        ++read;
        return chat.list.at(row);
    });
    EXPECT_EQ(read, 0) << "nothing is read before the view asks";
    settle();
    list()->viewport()->repaint();
    EXPECT_GT(read, 0);
    EXPECT_LT(read, 2'000) << "a pass over the history";
    EXPECT_EQ(body->rows()->messageAt(body->rows()->rowCount() - 1),
              chat.list.at(0)); // the newest at the bottom
    EXPECT_TRUE(list()->isAtBottom());
    // The rows follow the list without a copy: a live message is the new last row.
    const MessageModelPtr live = makeMessage(
        {QStringLiteral("live"), QStringLiteral("Hi"), false, test::localMs(2025, 3, 5, 13), 250});
    chat.addNewest(live);
    settle();
    EXPECT_EQ(body->rows()->messageAt(body->rows()->rowCount() - 1), live);
    EXPECT_EQ(body->rows()->rowCount(), 20'001);
}
