// The store's model-typed access, through the declared StorageService API only.
#include "models/contacts_model.h"
#include "models/project_info_model.h"
#include "models/user_info_model.h"
#include "storage/key_value_store.h"
#include "storage/storage_service.h"

#include <QFile>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>

using namespace korva;

namespace {

class StorageModelsTest : public ::testing::Test {
protected:
    void SetUp() override { StorageService::setBoxForTesting(nullptr); }
    void TearDown() override { StorageService::setBoxForTesting(nullptr); }

    static UserInfoModel user(const char* id) {
        UserInfoModel u;
        u.id = QString::fromLatin1(id);
        u.email = QStringLiteral("agent@example.com");
        u.roles = QStringList{QStringLiteral("agent")};
        return u;
    }
    static ProjectInfoModel project(const char* id) {
        return ProjectInfoModel::fromJson(
            QJsonDocument::fromJson(
                QByteArray(R"({"id_user": "u7", "tags": ["x"], "id_project": {"status": 100,
                "name": "Shop", "channels": [{"name": "whatsapp"}], "id": ")") +
                id + R"("}})")
                .object());
    }
    static ContactsModelPtr conversation(const char* recipient) {
        auto c = std::make_shared<ContactsModel>();
        c->recipient = QString::fromLatin1(recipient);
        c->participants = {QStringLiteral("a")};
        c->favorited = true;
        c->autoEnableAiChatbot = true; // never stored
        return c;
    }
    // FNV-1a, 64 bits, over the UTF-8 bytes, in decimal: the store's token scope.
    static QString tokenScope(const QString& token) {
        quint64 h = 14695981039346656037ULL;
        for (const char c : token.toUtf8()) {
            h ^= quint64(quint8(c));
            h *= 1099511628211ULL;
        }
        return QString::number(h);
    }
};

} // namespace

// The user is stored as the exact text of its toJson and read back to the same values.
TEST_F(StorageModelsTest, UserRoundTripAndStoredText) {
    EXPECT_EQ(StorageService::userInfo(), std::nullopt);
    StorageService::saveUserInfo(user("u1"));
    EXPECT_EQ(StorageService::readString(StorageService::kUserInfo),
              QString::fromUtf8(user("u1").toJson().toJsonText()));
    const auto back = StorageService::userInfo();
    ASSERT_TRUE(back);
    EXPECT_EQ(back->id, QStringLiteral("u1"));
    EXPECT_EQ(back->roles, QStringList{QStringLiteral("agent")});
}

TEST_F(StorageModelsTest, SelectedProjectRoundTrip) {
    EXPECT_EQ(StorageService::selectedProject(), std::nullopt);
    StorageService::saveSelectedProject(project("0123456789abcdef01234567"));
    const auto back = StorageService::selectedProject();
    ASSERT_TRUE(back);
    EXPECT_EQ(back->projectId(), QStringLiteral("0123456789abcdef01234567"));
    EXPECT_EQ(back->idUser, QStringLiteral("u7"));
    EXPECT_EQ(back->toJson().toJsonText(), project("0123456789abcdef01234567").toJson().toJsonText());
}

// A stored user or project that is not JSON, not an object, or wrongly typed fails the read
// with the decoding error (callers treat it as unexpected).
TEST_F(StorageModelsTest, CorruptStoredRecordsFailToDecode) {
    for (const char* text : {"not json", "[1]", "", R"({"id": 5})", R"("u1")"}) {
        StorageService::writeString(StorageService::kUserInfo, QString::fromLatin1(text));
        EXPECT_THROW(StorageService::userInfo(), JsonDecodeError) << text;
        StorageService::writeString(StorageService::kSelectedProject, QString::fromLatin1(text));
        EXPECT_THROW(StorageService::selectedProject(), JsonDecodeError) << text;
    }
    StorageService::writeString(StorageService::kSelectedProject,
                                QStringLiteral(R"({"id_project": {"status": "1"}})"));
    try {
        StorageService::selectedProject();
        ADD_FAILURE() << "a text project status was read";
    } catch (const JsonDecodeError& e) {
        EXPECT_TRUE(e.keyPath().endsWith(QStringLiteral("id_project.status"))) << e.what();
    }
}

