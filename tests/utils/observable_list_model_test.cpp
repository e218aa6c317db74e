// The list announces each change by rows, and the generic list model follows it; Qt's model
// tester checks every step against the model rules.
#include "support/observable_list_model.h"
#include "utils/observable_list.h"

#include <QAbstractItemModelTester>
#include <QPersistentModelIndex>
#include <QSet>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <vector>

using namespace korva;

namespace {

struct Row {
    QString name;
    int unread = 0;
};
using Rows = ObservableList<Row>;

std::shared_ptr<Row> row(const char* name, int unread = 0) {
    return std::make_shared<Row>(Row{QString::fromLatin1(name), unread});
}

constexpr int kUnreadRole = Qt::UserRole + 1;

std::vector<ObservableListModel<Row>::Role> roles() {
    return {{Qt::DisplayRole, "name", [](const Row& r) { return QVariant(r.name); }},
            {kUnreadRole, "unread", [](const Row& r) { return QVariant(r.unread); }}};
}

QStringList names(const QAbstractItemModel& model) {
    QStringList out;
    for (int i = 0; i < model.rowCount(); ++i)
        out.append(model.data(model.index(i, 0)).toString());
    return out;
}

} // namespace

TEST(ObservableListModel, FollowsEveryRowChangeUnderTheModelTester) {
    Rows list;
    ObservableListModel<Row> model(list, roles());
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    QSignalSpy inserts(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy removals(&model, &QAbstractItemModel::rowsRemoved);
    QSignalSpy moves(&model, &QAbstractItemModel::rowsMoved);
    QSignalSpy changes(&model, &QAbstractItemModel::dataChanged);
    QSignalSpy coarse(&list, &ObservableListBase::changed);

    list.append(row("b"));
    list.prepend(row("a"));
    list.insert(2, row("d"));
    list.insert(2, row("c"));
    EXPECT_EQ(names(model), (QStringList{"a", "b", "c", "d"}));
    ASSERT_EQ(inserts.size(), 4);
    EXPECT_EQ(inserts.last().at(1).toInt(), 2);

    // A view's index follows the moved row, and the rows it passes.
    const QPersistentModelIndex a(model.index(0, 0));
    const QPersistentModelIndex d(model.index(3, 0));
    list.move(0, 3); // down: a goes last
    EXPECT_EQ(names(model), (QStringList{"b", "c", "d", "a"}));
    EXPECT_EQ(a.row(), 3);
    EXPECT_EQ(d.row(), 2);
    list.move(2, 0); // up
    EXPECT_EQ(names(model), (QStringList{"d", "b", "c", "a"}));
    EXPECT_EQ(d.row(), 0);
    EXPECT_EQ(a.row(), 3);
    list.move(1, 1); // nothing
    EXPECT_EQ(moves.size(), 2);

    list.removeAt(1);
    EXPECT_EQ(names(model), (QStringList{"d", "c", "a"}));
    ASSERT_EQ(removals.size(), 1);
    EXPECT_EQ(removals.last().at(1).toInt(), 1);

    list.at(2)->unread = 5;
    list.refreshAt(2);
    ASSERT_EQ(changes.size(), 1);
    EXPECT_EQ(changes.last().at(0).toModelIndex().row(), 2);
    EXPECT_EQ(model.data(model.index(2, 0), kUnreadRole).toInt(), 5);
    list.refresh();
    ASSERT_EQ(changes.size(), 2);
    EXPECT_EQ(changes.last().at(1).toModelIndex().row(), 2);

    // The store's quiet changes still keep the model right; only changed() waits.
    const qsizetype coarseBefore = coarse.size();
    list.prependQuietly(row("e"));
    list.moveToTopQuietly(3);
    EXPECT_EQ(coarse.size(), coarseBefore);
    EXPECT_EQ(names(model), (QStringList{"a", "e", "d", "c"}));
    EXPECT_EQ(resets.size(), 0);

    list.replace({row("x"), row("y")});
    EXPECT_EQ(resets.size(), 1);
    EXPECT_EQ(names(model), (QStringList{"x", "y"}));
    list.clear();
    EXPECT_EQ(model.rowCount(), 0);
    EXPECT_EQ(resets.size(), 1); // a clear is a removal of the rows, not a reset
    EXPECT_EQ(removals.last().at(2).toInt(), 1);

    EXPECT_EQ(model.roleNames().value(kUnreadRole), QByteArray("unread"));
    EXPECT_FALSE(model.data(model.index(0, 0), Qt::DisplayRole).isValid());
}

// Arranging into a target keeps the rows that stay as the same objects (a view's index follows
// them), adds and drops the rest, and announces no reset and no changed() on its own.
TEST(ObservableListModel, ArrangingIntoATargetMovesInsertsAndDrops) {
    struct Case {
        const char* label;
        std::vector<int> target; // indexes into the five rows a-e; -1 is a new row
    };
    const std::vector<Case> cases{
        {"same order", {0, 1, 2, 3, 4}},
        {"last to top", {4, 0, 1, 2, 3}},
        {"reversed", {4, 3, 2, 1, 0}},
        {"new rows between", {-1, 2, -1, 0}},
        {"all new", {-1, -1}},
        {"empty", {}},
        {"dropped between, new on top", {-1, 0, 2, 4}},
        {"dropped on top, moved", {-1, 4, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Rows list;
        const QList<std::shared_ptr<Row>> start{row("a"), row("b"), row("c"), row("d"), row("e")};
        list.replace(start);
        ObservableListModel<Row> model(list, roles());
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
        QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
        QSignalSpy coarse(&list, &ObservableListBase::changed);
        const QPersistentModelIndex third(model.index(2, 0));
        QList<std::shared_ptr<Row>> target;
        QStringList expected;
        for (int i : c.target) {
            target.append(i < 0 ? row("new") : start.at(i));
            expected.append(target.last()->name);
        }
        list.arrangeQuietly(target);
        EXPECT_EQ(list.items(), target);
        EXPECT_EQ(names(model), expected);
        EXPECT_EQ(resets.size(), 0);
        EXPECT_EQ(coarse.size(), 0);
        const qsizetype cAt = target.indexOf(start.at(2));
        EXPECT_EQ(third.isValid() ? third.row() : -1, cAt);
    }
}

// Rows a view holds no index of and a list that goes first leave the model safe.
TEST(ObservableListModel, AListThatGoesFirstLeavesAnEmptyModel) {
    auto list = std::make_unique<Rows>();
    list->append(row("a", 2));
    ObservableListModel<Row> model(*list, roles());
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    EXPECT_EQ(model.data(model.index(0, 0), kUnreadRole).toInt(), 2);
    EXPECT_FALSE(model.data(model.index(0, 0), Qt::ToolTipRole).isValid());
    list.reset();
    EXPECT_EQ(model.rowCount(), 0);
}

// A move in a longer list: the rows end where a rotation puts them, each still owned exactly as
// before (none lost, none doubled), a copy of the rows taken before the move stays as it was,
// and the model sees the move with the list unchanged before it and changed after it.
TEST(ObservableListModel, AMoveInALongListKeepsEveryRowAndItsOwners) {
    struct Case {
        const char* label;
        int from;
        int to;
    };
    const std::vector<Case> cases{
        {"last to top", 99, 0}, {"top to last", 0, 99},    {"middle up", 70, 3},
        {"middle down", 3, 70}, {"neighbours up", 41, 40}, {"neighbours down", 40, 41},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        QList<std::shared_ptr<Row>> start;
        for (int i = 0; i < 100; ++i)
            start.append(row(QByteArray::number(i).constData()));
        Rows list;
        list.replace(start);
        ObservableListModel<Row> model(list, roles());
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
        QSignalSpy moves(&model, &QAbstractItemModel::rowsMoved);
        const QPersistentModelIndex moving(model.index(c.from, 0));
        QStringList seenBefore;
        QObject::connect(&list, &ObservableListBase::aboutToMove, &model, [&] { seenBefore = names(model); });
        const QList<std::shared_ptr<Row>> copy = list.items(); // shares the list's storage

        list.move(c.from, c.to);

        std::vector<std::shared_ptr<Row>> expected(start.cbegin(), start.cend());
        if (c.from < c.to)
            std::rotate(expected.begin() + c.from, expected.begin() + c.from + 1,
                        expected.begin() + c.to + 1);
        else
            std::rotate(expected.begin() + c.to, expected.begin() + c.from, expected.begin() + c.from + 1);
        ASSERT_EQ(list.count(), 100);
        for (int i = 0; i < 100; ++i) {
            EXPECT_EQ(list.at(i), expected.at(std::size_t(i))) << "row " << i;
            // The first storage (start and copy share it), the list's own since the move, and
            // expected: three owners each.
            EXPECT_EQ(start.at(i).use_count(), 3) << "row " << i;
        }
        EXPECT_EQ(copy, start);
        EXPECT_EQ(moves.size(), 1);
        EXPECT_EQ(moving.row(), c.to);
        EXPECT_EQ(names(model).at(c.to), start.at(c.from)->name);
        QStringList startNames;
        for (const auto& r : std::as_const(start))
            startNames.append(r->name);
        EXPECT_EQ(seenBefore, startNames);
    }
}

// Rows put on top by the pulse's quiet moves and insertions are placed in the list's storage
// only later (when many have come, or at the next other change or items()): at each step of a
// long mixed run the list reads as a plain vector doing the same steps, by at(), count() and
// items(), across the point where those rows are placed, and the model follows every step.
TEST(ObservableListModel, QuietTopChangesReadAsAPlainVectorAcrossTheirPlacing) {
    struct Case {
        const char* label;
        int rows;
        int steps;
        bool otherChanges; // inserts, removals and moves elsewhere between the quiet ones
        bool tester;       // Qt's model tester on every step (slow for long runs)
    };
    const std::vector<Case> cases{
        {"short list, quiet moves only", 5, 300, false, true},
        {"long list, past one placing", 300, 700, false, true},
        {"long list, mixed changes", 300, 700, true, true},
        {"longer list, many placings", 3000, 3000, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        std::vector<std::shared_ptr<Row>> oracle;
        QList<std::shared_ptr<Row>> start;
        for (int i = 0; i < c.rows; ++i)
            start.append(row(QByteArray::number(i).constData()));
        oracle.assign(start.cbegin(), start.cend());
        Rows list;
        list.replace(start);
        start.clear();
        ObservableListModel<Row> model(list, roles());
        std::unique_ptr<QAbstractItemModelTester> tester;
        if (c.tester)
            tester = std::make_unique<QAbstractItemModelTester>(
                &model, QAbstractItemModelTester::FailureReportingMode::Fatal);
        QSignalSpy moves(&list, &ObservableListBase::moved);
        QSignalSpy inserts(&list, &ObservableListBase::inserted);
        std::mt19937 rng(7);
        const auto pick = [&rng](std::size_t n) {
            return int(std::uniform_int_distribution<std::size_t>(0, n - 1)(rng));
        };
        int made = c.rows;
        int expectedMoves = 0;
        int expectedInserts = 0;
        for (int step = 0; step < c.steps; ++step) {
            const int kind = pick(c.otherChanges ? 10 : 8);
            if (kind < 6 && !oracle.empty()) { // the pulse: a row to the top, near it more often
                const int from =
                    pick(2) == 0 ? pick(std::min<std::size_t>(oracle.size(), 8)) : pick(oracle.size());
                list.moveToTopQuietly(from);
                std::rotate(oracle.begin(), oracle.begin() + from, oracle.begin() + from + 1);
                expectedMoves += from != 0;
            } else if (kind < 8) { // the pulse of a new conversation
                auto fresh = row(QByteArray::number(made++).constData());
                list.prependQuietly(fresh);
                oracle.insert(oracle.begin(), fresh);
                ++expectedInserts;
            } else if (kind == 8 && !oracle.empty()) {
                const int at = pick(oracle.size());
                if (pick(2) == 0) {
                    list.removeAt(at);
                    oracle.erase(oracle.begin() + at);
                } else {
                    auto fresh = row(QByteArray::number(made++).constData());
                    list.insert(at, fresh);
                    oracle.insert(oracle.begin() + at, fresh);
                    ++expectedInserts;
                }
            } else if (!oracle.empty()) {
                const int from = pick(oracle.size());
                const int to = pick(oracle.size());
                list.move(from, to);
                if (from < to)
                    std::rotate(oracle.begin() + from, oracle.begin() + from + 1, oracle.begin() + to + 1);
                else
                    std::rotate(oracle.begin() + to, oracle.begin() + from, oracle.begin() + from + 1);
                expectedMoves += from != to;
            }
            ASSERT_EQ(list.count(), int(oracle.size())) << "step " << step;
            // A few rows each step, every row now and then: at() must not place anything.
            for (int probe = 0; probe < 4 && !oracle.empty(); ++probe) {
                const int i = probe == 0 ? 0 : probe == 1 ? int(oracle.size()) - 1 : pick(oracle.size());
                ASSERT_EQ(list.at(i), oracle.at(std::size_t(i))) << "step " << step << ", row " << i;
            }
            if (step % 97 == 0) {
                for (std::size_t i = 0; i < oracle.size(); ++i)
                    ASSERT_EQ(list.at(qsizetype(i)), oracle.at(i)) << "step " << step << ", row " << i;
            }
            if (step % 251 == 0) {
                ASSERT_EQ(list.items(), QList<std::shared_ptr<Row>>(oracle.cbegin(), oracle.cend()))
                    << "step " << step;
            }
        }
        EXPECT_EQ(moves.size(), expectedMoves);
        EXPECT_EQ(inserts.size(), expectedInserts);
        // A copy of the rows taken before quiet moves keeps every row it had, none emptied.
        const QList<std::shared_ptr<Row>> before = list.items();
        for (int i = 0; i < 40 && !oracle.empty(); ++i) {
            const int from = pick(oracle.size());
            list.moveToTopQuietly(from);
            std::rotate(oracle.begin(), oracle.begin() + from, oracle.begin() + from + 1);
        }
        for (const auto& r : before)
            ASSERT_TRUE(r);
        ASSERT_EQ(list.items(), QList<std::shared_ptr<Row>>(oracle.cbegin(), oracle.cend()));
        ASSERT_EQ(names(model).size(), int(oracle.size()));
        for (std::size_t i = 0; i < oracle.size(); ++i)
            ASSERT_EQ(names(model).at(qsizetype(i)), oracle.at(i)->name);
        // Owned exactly once by the list (and once by the oracle, once by `before` if it had it),
        // none doubled or lost by the placing.
        QSet<const Row*> inBefore;
        for (const auto& r : before)
            inBefore.insert(r.get());
        for (const auto& r : oracle)
            ASSERT_EQ(r.use_count(), 2 + (inBefore.contains(r.get()) ? 1 : 0)) << r->name.toStdString();
    }
}
