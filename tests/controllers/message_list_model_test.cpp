// The message list model: its id index (every identity id, the echo id included), row
// numbers after insertions at both ends and removals, and its change signals.
#include "controllers/message_list_model.h"

#include <QJsonDocument>
#include <QJsonObject>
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
    EXPECT_EQ(resets.count(), 1);
    EXPECT_FALSE(list.find(QStringLiteral("t1")));
    EXPECT_EQ(list.rowOfId(QStringLiteral("y")), 1);
    list.prepend(plain(QStringLiteral("z")));
    EXPECT_EQ(list.rowOfId(QStringLiteral("y")), 2);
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