// Without a stored user and a login token there is no scope: nothing is written or read.
TEST_F(StorageModelsTest, NoScopeMeansNoCache) {
    StorageService::saveCachedProjects({project("a"), project("b")});
    StorageService::saveCachedConversations(QStringLiteral("p"), QStringLiteral("u"), {conversation("r")});
    EXPECT_TRUE(StorageService::loadCachedProjects().isEmpty());
    EXPECT_TRUE(StorageService::loadCachedConversations(QStringLiteral("p"), QStringLiteral("u")).isEmpty());
    // A scope that appears later finds nothing left over from before.
    StorageService::saveToken(QStringLiteral("JWT later"));
    EXPECT_TRUE(StorageService::loadCachedProjects().isEmpty());
    EXPECT_TRUE(StorageService::loadCachedConversations(QStringLiteral("p"), QStringLiteral("u")).isEmpty());
}

// The cached projects live under the user's id, in their toJson order.
TEST_F(StorageModelsTest, CachedProjectsUnderTheUserScope) {
    StorageService::saveUserInfo(user("u1"));
    StorageService::saveCachedProjects({project("a"), project("b")});
    const auto stored = StorageService::readString(QStringLiteral("cached_projects_u1"));
    ASSERT_TRUE(stored);
    EXPECT_TRUE(stored->startsWith(QStringLiteral(R"([{"user_available":null,)")));
    const auto loaded = StorageService::loadCachedProjects();
    ASSERT_EQ(loaded.size(), 2);
    EXPECT_EQ(loaded[0].projectId(), QStringLiteral("a"));
    EXPECT_EQ(loaded[1].projectId(), QStringLiteral("b"));
    ASSERT_TRUE(loaded[1].tags);
    EXPECT_TRUE(loaded[1].tags->isEmpty());
}

// A user with an empty id and a login token: the cache keys use the token's stable hash.
TEST_F(StorageModelsTest, TokenScopeWhenTheUserHasNoId) {
    StorageService::saveUserInfo(user(""));
    StorageService::saveToken(QStringLiteral("JWT abc.def"));
    StorageService::saveCachedProjects({project("a")});
    EXPECT_TRUE(StorageService::readString(QStringLiteral("cached_projects_") +
                                           tokenScope(QStringLiteral("JWT abc.def"))));
    EXPECT_EQ(StorageService::loadCachedProjects().size(), 1);
}

// Cached conversations: keyed by scope, project and user; empty ids write nothing; the
// loaded entries are new objects with the local fields not restored.
TEST_F(StorageModelsTest, CachedConversations) {
    StorageService::saveUserInfo(user("u1"));
    const QList<ContactsModelPtr> rows{conversation("r1"), conversation("r2")};
    StorageService::saveCachedConversations(QString(), QStringLiteral("u"), rows);
    StorageService::saveCachedConversations(QStringLiteral("p"), QString(), rows);
    EXPECT_TRUE(StorageService::loadCachedConversations(QString(), QStringLiteral("u")).isEmpty());
    EXPECT_TRUE(StorageService::loadCachedConversations(QStringLiteral("p"), QString()).isEmpty());

    StorageService::saveCachedConversations(QStringLiteral("p1"), QStringLiteral("agent"), rows);
    EXPECT_TRUE(StorageService::readString(QStringLiteral("cached_convs_u1_p1_agent")));
    const auto loaded =
        StorageService::loadCachedConversations(QStringLiteral("p1"), QStringLiteral("agent"));
    ASSERT_EQ(loaded.size(), 2);
    EXPECT_EQ(loaded[0]->recipient, QStringLiteral("r1"));
    EXPECT_EQ(loaded[1]->recipient, QStringLiteral("r2"));
    EXPECT_TRUE(loaded[0]->favorited);
    EXPECT_EQ(loaded[0]->autoEnableAiChatbot, std::nullopt);
    EXPECT_NE(loaded[0].get(), rows[0].get());
    EXPECT_TRUE(
        StorageService::loadCachedConversations(QStringLiteral("p2"), QStringLiteral("agent")).isEmpty());
}

