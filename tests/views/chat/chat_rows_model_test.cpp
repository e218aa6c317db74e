// The body's rows over the engine's list: oldest first, the loading row on top, and every
// change of the list followed row by row (checked by Qt's model tester) so the view keeps
// its rows instead of starting over.
#include "chat_test_support.h"

#include "views/chat/chat_rows_model.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>

using namespace korva;
using test::makeMessage;

namespace {

int gWarnings = 0;
void countWarnings(QtMsgType type, const QMessageLogContext&, const QString& msg) {
    if (type != QtDebugMsg && type != QtInfoMsg) {
        ++gWarnings;
        std::fprintf(stderr, "model: %s\n", qPrintable(msg));
    }
}

QStringList order(const ChatRowsModel& rows) {
    QStringList ids;
    for (int r = 0; r < rows.rowCount(); ++r)
        ids << (rows.isLoadingRow(r) ? QStringLiteral("<loading>") : *rows.messageAt(r)->messageId);
    return ids;
}

MessageModelPtr m(const char* id) {
    return makeMessage({QString::fromLatin1(id), QString::fromLatin1(id)});
}

} // namespace

TEST(ChatRowsModelTest, FollowsTheNewestFirstListRowByRow) {
    test::ChatList chat;
    chat.list.replace({m("c"), m("b"), m("a")}); // newest first
    ChatRowsModel rows;
    rows.setSource(&chat.model, [&chat](int r) { return chat.list.at(r); });
    gWarnings = 0;
    const auto previous = qInstallMessageHandler(countWarnings);
    {
        QAbstractItemModelTester tester(&rows, QAbstractItemModelTester::FailureReportingMode::Warning);
        QSignalSpy resets(&rows, &QAbstractItemModel::modelReset);
        EXPECT_EQ(order(rows), (QStringList{"a", "b", "c"}));

        chat.list.prepend(m("d")); // a live message: the bottom
        EXPECT_EQ(order(rows), (QStringList{"a", "b", "c", "d"}));
        chat.list.append(m("z")); // an older page: the top
        EXPECT_EQ(order(rows), (QStringList{"z", "a", "b", "c", "d"}));
        rows.setLoadingMore(true);
        EXPECT_EQ(order(rows), (QStringList{"<loading>", "z", "a", "b", "c", "d"}));
        chat.list.append(m("y"));
        EXPECT_EQ(order(rows), (QStringList{"<loading>", "y", "z", "a", "b", "c", "d"}));
        EXPECT_EQ(rows.rowForSource(0), 6);
        EXPECT_EQ(rows.sourceRowFor(1), 5);
        EXPECT_EQ(rows.newestFirstIndex(6), 0);
        rows.setLoadingMore(false);
        chat.list.removeAt(2); // "b"
        EXPECT_EQ(order(rows), (QStringList{"y", "z", "a", "c", "d"}));
        chat.list.move(4, 0); // the oldest becomes the newest
        EXPECT_EQ(order(rows), (QStringList{"z", "a", "c", "d", "y"}));
        chat.list.move(0, 2);
        EXPECT_EQ(order(rows), (QStringList{"z", "a", "y", "c", "d"}));
        // A row changed in place may now hold ids it did not have.
        EXPECT_EQ(rows.rowOfId(QStringLiteral("server-id")), -1); // the index is built here
        chat.list.at(0)->attributes = std::make_shared<msg::Attributes>();
        chat.list.at(0)->attributes->vavodudiMessageId = QStringLiteral("server-id");
        chat.list.refreshAt(0);
        EXPECT_EQ(rows.rowOfId(QStringLiteral("server-id")), 4);
        EXPECT_EQ(rows.rowOfId(QStringLiteral("a")), 1);
        EXPECT_EQ(resets.count(), 0); // none of this was a reset
        chat.list.replace({m("n2"), m("n1")});
        EXPECT_EQ(order(rows), (QStringList{"n1", "n2"}));
        EXPECT_EQ(resets.count(), 1);
        chat.list.clear();
        EXPECT_EQ(rows.rowCount(), 0);
        EXPECT_EQ(rows.messageCount(), 0);
    }
    qInstallMessageHandler(previous);
    EXPECT_EQ(gWarnings, 0);
}

TEST(ChatRowsModelTest, DatesFollowChangesOfTheRow) {
    test::ChatList chat;
    auto msg = makeMessage({QStringLiteral("a"), QStringLiteral("x"), false, test::localMs(2025, 3, 5)});
    chat.list.prepend(msg);
    ChatRowsModel rows;
    rows.setSource(&chat.model, [&chat](int r) { return chat.list.at(r); });
    EXPECT_EQ(rows.dateAt(0), QStringLiteral("2025-03-05"));
    msg->timestamp = test::localMs(2025, 3, 6);
    chat.list.refreshAt(0);
    EXPECT_EQ(rows.dateAt(0), QStringLiteral("2025-03-06"));
}
