// The list models the views show, each under Qt's model tester (a broken contract stops the
// program), driven through the changes they really see: rows inserted, moved, removed,
// changed in place, rebuilt as new objects, and a reset. After every step the rows must be
// the expected ones, and a row held by a persistent index must still be under it.
#include "controllers/message_list_model.h"
#include "views/contacts/contact_rows_model.h"
#include "views/conversations/conversation_list_model.h"
#include "views/conversations/conversation_search_model.h"

#include <QAbstractItemModelTester>
#include <QPersistentModelIndex>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <random>

namespace korva {
namespace {

// Fatal makes the first breach end the program at the signal that caused it. The tester has no
// parent, so it watches the model just as long as the caller keeps the returned pointer.
std::unique_ptr<QAbstractItemModelTester> testerFor(QAbstractItemModel* model) {
    return std::make_unique<QAbstractItemModelTester>(model,
                                                      QAbstractItemModelTester::FailureReportingMode::Fatal);
}

QStringList column(const QAbstractItemModel& model, int role) {
    QStringList out;
    for (int i = 0; i < model.rowCount(); ++i)
        out.append(model.index(i, 0).data(role).toString());
    return out;
}

ContactsModelPtr conversation(const QString& recipient, const QString& name) {
    auto r = std::make_shared<ContactsModel>();
    r->recipient = recipient;
    r->conversWith = recipient;
    r->recipientFullname = name;
    r->lastMessageText = QStringLiteral("hello");
    return r;
}

// A copy of the row as a new object, as the request feed or a reload brings it.
ContactsModelPtr rebuilt(const ContactsModelPtr& row) {
    // Same contents at another address: a model that told rows apart by pointer would take such a
    // row as one gone and one new, and lose the persistent indexes on it.
    return std::make_shared<ContactsModel>(*row);
}

// One change to a list, with the name that goes into the failure trace. Steps run in order on one
// list, so each starts from what the ones before it left.
struct Step {
    const char* what;
    std::function<void()> run;
};

MessageModelPtr message(const QString& id, const QString& text = QStringLiteral("t")) {
    auto m = std::make_shared<MessageModel>();
    m->messageId = id;
    m->text = text;
    return m;
}

QStringList ids(std::initializer_list<const char*> list) {
    QStringList out;
    for (const char* id : list)
        out.append(QString::fromLatin1(id));
    return out;
}

// The cases build on each other: each expected list is the outcome of every case so far, so adding
// or moving one changes those after it.
TEST(ListModelsUnderTester, MessageList) {
    MessageListModel model;
    const auto tester = testerFor(&model);
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    struct Case {
        const char* what;
        std::function<void()> run;
        QStringList expected; // message ids, newest first
    };
    // Kept outside the list so that later cases can change and remove this row through the very
    // object the model holds.
    const auto held = message(QStringLiteral("b"));
    const Case cases[] = {
        {"a first page on an empty list (a reset)",
         [&] {
             model.replaceAll({message(QStringLiteral("a")), held, message(QStringLiteral("c"))});
         },
         ids({"a", "b", "c"})},
        {"a live message at the top", [&] { model.prepend(message(QStringLiteral("n1"))); },
         ids({"n1", "a", "b", "c"})},
        {"an older page",
         [&] {
             model.appendPage({message(QStringLiteral("d")), message(QStringLiteral("e"))});
         },
         ids({"n1", "a", "b", "c", "d", "e"})},
        {"two sends at the top",
         [&] {
             model.prependRows({message(QStringLiteral("t1")), message(QStringLiteral("t2"))});
         },
         ids({"t1", "t2", "n1", "a", "b", "c", "d", "e"})},
        {"rows in the middle", [&] { model.insertRows(4, {message(QStringLiteral("m"))}); },
         ids({"t1", "t2", "n1", "a", "m", "b", "c", "d", "e"})},
        {"a status in place",
         [&] {
             // The shared object is changed first and the model is told afterwards; the ids and
             // their order must stay as they were.
             held->status = 2;
             model.messageChanged(held.get());
         },
         ids({"t1", "t2", "n1", "a", "m", "b", "c", "d", "e"})},
        {"a row removed", [&] { model.removeRow(1); }, ids({"t1", "n1", "a", "m", "b", "c", "d", "e"})},
        {"a message removed", [&] { EXPECT_TRUE(model.remove(held.get())); },
         ids({"t1", "n1", "a", "m", "c", "d", "e"})},
        {"the server's page over the shown rows",
         [&] {
             // The rows before this are t1, n1, a, m, c, d, e. The page brings n1, a and c as new
             // objects with known ids, drops t1, m, d and e, and adds x and y, all without a
             // reset.
             model.replaceAll({message(QStringLiteral("x")), message(QStringLiteral("n1")),
                               message(QStringLiteral("a")), message(QStringLiteral("c")),
                               message(QStringLiteral("y"))});
         },
         ids({"x", "n1", "a", "c", "y"})},
        {"cleared", [&] { model.clear(); }, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.run();
        QStringList shown;
        for (const auto& m : model.items())
            shown.append(m->messageId.value_or(QString()));
        EXPECT_EQ(shown, c.expected);
        EXPECT_EQ(column(model, MessageListModel::TextRole).size(), c.expected.size());
    }
    EXPECT_EQ(resets.count(), 1) << "only the empty list's first page resets";
}

// The conversation list over a list the store changes as it does, with the search model on
// top of it, both under the tester. The oracle: the list's rows (recipients), and those whose
// name starts with "Odd" while the search asks for "odd".
TEST(ListModelsUnderTester, ConversationListAndSearch) {
    ObservableList<ContactsModel> list;
    QList<ContactsModelPtr> start;
    for (int i = 0; i < 12; ++i)
        start.append(conversation(QStringLiteral("r%1").arg(i),
                                  (i % 2 ? QStringLiteral("Odd %1") : QStringLiteral("Even %1")).arg(i)));
    list.replace(start);
    ConversationListModel rows;
    const auto rowsTester = testerFor(&rows);
    rows.setSource([&] { return list.items(); }, {&list});
    ConversationSearchModel search(&rows);
    const auto searchTester = testerFor(&search);
    // Attached after setSource, so whatever that first call signals is not counted and the zero
    // expected below speaks for the steps alone.
    QSignalSpy rowResets(&rows, &QAbstractItemModel::modelReset);
    // Starts at 100, clear of r0 to r11, and goes up at each use, so no two rows share a
    // recipient.
    int fresh = 100;

    // The fixed seed lets a failing run be repeated. pick gives 0 to n - 1, so n must be at least
    // 1.
    std::mt19937 random(7);
    const auto pick = [&](int n) { return int(std::uniform_int_distribution<int>(0, n - 1)(random)); };
    const Step steps[] = {
        {"a message moves a row to the top",
         [&] {
             // Text and place both change before the one refresh, so the model has to cope with a
             // moved row whose contents differ too.
             list.at(7)->lastMessageText = QStringLiteral("new");
             list.moveToTopQuietly(7);
             list.refresh();
         }},
        {"a new customer at the top",
         [&] {
             // The name is Odd whatever the number, so the row also enters the narrowed search.
             list.prependQuietly(
                 conversation(QStringLiteral("r%1").arg(fresh), QStringLiteral("Odd %1").arg(fresh)));
             ++fresh;
             list.refresh();
         }},
        {"a name changed in place, in or out of the search",
         [&] {
             // The name is turned to the other kind, so the row enters or leaves the search. In
             // the first pass the top rows are now r100, r7, r0, r1, so r1 goes from Odd 1 to Even
             // renamed.
             const bool odd = list.at(3)->recipientFullname->startsWith(QLatin1String("Odd"));
             list.at(3)->recipientFullname =
                 odd ? QStringLiteral("Even renamed") : QStringLiteral("Odd renamed");
             list.refresh();
         }},
        {"a row removed", [&] { list.removeAt(5); }},
        {"a row moved down", [&] { list.move(0, 6); }},
        {"the list rebuilt as new objects, two rows swapped and one gone",
         [&] {
             // The first pass has twelve rows here: 1 and 8 swap, 4 goes and a new one comes in at
             // 2, which makes twelve again. The model gets it all in one replace, with every
             // object new.
             QList<ContactsModelPtr> next;
             for (const auto& r : list.items())
                 next.append(rebuilt(r));
             next.swapItemsAt(1, 8);
             next.removeAt(4);
             next.insert(2, conversation(QStringLiteral("r%1").arg(fresh++), QStringLiteral("Even new")));
             list.replace(next);
         }},
        {"random moves, inserts, removals and rebuilds",
         [&] {
             // The rows are compared after all forty changes, while the testers check the models
             // at the signals in between.
             for (int k = 0; k < 40; ++k) {
                 switch (pick(4)) {
                 case 0:
                     list.move(pick(list.count()), pick(list.count()));
                     break;
                 case 1:
                     list.insert(
                         pick(list.count() + 1),
                         conversation(
                             QStringLiteral("r%1").arg(fresh),
                             (fresh % 2 ? QStringLiteral("Odd %1") : QStringLiteral("Even %1")).arg(fresh)));
                     ++fresh;
                     break;
                 case 2:
                     if (list.count() > 12) // the steps above need a dozen rows
                         list.removeAt(pick(list.count()));
                     break;
                 default: {
                     // Works on a copy: one row becomes a new object and moves as well, and the
                     // list learns of both in one replace.
                     QList<ContactsModelPtr> next = list.items();
                     const int a = pick(int(next.size()));
                     next[a] = rebuilt(next[a]);
                     next.move(a, pick(int(next.size())));
                     list.replace(next);
                 }
                 }
             }
         }},
    };
    const auto expectRows = [&] {
        QStringList all;
        QStringList odd;
        for (const auto& r : list.items()) {
            all.append(*r->recipient);
            if (r->recipientFullname->startsWith(QLatin1String("Odd")))
                odd.append(*r->recipient);
        }
        EXPECT_EQ(column(rows, ConversationListModel::RecipientRole), all);
        EXPECT_EQ(column(search, ConversationListModel::RecipientRole),
                  search.searchText().isEmpty() ? all : odd);
    };
    // The narrowed pass starts from the list the first pass left, not from the twelve rows above.
    for (const bool narrowed : {false, true}) {
        // The space in front and the small letters are part of the check: Odd 1 matches only if
        // the search ignores both.
        search.setSearchText(narrowed ? QStringLiteral(" odd ") : QString());
        for (const Step& step : steps) {
            SCOPED_TRACE(std::string(narrowed ? "narrowed: " : "all rows: ") + step.what);
            // A shown row other than the one that moves keeps its persistent index.
            const int watchedRow = search.rowCount() > 2 ? 2 : 0;
            // Taken before the step, as the index must live through it. With no row shown it is
            // invalid, its id reads empty, and the check below is skipped.
            const QPersistentModelIndex watched(search.index(watchedRow, 0));
            const QString watchedId = watched.data(ConversationListModel::RecipientRole).toString();
            step.run();
            expectRows();
            // A step may rightly remove the watched row or filter it out, and then nothing is
            // asked of its index. If the row is still shown, an invalid index means it was taken
            // out and put back instead of moved.
            const bool stillShown = column(search, ConversationListModel::RecipientRole).contains(watchedId);
            if (stillShown && !watchedId.isEmpty()) {
                ASSERT_TRUE(watched.isValid());
                EXPECT_EQ(watched.data(ConversationListModel::RecipientRole).toString(), watchedId);
            }
        }
    }
    EXPECT_EQ(rowResets.count(), 0) << "the store's changes never reset the rows";
    // Another source is another list: the one reset.
    ObservableList<ContactsModel> other;
    // The search still asks for odd, so this row needs an Odd name to be shown.
    other.replace({conversation(QStringLiteral("o1"), QStringLiteral("Odd one"))});
    rows.setSource([&] { return other.items(); }, {&other});
    EXPECT_EQ(rowResets.count(), 1);
    EXPECT_EQ(column(search, ConversationListModel::RecipientRole), QStringList{QStringLiteral("o1")});
}

// This model filters by itself, with no search model on top, and its rows are compared by name
// through the display role.
TEST(ListModelsUnderTester, ContactRows) {
    ObservableList<ContactsModel> list;
    QList<ContactsModelPtr> start;
    for (int i = 0; i < 8; ++i)
        start.append(conversation(QStringLiteral("+3460000%1").arg(i),
                                  (i % 2 ? QStringLiteral("Odd %1") : QStringLiteral("Even %1")).arg(i)));
    list.replace(start);
    ContactRowsModel model;
    const auto tester = testerFor(&model);
    model.setSource(&list);
    // Attached after setSource, and setting the empty query first must not reset either, so the
    // one reset counted is the change to ODD.
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    const Step steps[] = {
        {"a message moves a row to the top",
         [&] {
             list.moveToTopQuietly(5);
             list.refresh();
         }},
        {"a new customer",
         [&] { list.prepend(conversation(QStringLiteral("+34600009"), QStringLiteral("Odd 9"))); }},
        {"a name changed in place",
         [&] {
             list.at(2)->recipientFullname = QStringLiteral("Odd now");
             list.refresh();
         }},
        {"a row removed", [&] { list.removeAt(1); }},
        {"rebuilt objects, one moved down",
         [&] {
             QList<ContactsModelPtr> next;
             for (const auto& r : list.items())
                 next.append(rebuilt(r));
             next.move(0, 4);
             list.replace(next);
         }},
    };
    // The second pass goes on from the first one's list, which still holds Odd 9, so the new
    // customer step then adds a second row with the same recipient and name.
    for (const QString& query : {QString(), QStringLiteral("ODD")}) {
        model.setQuery(query);
        for (const Step& step : steps) {
            SCOPED_TRACE(query.toStdString() + ": " + step.what);
            step.run();
            QStringList expected;
            for (const auto& r : list.items())
                if (query.isEmpty() || r->recipientFullname->startsWith(QLatin1String("Odd")))
                    expected.append(*r->recipientFullname);
            EXPECT_EQ(column(model, Qt::DisplayRole), expected);
        }
    }
    EXPECT_EQ(resets.count(), 1) << "only the new query resets";
}

} // namespace
} // namespace korva