// A cached list never fails on bad content: non-object items are skipped, anything else
// that does not decode gives an empty list.
TEST_F(StorageModelsTest, BadCachedContentGivesEmptyLists) {
    StorageService::saveUserInfo(user("u1"));
    const QString convKey = QStringLiteral("cached_convs_u1_p_a");
    StorageService::writeString(convKey, QStringLiteral(R"([3, {"recipient": "r"}, "x", null])"));
    const auto one = StorageService::loadCachedConversations(QStringLiteral("p"), QStringLiteral("a"));
    ASSERT_EQ(one.size(), 1);
    EXPECT_EQ(one[0]->recipient, QStringLiteral("r"));

    for (const char* text : {"", "not json", R"({"recipient": "r"})", R"([{"status": 1.5}])", "[{]"}) {
        StorageService::writeString(convKey, QString::fromLatin1(text));
        EXPECT_TRUE(
            StorageService::loadCachedConversations(QStringLiteral("p"), QStringLiteral("a")).isEmpty())
            << text;
        StorageService::writeString(QStringLiteral("cached_projects_u1"), QString::fromLatin1(text));
        EXPECT_TRUE(StorageService::loadCachedProjects().isEmpty()) << text;
    }
    StorageService::writeString(QStringLiteral("cached_projects_u1"),
                                QStringLiteral(R"([{"id_project": {}}, 1])"));
    EXPECT_EQ(StorageService::loadCachedProjects().size(), 1);
}

// Even a stored user that cannot be decoded does not make a list load fail.
TEST_F(StorageModelsTest, ListLoadsSurviveACorruptUser) {
    StorageService::saveToken(QStringLiteral("JWT t"));
    StorageService::writeString(StorageService::kUserInfo, QStringLiteral("{broken"));
    EXPECT_NO_THROW({
        EXPECT_TRUE(StorageService::loadCachedProjects().isEmpty());
        EXPECT_TRUE(
            StorageService::loadCachedConversations(QStringLiteral("p"), QStringLiteral("u")).isEmpty());
    });
}

// The list is saved from copies made at the call: what a reopen reads back (and a read right
// after the call) is the list as it was then, though its rows change in place at once after,
// also when a second save follows before anything reached the disk.
TEST_F(StorageModelsTest, SavedListIsTheListAsItWasAtTheCall) {
    struct Case {
        const char* name;
        bool secondSave;
        bool readAtOnce;
    };
    const auto rowsNamed = [](const QString& prefix) {
        QList<ContactsModelPtr> rows;
        for (int i = 0; i < 300; ++i) {
            auto r = conversation("r");
            r->recipient = prefix + QString::number(i);
            r->text = QStringLiteral("said \"%1\"\n").arg(i);
            r->attributes = std::make_shared<conv::Attributes>();
            r->attributes->channel = QStringLiteral("line");
            r->metadata = std::make_shared<conv::Metadata>();
            r->metadata->type = QStringLiteral("image");
            rows.append(r);
        }
        return rows;
    };
    // The stored form of a list, the local fields left out as every load leaves them.
    const auto shapeOf = [](const QList<ContactsModelPtr>& rows) {
        QStringList out;
        for (const auto& r : rows)
            out << r->recipient.value_or(QString()) + u'|' + r->text.value_or(QString()) + u'|' +
                       (r->attributes ? r->attributes->channel.value_or(QString()) : QString()) + u'|' +
                       (r->metadata ? r->metadata->type.value_or(QString()) : QString());
        return out;
    };
    for (const Case& c :
         {Case{"one save", false, false}, Case{"one save, read at once", false, true},
          Case{"a second save at once", true, false}, Case{"a second save, read at once", true, true}}) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        StorageService::setBoxForTesting(std::make_shared<KeyValueStore>(dir.path()));
        StorageService::saveUserInfo(user("u1"));
        const QList<ContactsModelPtr> first = rowsNamed(QStringLiteral("a"));
        const QList<ContactsModelPtr> second = rowsNamed(QStringLiteral("b"));
        const QStringList expected = shapeOf(c.secondSave ? second : first);

        StorageService::saveCachedConversations(QStringLiteral("p"), QStringLiteral("u1"), first);
        if (c.secondSave)
            StorageService::saveCachedConversations(QStringLiteral("p"), QStringLiteral("u1"), second);
        if (c.readAtOnce) {
            EXPECT_EQ(
                shapeOf(StorageService::loadCachedConversations(QStringLiteral("p"), QStringLiteral("u1"))),
                expected);
        }
        // The list goes on changing in place while the writer works.
        for (const auto* rows : {&first, &second}) {
            for (const auto& r : *rows) {
                r->text = QStringLiteral("changed");
                r->attributes->channel = QStringLiteral("whatsapp");
                r->metadata->type = QStringLiteral("video");
            }
        }
        ASSERT_TRUE(StorageService::flush());
        StorageService::setBoxForTesting(std::make_shared<KeyValueStore>(dir.path())); // a reopen
        EXPECT_EQ(shapeOf(StorageService::loadCachedConversations(QStringLiteral("p"), QStringLiteral("u1"))),
                  expected);
        StorageService::setBoxForTesting(nullptr); // closed before its folder goes
    }
}

