// The message list model: its id index (every identity id, the echo id included), row
// numbers after insertions at both ends and removals, and its change signals.
#include "controllers/message_list_model.h"

#include <QAbstractItemModelTester>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPersistentModelIndex>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace korva {
namespace {

using L1 = QLatin1String;

MessageModelPtr msg(const char* json) {
    return MessageModel::fromJson(QJsonDocument::fromJson(json).object());
}

MessageModelPtr plain(const QString& id) {
    auto m = std::make_shared<MessageModel>();
    m->messageId = id;
    return m;
}

TEST(MessageListModel, IndexFindsEveryIdAndRowsFollowChanges) {
    MessageListModel list;
    QSignalSpy inserted(&list, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(&list, &QAbstractItemModel::rowsRemoved);
    QSignalSpy changed(&list, &QAbstractItemModel::dataChanged);
    QSignalSpy resets(&list, &QAbstractItemModel::modelReset);

    const auto full = msg(R"({"message_id":"m","_id":"i","attributes":{"dire21_message_id":"d",
        "vavodudi_message_id":"v","whatsapp_message_echo_id":"e"},"metadata":{"message_resource":{"message_id":"r"}}})");
    list.appendPage({plain(QStringLiteral("a")), plain(QStringLiteral("b"))});
    list.prepend(full);
    list.appendPage({plain(QStringLiteral("c")), plain(QStringLiteral("a"))}); // "a" again is another object
    list.prependRows({plain(QStringLiteral("t1")), plain(QStringLiteral("t2"))});
    ASSERT_EQ(list.count(), 7);
    EXPECT_EQ(list.at(0)->messageId, L1("t1"));
    EXPECT_EQ(list.at(2), full);
    for (const char* id : {"m", "i", "d", "v", "e", "r"}) {
        EXPECT_EQ(list.find(QString::fromLatin1(id)), full) << id;
        EXPECT_EQ(list.rowOfId(QString::fromLatin1(id)), 2) << id;
    }
    EXPECT_FALSE(list.find(QString()));
    EXPECT_EQ(list.rowOfId(QStringLiteral("a")), 3); // the first row known by it
    EXPECT_EQ(list.rowOfId(QStringLiteral("c")), 5);
    for (int row = 0; row < list.count(); ++row)
        EXPECT_EQ(list.rowOf(list.at(row).get()), row);

    // Each insertion is one signal with its rows.
    ASSERT_EQ(inserted.count(), 4);
    EXPECT_EQ(inserted.at(3).at(1).toInt(), 0);
    EXPECT_EQ(inserted.at(3).at(2).toInt(), 1);
    EXPECT_EQ(inserted.at(2).at(1).toInt(), 3);

    // Ids that change in place are indexed again.
    full->metadata->messageResource->messageId = QStringLiteral("r2");
    list.messageChanged(full.get());
    EXPECT_FALSE(list.find(QStringLiteral("r")));
    EXPECT_EQ(list.find(QStringLiteral("r2")), full);
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.at(0).at(0).toModelIndex().row(), 2);

    EXPECT_TRUE(list.remove(full.get()));
    EXPECT_FALSE(list.find(QStringLiteral("e")));
    EXPECT_EQ(list.rowOfId(QStringLiteral("c")), 4);
    EXPECT_EQ(removed.count(), 1);
    EXPECT_FALSE(list.remove(full.get()));
    EXPECT_EQ(resets.count(), 0);

    list.replaceAll({plain(QStringLiteral("x")), plain(QStringLiteral("y"))});
    EXPECT_EQ(resets.count(), 0); // rows out and in: a list on screen is never reset
    EXPECT_FALSE(list.find(QStringLiteral("t1")));
    EXPECT_EQ(list.rowOfId(QStringLiteral("y")), 1);
    list.prepend(plain(QStringLiteral("z")));
    EXPECT_EQ(list.rowOfId(QStringLiteral("y")), 2);
}

