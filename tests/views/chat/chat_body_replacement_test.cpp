// The chat body over the chat engine's own message list when the server's page replaces the
// cached rows: a reader up in the history stays on the message they read, also when the row
// at the top of the view is not in the page, and a reader at the newest end stays there.
#include "chat_test_support.h"

#include "controllers/message_list_model.h"
#include "l10n/app_translations.h"
#include "views/chat/message_list_view.h"

#include <QScrollBar>
#include <QSignalSpy>

using namespace korva;
using test::makeMessage;

namespace {

class ChatBodyReplacementTest : public test::WidgetTest {
protected:
    void SetUp() override {
        WidgetTest::SetUp();
        AppTranslations::setCurrentTag(QStringLiteral("en_US"));
        window.resize(900, 640);
        body = new ChatBody(&window);
        body->setGeometry(window.rect());
        body->setMessages(&model, [this](int row) { return model.messageAt(row); });
        body->setViewer(test::viewer());
    }
    void TearDown() override {
        delete body;
        WidgetTest::TearDown();
    }
    static void settle() {
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
    }
    static MessageModelPtr numbered(const QString& id, int i, const QString& text) {
        return makeMessage({id, text, i % 3 == 0, test::localMs(2025, 3, 5, 12) - i * 60'000, 250});
    }
    // The cached rows, newest first: c0 (newest) .. c59, some of them several lines high.
    QList<MessageModelPtr> cached() const {
        QList<MessageModelPtr> rows;
        for (int i = 0; i < 60; ++i)
            rows << numbered(QStringLiteral("c%1").arg(i), i,
                             QStringLiteral("Message number %1 ").arg(i).repeated(1 + i % 4));
        return rows;
    }
    // The server's page: new objects for the same messages (a text the server changed among
    // them), two newer messages on top, and the given ids left out.
    QList<MessageModelPtr> serverPage(const QStringList& missing) const {
        QList<MessageModelPtr> rows;
        rows << makeMessage({QStringLiteral("s1"), QStringLiteral("newer, from the server"), false,
                             test::localMs(2025, 3, 5, 12, 30), 250})
             << makeMessage({QStringLiteral("s0"), QStringLiteral("newer"), false,
                             test::localMs(2025, 3, 5, 12, 20), 250});
        for (int i = 0; i < 60; ++i) {
            const QString id = QStringLiteral("c%1").arg(i);
            if (!missing.contains(id))
                rows << numbered(id, i, QStringLiteral("Message number %1 ").arg(i).repeated(1 + i % 4));
        }
        rows[10]->text = QStringLiteral("edited by the server");
        return rows;
    }
    MessageListView* list() const { return body->listView(); }
    int topOf(const QString& id) const {
        list()->settleLayout();
        return list()->visualRect(body->rows()->index(body->rows()->rowOfId(id))).top();
    }

    test::Page window;
    MessageListModel model;
    ChatBody* body = nullptr;
};

// Scrolled up, the reader keeps the message they read in place; a first look at the view is
// all the rows it needs to follow, even when the page drops the row at the top of the view.
TEST_F(ChatBodyReplacementTest, AReaderUpInTheHistoryStaysWhereTheyRead) {
    for (const bool topRowDropped : {false, true}) {
        SCOPED_TRACE(topRowDropped ? "the top row is not in the page" : "every row is in the page");
        model.replaceAll(cached());
        window.show();
        settle();
        QScrollBar* bar = list()->verticalScrollBar();
        ASSERT_GT(bar->maximum(), 0);
        bar->setValue(bar->maximum() / 2);
        settle();
        const MessageModelPtr top = body->rows()->messageAt(list()->indexAt(QPoint(1, 0)).row());
        const int middle = list()->indexAt(QPoint(10, list()->viewport()->height() / 2)).row();
        const QString read = *body->rows()->messageAt(middle)->messageId;
        ASSERT_NE(read, *top->messageId);
        const int before = topOf(read);

        QSignalSpy resets(body->rows(), &QAbstractItemModel::modelReset);
        model.replaceAll(serverPage(topRowDropped ? QStringList{*top->messageId, QStringLiteral("c59")}
                                                  : QStringList{QStringLiteral("c59")}));
        settle();
        EXPECT_EQ(resets.count(), 0);
        EXPECT_EQ(model.at(0)->messageId, QStringLiteral("s1"));
        EXPECT_EQ(topOf(read), before);
        EXPECT_LT(bar->value(), bar->maximum());
        model.clear();
        settle();
    }
}

// At the newest end before the page came, the reader sees the page's newest message after it.
TEST_F(ChatBodyReplacementTest, AReaderAtTheNewestSeesThePagesNewest) {
    model.replaceAll(cached());
    window.show();
    settle();
    QScrollBar* bar = list()->verticalScrollBar();
    ASSERT_EQ(bar->value(), bar->maximum());
    model.replaceAll(serverPage({}));
    settle();
    list()->settleLayout();
    EXPECT_EQ(bar->value(), bar->maximum());
    const QModelIndex last = body->rows()->index(body->rows()->rowCount() - 1);
    EXPECT_EQ(body->rows()->messageAt(last.row())->messageId, QStringLiteral("s1"));
    EXPECT_LE(list()->visualRect(last).bottom(), list()->viewport()->height());
}

} // namespace