// Both saves of the list (copies encoded by the writer, and a text made beforehand, as a worker
// makes it) hand the store the value's JSON string ready made: the files are byte for byte
// those of the same list written as a plain text, the awkward characters included.
TEST_F(StorageModelsTest, BothListSavesWriteTheFileOfThePlainText) {
    QList<ContactsModelPtr> rows;
    for (int i = 0; i < 40; ++i) {
        auto r = conversation("r");
        r->recipient = QStringLiteral("r%1").arg(i);
        r->text = QString::fromUtf8("said \"%1\"\n\\ tab\t bell\x07 back\b 中文 😀").arg(i);
        rows.append(r);
    }
    rows.append(nullptr); // a missing row stays a null item
    QByteArray plain = "[";
    for (const auto& r : std::as_const(rows))
        plain += (plain.size() > 1 ? "," : "") + (r ? r->toJson().toJsonText() : QByteArray("null"));
    plain += ']';
    const QString key = QStringLiteral("cached_convs_u1_p_u1");

    const auto storeFile = [&](const std::function<void()>& save) {
        QTemporaryDir dir;
        StorageService::setBoxForTesting(std::make_shared<KeyValueStore>(dir.path()));
        StorageService::saveUserInfo(user("u1"));
        save();
        EXPECT_EQ(StorageService::readString(key), QString::fromUtf8(plain)) << "read before the write";
        EXPECT_TRUE(StorageService::flush());
        StorageService::setBoxForTesting(nullptr);
        QFile main(dir.filePath(QString::fromLatin1(KeyValueStore::kFileName)));
        QFile backup(dir.filePath(QString::fromLatin1(KeyValueStore::kBackupFileName)));
        EXPECT_TRUE(main.open(QIODevice::ReadOnly));
        EXPECT_TRUE(backup.open(QIODevice::ReadOnly));
        const QByteArray bytes = main.readAll();
        EXPECT_EQ(backup.readAll(), bytes);
        StorageService::setBoxForTesting(std::make_shared<KeyValueStore>(dir.path())); // a reopen
        const auto loaded =
            StorageService::loadCachedConversations(QStringLiteral("p"), QStringLiteral("u1"));
        EXPECT_EQ(loaded.size(), rows.size() - 1);
        if (!loaded.isEmpty()) {
            EXPECT_EQ(loaded.last()->text, rows.at(rows.size() - 2)->text);
        }
        StorageService::setBoxForTesting(nullptr);
        return bytes;
    };
    const QByteArray asPlainText =
        storeFile([&] { StorageService::writeString(key, QString::fromUtf8(plain)); });
    ASSERT_TRUE(asPlainText.contains("\\\"said \\\\\\\"0\\\\\\\"\\\\n"))
        << asPlainText.left(300).toStdString();
    EXPECT_EQ(storeFile([&] {
                  StorageService::saveCachedConversations(QStringLiteral("p"), QStringLiteral("u1"), rows);
              }),
              asPlainText);
    EXPECT_EQ(storeFile([&] {
                  StorageService::saveCachedConversationsText(QStringLiteral("p"), QStringLiteral("u1"),
                                                              StorageService::cachedConversationsText(rows));
              }),
              asPlainText);
}
