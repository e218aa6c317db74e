// The conversation list's rows: time, preview, badge and search rules, and the change
// signals the view sees when the store's lists change.
#include "views/conversations/conversation_list_model.h"
#include "views/conversations/conversation_row_format.h"
#include "views/conversations/conversation_search_model.h"

#include "controllers/contacts_controller.h"
#include "l10n/app_translations.h"

#include <QDateTime>
#include <QPersistentModelIndex>
#include <QSignalSpy>

#include <functional>
#include <vector>

#include <gtest/gtest.h>

namespace korva {
namespace {

using L1 = QLatin1String;

ContactsModelPtr listRow(const QString& recipient, const QString& name = {}, const QString& text = {}) {
    auto r = std::make_shared<ContactsModel>();
    r->recipient = recipient;
    r->conversWith = recipient;
    if (!name.isEmpty())
        r->recipientFullname = name;
    if (!text.isEmpty())
        r->lastMessageText = text;
    return r;
}

QStringList recipients(const QAbstractItemModel& model) {
    QStringList out;
    for (int i = 0; i < model.rowCount(); ++i)
        out.append(model.index(i, 0).data(ConversationListModel::RecipientRole).toString());
    return out;
}

class RowTexts : public ::testing::Test {
protected:
    void SetUp() override {
        previousTag = AppTranslations::currentTag();
        AppTranslations::setCurrentTag(QStringLiteral("en_US"));
    }
    void TearDown() override { AppTranslations::setCurrentTag(previousTag); }
    QString previousTag;
};

// Days are whole 24-hour periods from now, cut toward zero; the text follows the count.
TEST_F(RowTexts, TimeFollowsWholeDayPeriods) {
    const qint64 hour = 3600LL * 1000;
    const qint64 now = QDateTime(QDate(2026, 12, 16), QTime(15, 30)).toMSecsSinceEpoch();
    const auto at = [&](qint64 ago) { return QDateTime::fromMSecsSinceEpoch(now - ago); };
    struct Case {
        const char* what;
        std::optional<qint64> ago;
        QString expected;
    };
    const Case cases[] = {
        {"none", std::nullopt, QString()},
        {"a minute", hour / 60, at(hour / 60).toString(QStringLiteral("HH:mm"))},
        {"23 h (the day before on the calendar)", 23 * hour, at(23 * hour).toString(QStringLiteral("HH:mm"))},
        {"25 h", 25 * hour, QStringLiteral("Yesterday")},
        {"3 days", 72 * hour, AppTranslations::tr(QStringLiteral("sunday"))},
        {"6 days", 6 * 24 * hour + hour, AppTranslations::tr(QStringLiteral("thursday"))},
        {"exactly 7 days", 7 * 24 * hour, QStringLiteral("12/9")},
        {"a year", 365 * 24 * hour, QStringLiteral("12/16")},
        {"2 days ahead", -2 * 24 * hour - hour, AppTranslations::tr(QStringLiteral("friday"))},
        {"an hour ahead", -hour, at(-hour).toString(QStringLiteral("HH:mm"))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::optional<qint64> ts = c.ago ? std::optional<qint64>(now - *c.ago) : std::nullopt;
        EXPECT_EQ(formatConversationTime(ts, now), c.expected);
    }
    // The weekday names above are the table's, not the keys.
    EXPECT_NE(AppTranslations::tr(QStringLiteral("sunday")), QStringLiteral("sunday"));
}

TEST_F(RowTexts, PreviewPrefixAndMediaLabels) {
    const std::optional<QString> me = QStringLiteral("agent-7");
    struct Case {
        const char* what;
        std::optional<QString> sender;
        std::optional<QString> type;
        std::optional<QString> last;
        std::optional<QString> text;
        QString expected;
    };
    const Case cases[] = {
        {"customer text", QStringLiteral("cust"), std::nullopt, QStringLiteral("hi"), std::nullopt,
         QStringLiteral("hi")},
        {"own text", QStringLiteral("agent-7"), std::nullopt, QStringLiteral("hi"), std::nullopt,
         QStringLiteral("Me: hi")},
        {"own image", QStringLiteral("agent-7"), QStringLiteral("image"), std::nullopt, std::nullopt,
         QStringLiteral("Me: [Image]")},
        {"audio", QStringLiteral("cust"), QStringLiteral("audio"), QStringLiteral("x"), std::nullopt,
         AppTranslations::tr(QStringLiteral("media_audio_label"))},
        {"video", std::nullopt, QStringLiteral("video"), std::nullopt, std::nullopt,
         AppTranslations::tr(QStringLiteral("media_video_label"))},
        {"text when no last text", QStringLiteral("cust"), std::nullopt, std::nullopt, QStringLiteral("t"),
         QStringLiteral("t")},
        {"nothing", std::nullopt, std::nullopt, std::nullopt, std::nullopt, QString()},
        {"markup stays text", QStringLiteral("cust"), std::nullopt, QStringLiteral("<b>x</b>"), std::nullopt,
         QStringLiteral("<b>x</b>")},
        {"a line break reads as a space", QStringLiteral("cust"), std::nullopt,
         QStringLiteral("Line one\nLine two"), std::nullopt, QStringLiteral("Line one Line two")},
        {"so does a Windows one, once", QStringLiteral("agent-7"), std::nullopt, QStringLiteral("a\r\nb\rc"),
         std::nullopt, QStringLiteral("Me: a b c")},
        {"and every other break", QStringLiteral("cust"), std::nullopt, std::nullopt,
         QString::fromUtf16(u"a\u2028b\u2029c\u0085d\ve\ff"), QStringLiteral("a b c d e f")},
        {"two breaks, two spaces", QStringLiteral("cust"), std::nullopt, QStringLiteral("a\n\nb"),
         std::nullopt, QStringLiteral("a  b")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ContactsModel r;
        r.sender = c.sender;
        r.type = c.type;
        r.lastMessageText = c.last;
        r.text = c.text;
        EXPECT_EQ(conversationPreview(r, me), c.expected);
    }
    ContactsModel own;
    own.sender = QStringLiteral("agent-7");
    own.lastMessageText = QStringLiteral("hi");
    EXPECT_EQ(conversationPreview(own, std::nullopt), QStringLiteral("hi")) << "no stored id, no prefix";
}

TEST(RowBadge, UnreadText) {
    EXPECT_EQ(unreadBadgeText(0), QString());
    EXPECT_EQ(unreadBadgeText(-3), QString());
    EXPECT_EQ(unreadBadgeText(1), QStringLiteral("1"));
    EXPECT_EQ(unreadBadgeText(99), QStringLiteral("99"));
    EXPECT_EQ(unreadBadgeText(100), QStringLiteral("99+"));
    EXPECT_EQ(unreadBadgeText(250), QStringLiteral("99+"));
}

// Rows that both lack a recipient are different conversations: only the same object counts.
TEST(RowSelection, RowsWithoutRecipientAreNotAllSelected) {
    auto a = std::make_shared<ContactsModel>();
    auto b = std::make_shared<ContactsModel>();
    EXPECT_TRUE(isSameConversation(a.get(), a.get()));
    EXPECT_FALSE(isSameConversation(a.get(), b.get()));
    EXPECT_FALSE(isSameConversation(a.get(), nullptr));
    auto c = listRow(QStringLiteral("r1"));
    auto d = listRow(QStringLiteral("r1"));
    EXPECT_TRUE(isSameConversation(c.get(), d.get())) << "a reloaded row with the same recipient";
    EXPECT_FALSE(isSameConversation(c.get(), a.get()));

    ObservableList<ContactsModel> list;
    list.replace({a, b, c});
    ConversationListModel model;
    model.setSource([&] { return list.items(); }, {&list});
    model.setSelected(a);
    EXPECT_TRUE(model.index(0).data(ConversationListModel::SelectedRole).toBool());
    EXPECT_FALSE(model.index(1).data(ConversationListModel::SelectedRole).toBool());
    EXPECT_FALSE(model.index(2).data(ConversationListModel::SelectedRole).toBool());
}

// Name, phone or last text (else text), any case, trimmed; order kept; a missing field is "".
TEST(RowSearch, FilterTable) {
    ObservableList<ContactsModel> list;
    auto ann =
        listRow(QStringLiteral("r-ann"), QStringLiteral("Ann Lee"), QStringLiteral("Where is my ORDER?"));
    auto bob = listRow(QStringLiteral("r-bob"), QStringLiteral("Bob"));
    bob->contactPhone = QStringLiteral("+34 600 111 222");
    auto cem = listRow(QStringLiteral("r-cem"));
    cem->text = QStringLiteral("order shipped");
    auto dee = listRow(QStringLiteral("r-dee"), QStringLiteral("Dee"), QStringLiteral("thanks"));
    dee->text = QStringLiteral("order"); // the last text wins over text
    list.replace({ann, bob, cem, dee});
    ConversationListModel rows;
    rows.setSource([&] { return list.items(); }, {&list});
    ConversationSearchModel model(&rows);
    struct Case {
        QString search;
        QStringList expected;
    };
    const Case cases[] = {
        {QString(),
         {QStringLiteral("r-ann"), QStringLiteral("r-bob"), QStringLiteral("r-cem"),
          QStringLiteral("r-dee")}},
        {QStringLiteral("   "),
         {QStringLiteral("r-ann"), QStringLiteral("r-bob"), QStringLiteral("r-cem"),
          QStringLiteral("r-dee")}},
        {QStringLiteral("ann"), {QStringLiteral("r-ann")}},
        {QStringLiteral("  LEE "), {QStringLiteral("r-ann")}},
        {QStringLiteral("order"), {QStringLiteral("r-ann"), QStringLiteral("r-cem")}},
        {QStringLiteral("600 111"), {QStringLiteral("r-bob")}},
        {QStringLiteral("r-bob"), {}}, // the recipient id is not searched
        {QStringLiteral("zzz"), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.search.toStdString());
        model.setSearchText(c.search);
        EXPECT_EQ(recipients(model), c.expected);
        EXPECT_EQ(model.sourceCount(), 4);
    }
    // The search stays while the source changes.
    model.setSearchText(QStringLiteral("order"));
    bob->lastMessageText = QStringLiteral("my order?");
    list.refresh();
    EXPECT_EQ(recipients(model),
              (QStringList{QStringLiteral("r-ann"), QStringLiteral("r-bob"), QStringLiteral("r-cem")}));
}

struct Spies {
    explicit Spies(QAbstractItemModel& m)
        : reset(&m, &QAbstractItemModel::modelReset)
        , moved(&m, &QAbstractItemModel::rowsMoved)
        , inserted(&m, &QAbstractItemModel::rowsInserted)
        , removed(&m, &QAbstractItemModel::rowsRemoved)
        , changed(&m, &QAbstractItemModel::dataChanged)
        , layout(&m, &QAbstractItemModel::layoutChanged) {}
    void clear() {
        for (QSignalSpy* s : {&reset, &moved, &inserted, &removed, &changed, &layout})
            s->clear();
    }
    QSignalSpy reset, moved, inserted, removed, changed, layout;
};

// One incoming message, as the store applies it (a quiet move or insert at the top, then a
// refresh), reaches the view as one move or one insert: never a reset.
TEST(RowSignals, OneIncomingMessageIsOneStep) {
    ObservableList<ContactsModel> list;
    QList<ContactsModelPtr> rows;
    for (int i = 0; i < 6; ++i)
        rows.append(listRow(QStringLiteral("r%1").arg(i), QStringLiteral("Name %1").arg(i)));
    list.replace(rows);
    ConversationListModel model;
    model.setSource([&] { return list.items(); }, {&list});
    Spies spy(model);

    // A message for the fourth row moves it to the top.
    rows[3]->lastMessageText = QStringLiteral("new");
    list.moveToTopQuietly(3);
    list.refresh();
    EXPECT_EQ(spy.reset.count(), 0);
    EXPECT_EQ(spy.layout.count(), 0);
    ASSERT_EQ(spy.moved.count(), 1);
    EXPECT_EQ(spy.moved.at(0).at(1).toInt(), 3); // source start
    EXPECT_EQ(spy.moved.at(0).at(4).toInt(), 0); // destination
    EXPECT_EQ(recipients(model).first(), QStringLiteral("r3"));
    EXPECT_EQ(model.index(0).data(ConversationListModel::PreviewRole).toString(), QStringLiteral("new"));
    EXPECT_GE(spy.changed.count(), 1);

    // A message from a new customer inserts one row at the top.
    spy.clear();
    list.prependQuietly(listRow(QStringLiteral("fresh"), QStringLiteral("Fresh")));
    list.refresh();
    EXPECT_EQ(spy.reset.count(), 0);
    ASSERT_EQ(spy.inserted.count(), 1);
    EXPECT_EQ(spy.inserted.at(0).at(1).toInt(), 0);
    EXPECT_EQ(spy.inserted.at(0).at(2).toInt(), 0);
    EXPECT_EQ(model.rowCount(), 7);

    // A message for the row already on top, or a failed send, changes rows in place only: one
    // change over the rows, naming the roles the store's rows make (not the unread count, the
    // busy star, the stars' switch or the selection, which follow their own inputs).
    spy.clear();
    list.at(0)->lastMessageText = QStringLiteral("again");
    list.at(0)->localSendStatus = ContactsModel::kFailedSendStatus;
    list.refresh();
    EXPECT_EQ(spy.reset.count() + spy.moved.count() + spy.inserted.count() + spy.removed.count(), 0);
    ASSERT_EQ(spy.changed.count(), 1);
    const auto roles = spy.changed.at(0).at(2).value<QList<int>>();
    for (int role : {int(ConversationListModel::PreviewRole), int(ConversationListModel::FailedSendRole),
                     int(ConversationListModel::NameRole), int(ConversationListModel::TimeRole)})
        EXPECT_TRUE(roles.contains(role)) << role;
    for (int role :
         {int(ConversationListModel::UnreadRole), int(ConversationListModel::SelectedRole),
          int(ConversationListModel::FavoriteBusyRole), int(ConversationListModel::StarVisibleRole)})
        EXPECT_FALSE(roles.contains(role)) << role;
    EXPECT_EQ(model.index(0).data(ConversationListModel::PreviewRole).toString(), QStringLiteral("again"));
    EXPECT_TRUE(model.index(0).data(ConversationListModel::FailedSendRole).toBool());

    // The last row going to the top is one move too.
    spy.clear();
    list.moveToTopQuietly(6);
    list.refresh();
    EXPECT_EQ(spy.reset.count(), 0);
    EXPECT_EQ(spy.moved.count(), 1);
    EXPECT_EQ(recipients(model).first(), QStringLiteral("r5"));

    // A removed row is one removal.
    spy.clear();
    list.removeAt(2);
    EXPECT_EQ(spy.reset.count(), 0);
    EXPECT_EQ(spy.removed.count(), 1);
    EXPECT_EQ(model.rowCount(), 6);

    // A list replaced by other conversations: its rows go in one removal, the new one comes in
    // one insertion.
    spy.clear();
    list.replace({listRow(QStringLiteral("x"))});
    EXPECT_EQ(spy.reset.count(), 0);
    EXPECT_EQ(spy.removed.count(), 1);
    EXPECT_EQ(spy.inserted.count(), 1);
    EXPECT_EQ(recipients(model), QStringList{QStringLiteral("x")});

    // Only another source (a category, the archive) resets.
    spy.clear();
    ObservableList<ContactsModel> other;
    other.replace({listRow(QStringLiteral("y"))});
    model.setSource([&] { return other.items(); }, {&other});
    EXPECT_EQ(spy.reset.count(), 1);
    EXPECT_EQ(recipients(model), QStringList{QStringLiteral("y")});
}

// Narrowed by a category and a search, a move among the shown rows is still one move, and a
// row outside them moving changes nothing shown.
TEST(RowSignals, MovesThroughCategoryAndSearch) {
    ObservableList<ContactsModel> list;
    QList<ContactsModelPtr> rows;
    for (int i = 0; i < 8; ++i) {
        auto r = listRow(QStringLiteral("r%1").arg(i),
                         i % 2 ? QStringLiteral("Odd %1").arg(i) : QStringLiteral("Even %1").arg(i));
        r->timelineOf = i < 6 ? QStringLiteral("me") : QStringLiteral("someone");
        rows.append(r);
    }
    list.replace(rows);
    ConversationListModel category;
    category.setSource(
        [&] {
            QList<ContactsModelPtr> mine;
            for (const auto& r : list.items())
                if (r->timelineOf == QStringLiteral("me"))
                    mine.append(r);
            return mine;
        },
        {&list});
    ConversationSearchModel model(&category);
    model.setSearchText(QStringLiteral("odd"));
    EXPECT_EQ(recipients(model),
              (QStringList{QStringLiteral("r1"), QStringLiteral("r3"), QStringLiteral("r5")}));
    Spies spy(model);

    list.moveToTopQuietly(5); // r5 to the top: shown
    list.refresh();
    EXPECT_EQ(spy.reset.count(), 0);
    EXPECT_EQ(spy.moved.count(), 1);
    EXPECT_EQ(recipients(model),
              (QStringList{QStringLiteral("r5"), QStringLiteral("r1"), QStringLiteral("r3")}));

    spy.clear();
    list.moveToTopQuietly(7); // r7: someone else's conversation
    list.refresh();
    EXPECT_EQ(spy.reset.count() + spy.moved.count() + spy.inserted.count() + spy.removed.count(), 0);

    spy.clear();
    list.moveToTopQuietly(list.items().indexOf(rows[4])); // "Even 4": hidden by the search
    list.refresh();
    EXPECT_EQ(spy.reset.count() + spy.moved.count() + spy.inserted.count() + spy.removed.count(), 0);
    EXPECT_EQ(recipients(model),
              (QStringList{QStringLiteral("r5"), QStringLiteral("r1"), QStringLiteral("r3")}));
}

// My chats over the store's own category: while every row is the agent's the store hands its
// list itself, and once a row is another agent's only the others; each change in place or at
// the top is still one step, and the store's list is never touched by what the view holds.
TEST(RowSignals, MyChatsFollowTheStoreWithEveryRowOrSome) {
    ContactsController store{WorkspaceContext{}};
    ObservableList<ContactsModel>& active = store.activeConversations();
    QList<ContactsModelPtr> rows;
    for (int i = 0; i < 4; ++i)
        rows.append(listRow(QStringLiteral("r%1").arg(i)));
    active.replace(rows);
    ConversationListModel model;
    model.setSource([&] { return store.conversationsFor(DesktopConversationCategory::mine); }, {&active});
    Spies spy(model);
    const auto steps = [&] {
        return spy.reset.count() * 1000 + spy.moved.count() * 100 + spy.inserted.count() * 10 +
               spy.removed.count();
    };
    const auto storeRecipients = [&](bool mineOnly) {
        QStringList out;
        for (const auto& r : active.items())
            if (!mineOnly || !r->timelineOf)
                out.append(*r->recipient);
        return out;
    };

    struct Step {
        const char* what;
        std::function<void()> change;
        int steps; // resets, moves, insertions, removals as digits
        int at;    // the row the one step names (-1: none)
    };
    const Step table[] = {
        {"a new customer on top", [&] { active.prependQuietly(listRow(QStringLiteral("n1"))); }, 10, 0},
        {"a row taken by another agent", [&] { rows[2]->timelineOf = QStringLiteral("someone-else"); }, 1, 3},
        {"a new customer while one is hidden", [&] { active.prependQuietly(listRow(QStringLiteral("n2"))); },
         10, 0},
        {"the last row to the top", [&] { active.moveToTopQuietly(active.count() - 1); }, 100, 0},
        {"a hidden row to the top", [&] { active.moveToTopQuietly(active.items().indexOf(rows[2])); }, 0, -1},
        {"the hidden row the agent's again", [&] { rows[2]->timelineOf.reset(); }, 10, 0},
        {"the rows in place only", [&] { rows[0]->lastMessageText = QStringLiteral("new"); }, 0, -1},
    };
    for (const Step& step : table) {
        SCOPED_TRACE(step.what);
        spy.clear();
        step.change();
        active.refresh();
        EXPECT_EQ(steps(), step.steps);
        EXPECT_EQ(spy.layout.count(), 0);
        for (QSignalSpy* one : {&spy.moved, &spy.inserted, &spy.removed}) {
            if (!one->isEmpty()) {
                EXPECT_EQ(one->first().at(one == &spy.moved ? 4 : 1).toInt(), step.at);
            }
        }
        EXPECT_EQ(recipients(model), storeRecipients(true));
        EXPECT_GE(spy.changed.count(), 1);
    }
    EXPECT_EQ(storeRecipients(false),
              (QStringList{QStringLiteral("r2"), QStringLiteral("r3"), QStringLiteral("n2"),
                           QStringLiteral("n1"), QStringLiteral("r0"), QStringLiteral("r1")}));
    // Every row the agent's: the category is the store's list, not a copy of it.
    EXPECT_EQ(store.conversationsFor(DesktopConversationCategory::mine).constData(),
              active.items().constData());
}

// The request feed publishes every request again as new objects: rows of the same conversation
// stay where they are (a persistent index, the view's current row, stays on its row) and show
// the new objects, and a new or gone request is one insertion or removal. Rows are matched by recipient, and
// a row without one only by itself.
TEST(RowSignals, RebuiltRowsKeepTheirPlace) {
    ObservableList<ContactsModel> list;
    QList<ContactsModelPtr> rows;
    for (int i = 0; i < 5; ++i)
        rows.append(
            listRow(QStringLiteral("q%1").arg(i), QStringLiteral("Name %1").arg(i), QStringLiteral("hi")));
    list.replace(rows);
    ConversationListModel model;
    model.setSource([&] { return list.items(); }, {&list});
    Spies spy(model);
    const QPersistentModelIndex current(model.index(3));
    const auto republish = [&](const std::function<void(QList<ContactsModelPtr>&)>& edit) {
        QList<ContactsModelPtr> next;
        for (const auto& r : list.items())
            next.append(std::make_shared<ContactsModel>(*r));
        edit(next);
        list.replace(next);
    };
    struct Case {
        const char* what;
        std::function<void(QList<ContactsModelPtr>&)> edit;
        int inserted, removed, moved;
        std::vector<const char*> expected;
        int currentRow;
    };
    const Case cases[] = {
        {"the same requests again",
         [](QList<ContactsModelPtr>&) {},
         0,
         0,
         0,
         {"q0", "q1", "q2", "q3", "q4"},
         3},
        {"one renamed",
         [](QList<ContactsModelPtr>& n) { n[1]->recipientFullname = QStringLiteral("Renamed"); },
         0,
         0,
         0,
         {"q0", "q1", "q2", "q3", "q4"},
         3},
        {"a new one at the end",
         [](QList<ContactsModelPtr>& n) { n.append(listRow(QStringLiteral("q9"))); },
         1,
         0,
         0,
         {"q0", "q1", "q2", "q3", "q4", "q9"},
         3},
        {"one served (gone from the tab)",
         [](QList<ContactsModelPtr>& n) { n.removeAt(0); },
         0,
         1,
         0,
         {"q1", "q2", "q3", "q4", "q9"},
         2},
        {"one updated goes first",
         [](QList<ContactsModelPtr>& n) { n.move(3, 0); },
         0,
         0,
         1,
         {"q4", "q1", "q2", "q3", "q9"},
         3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        spy.clear();
        republish(c.edit);
        EXPECT_EQ(spy.reset.count() + spy.layout.count(), 0);
        EXPECT_EQ(spy.inserted.count(), c.inserted);
        EXPECT_EQ(spy.removed.count(), c.removed);
        EXPECT_EQ(spy.moved.count(), c.moved);
        ASSERT_EQ(spy.changed.count(), 1);
        EXPECT_FALSE(spy.changed.at(0).at(2).value<QList<int>>().contains(ConversationListModel::UnreadRole));
        QStringList expected;
        for (const char* id : c.expected)
            expected.append(QString::fromLatin1(id));
        EXPECT_EQ(recipients(model), expected);
        EXPECT_EQ(current.row(), c.currentRow);
        EXPECT_EQ(current.data(ConversationListModel::RecipientRole).toString(), QStringLiteral("q3"));
        // The rows shown are the new objects, with what they hold.
        for (int i = 0; i < model.rowCount(); ++i) {
            EXPECT_EQ(model.rowAt(i), list.at(i));
            EXPECT_EQ(model.index(i).data(ConversationListModel::NameRole).toString(),
                      list.at(i)->recipientFullname.value_or(AppTranslations::tr(QStringLiteral("unknown"))));
        }
    }
    // Rows without a recipient are told apart by their object alone.
    auto a = std::make_shared<ContactsModel>();
    auto b = std::make_shared<ContactsModel>();
    list.replace({a, b});
    spy.clear();
    list.replace({b, std::make_shared<ContactsModel>()});
    EXPECT_EQ(spy.reset.count(), 0);
    EXPECT_EQ(model.rowCount(), 2);
    EXPECT_EQ(model.rowAt(0), b);
    EXPECT_EQ(spy.removed.count(), 1);
    EXPECT_EQ(spy.inserted.count(), 1);
}

TEST(RowSignals, UnreadAndBusyRepaintWithoutStructure) {
    ObservableList<ContactsModel> list;
    auto a = listRow(QStringLiteral("a"));
    auto noId = std::make_shared<ContactsModel>();
    list.replace({a, noId});
    ObservableCountMap counts;
    ConversationListModel model;
    model.setSource([&] { return list.items(); }, {&list});
    model.setUnreadCounts(&counts);
    Spies spy(model);
    counts.increment(QStringLiteral("a"));
    counts.increment(QStringLiteral("a"));
    EXPECT_EQ(model.index(0).data(ConversationListModel::UnreadRole).toLongLong(), 2);
    EXPECT_EQ(model.index(1).data(ConversationListModel::UnreadRole).toLongLong(), 0);
    model.setFavoriteBusyIds({QStringLiteral("a")});
    EXPECT_TRUE(model.index(0).data(ConversationListModel::FavoriteBusyRole).toBool());
    EXPECT_EQ(spy.reset.count() + spy.moved.count() + spy.inserted.count() + spy.removed.count(), 0);
    EXPECT_EQ(spy.changed.count(), 3);

    // Stars: only with a request id, and never when the pane turns them off (the archive).
    EXPECT_TRUE(model.index(0).data(ConversationListModel::StarVisibleRole).toBool());
    EXPECT_FALSE(model.index(1).data(ConversationListModel::StarVisibleRole).toBool());
    model.setStarsEnabled(false);
    EXPECT_FALSE(model.index(0).data(ConversationListModel::StarVisibleRole).toBool());
    EXPECT_EQ(model.index(1).data(ConversationListModel::NameRole).toString(),
              AppTranslations::tr(QStringLiteral("unknown")));
}

} // namespace
} // namespace korva