// A new list over shown rows: rows that continue (the same object, or the server's copy known
// by the same id) keep their place and change in place, the others go out and come in; the
// rows a reader looks at are followed, never reset. Only a list that was empty resets.
TEST(MessageListModel, ReplacementKeepsTheRowsThatContinue) {
    struct Case {
        const char* name;
        QStringList shown;  // newest first
        QStringList wanted; // newest first; "=x": the shown object itself, "x": a new copy
        int resets;
        int changedRows; // rows that hold a new object in place
        int inserted;
        int removed;
    };
    const QList<Case> cases = {
        {"server page over the cache",
         {"c5", "c4", "c3", "c2", "c1"},
         {"n2", "n1", "c5", "c4", "c3", "c1"},
         0,
         4,
         2,
         1},
        {"same objects and one new on top", {"a", "b", "c"}, {"new", "=a", "=b", "=c"}, 0, 0, 1, 0},
        {"one row moved", {"a", "b", "c", "d"}, {"=b", "=a", "=c", "=d"}, 0, 0, 1, 1},
        {"nothing in common", {"a", "b"}, {"x", "y", "z"}, 0, 0, 3, 2},
        {"everything gone", {"a", "b"}, {}, 0, 0, 0, 2},
        {"an empty list", {}, {"x", "y"}, 1, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MessageListModel list;
        QAbstractItemModelTester tester(&list, QAbstractItemModelTester::FailureReportingMode::Fatal);
        QList<MessageModelPtr> shown;
        for (const QString& id : c.shown)
            shown << plain(id);
        list.appendPage(shown);
        // A reader's place on every shown row that continues.
        QHash<QString, QPersistentModelIndex> places;
        for (int row = 0; row < list.count(); ++row)
            places.insert(c.shown[row], QPersistentModelIndex(list.index(row)));

        QList<MessageModelPtr> wanted;
        for (const QString& w : c.wanted)
            wanted << (w.startsWith(QLatin1Char('=')) ? list.find(w.mid(1)) : plain(w));
        QSignalSpy resets(&list, &QAbstractItemModel::modelReset);
        QSignalSpy inserted(&list, &QAbstractItemModel::rowsInserted);
        QSignalSpy removed(&list, &QAbstractItemModel::rowsRemoved);
        QSignalSpy changed(&list, &QAbstractItemModel::dataChanged);
        list.replaceAll(wanted);

        EXPECT_EQ(list.items(), wanted);
        EXPECT_EQ(resets.count(), c.resets);
        const auto rowsIn = [](const QSignalSpy& spy) {
            int n = 0;
            for (const auto& args : spy)
                n += args.at(2).toInt() - args.at(1).toInt() + 1;
            return n;
        };
        EXPECT_EQ(rowsIn(inserted), c.inserted);
        EXPECT_EQ(rowsIn(removed), c.removed);
        int changedRows = 0;
        for (const auto& args : changed)
            changedRows += args.at(1).toModelIndex().row() - args.at(0).toModelIndex().row() + 1;
        EXPECT_EQ(changedRows, c.changedRows);
        // The index follows the new list: every id finds its row, old objects are gone.
        for (int row = 0; row < list.count(); ++row) {
            EXPECT_EQ(list.rowOf(list.at(row).get()), row);
            EXPECT_EQ(list.find(*list.at(row)->messageId), list.at(row));
        }
        for (const auto& m : std::as_const(shown)) {
            if (!wanted.contains(m)) {
                EXPECT_EQ(list.rowOf(m.get()), -1);
            }
        }
        // Places on continued rows end on the same message; places on rows gone are invalid.
        for (auto it = places.cbegin(); c.resets == 0 && it != places.cend(); ++it) {
            const int now = list.rowOfId(it.key());
            if (now < 0) {
                EXPECT_FALSE(it->isValid()) << it.key().toStdString();
            } else if (it->isValid()) {
                EXPECT_EQ(it->row(), now) << it.key().toStdString();
            }
        }
    }
}

TEST(MessageListModel, RolesShowTheMessage) {
    MessageListModel list;
    list.setOwnSenderId(QStringLiteral("me"));
    list.appendPage(
        {msg(R"({"message_id":"m1","sender":"me","text":"<b>hi</b>","type":"text","status":250,
                             "timestamp":5,"metadata":{"context":{"message_id":"q"}},"translatedText":"salut"})"),
         msg(R"({"_id":"temp_1","sender":"you","type":"text","metadata":{"type":"image","src":"https://x/a.png"}})"),
         msg(R"({"text":"no ids"})")});
    const auto at = [&](int row, int role) { return list.data(list.index(row), role); };
    EXPECT_EQ(at(0, MessageListModel::KeyRole).toString(), L1("m1"));
    EXPECT_EQ(at(1, MessageListModel::KeyRole).toString(), L1("temp_1"));
    EXPECT_EQ(at(2, MessageListModel::KeyRole).toString(), L1("idx_2"));
    EXPECT_EQ(at(0, Qt::DisplayRole).toString(), L1("<b>hi</b>"));
    EXPECT_TRUE(at(0, MessageListModel::IsOwnRole).toBool());
    EXPECT_FALSE(at(1, MessageListModel::IsOwnRole).toBool());
    EXPECT_EQ(at(0, MessageListModel::DeliveryStateRole).toInt(), int(MessageDeliveryState::read));
    EXPECT_EQ(at(0, MessageListModel::QuotedIdRole).toString(), L1("q"));
    EXPECT_EQ(at(0, MessageListModel::TranslatedTextRole).toString(), L1("salut"));
    EXPECT_EQ(at(1, MessageListModel::TypeRole).toString(), L1("image"));
    EXPECT_EQ(at(1, MessageListModel::MediaUrlRole).toString(), L1("https://x/a.png"));
    EXPECT_TRUE(at(1, MessageListModel::IsTemporaryRole).toBool());
    EXPECT_FALSE(at(2, MessageListModel::StatusRole).isValid());
    EXPECT_EQ(at(0, MessageListModel::MessageRole).value<MessageModelPtr>(), list.at(0));
}

} // namespace
} // namespace korva
