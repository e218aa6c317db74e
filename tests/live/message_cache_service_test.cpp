#include "live/message_cache_service.h"

#include "live/message_cache_errors.h"
#include "storage/storage_service.h"
#include "support/child_writer.h"
#include "support/ci.h"
#include "support/fault_rounds.h"
#include "support/log_capture.h"
#include "support/small_disk.h"
#include "support/task_runner.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>
#include <sqlite3.h>
#include <sys/stat.h>

using namespace korva;
using namespace std::chrono_literals;

namespace {

const QString kScope = QStringLiteral("u1");
const QString kConv = QStringLiteral("p1_c1");

QString s(const char* text) {
    return QString::fromUtf8(text);
}

MessageModelPtr msg(const QJsonObject& object) {
    return MessageModel::fromJson(object);
}

// A message known by message_id, at a time, with a text.
MessageModelPtr msg(const char* messageId, qint64 time, const char* text = "hi") {
    return msg(QJsonObject{{QStringLiteral("message_id"), s(messageId)},
                           {QStringLiteral("timestamp"), time},
                           {QStringLiteral("text"), s(text)}});
}

QStringList idsOf(const QList<MessageModelPtr>& messages) {
    QStringList ids;
    for (const auto& m : messages)
        ids << (m->messageId ? *m->messageId
                             : m->id.value_or(m->clientMessageId.value_or(QStringLiteral("?"))));
    return ids;
}

mode_t modeOf(const QString& path) {
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return 0;
    return st.st_mode & 0777;
}

// A second, plain connection to the file, to look at what is stored and to plant rows that
// this application would not write.
class RawDb {
public:
    explicit RawDb(const QString& path) {
        sqlite3_open_v2(QFile::encodeName(path).constData(), &_db, SQLITE_OPEN_READWRITE, nullptr);
        sqlite3_busy_timeout(_db, 5000);
    }
    ~RawDb() { sqlite3_close(_db); }
    RawDb(const RawDb&) = delete;
    RawDb& operator=(const RawDb&) = delete;

    // One column of every row, as text ("" for NULL).
    QStringList column(const QString& sql, int index = 0) {
        QStringList values;
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(_db, sql.toUtf8().constData(), -1, &st, nullptr) != SQLITE_OK) {
            ADD_FAILURE() << sql.toStdString() << ": " << sqlite3_errmsg(_db);
            return values;
        }
        while (sqlite3_step(st) == SQLITE_ROW) {
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(st, index));
            values << (text ? QString::fromUtf8(text) : QString());
        }
        sqlite3_finalize(st);
        return values;
    }
    qint64 count(const QString& sql) {
        const QStringList values = column(sql);
        return values.isEmpty() ? -1 : values.front().toLongLong();
    }
    void exec(const QString& sql) {
        char* error = nullptr;
        if (sqlite3_exec(_db, sql.toUtf8().constData(), nullptr, nullptr, &error) != SQLITE_OK)
            ADD_FAILURE() << sql.toStdString() << ": " << (error ? error : "");
        sqlite3_free(error);
    }

private:
    sqlite3* _db = nullptr;
};

class MessageCacheTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(root.isValid());
        folder = root.path() + QStringLiteral("/data/databases");
        cache = std::make_unique<MessageCacheService>(folder);
    }
    void TearDown() override { cache.reset(); }

    QList<MessageModelPtr> merge(const QList<MessageModelPtr>& messages, const QString& conv = kConv,
                                 const QString& scope = kScope) {
        return test::runTask(cache->merge(scope, conv, messages));
    }
    QList<MessageModelPtr> load(const QString& conv = kConv, int limit = 500, const QString& scope = kScope) {
        return test::runTask(cache->load(scope, conv, limit));
    }
    QString path() const { return folder + QStringLiteral("/korva_messages.db"); }
    // row_key of the stored message known by identity.
    QString rowOf(RawDb& db, const char* identity) {
        const QStringList rows =
            db.column(QStringLiteral("SELECT row_key FROM cached_message_identities WHERE identity = '%1'")
                          .arg(s(identity)));
        return rows.size() == 1 ? rows.front() : QStringLiteral("none");
    }

    QTemporaryDir root;
    QString folder;
    std::unique_ptr<MessageCacheService> cache;
};

// Bad arguments fail before anything is opened; a limit of 0 gives nothing.
TEST_F(MessageCacheTest, ArgumentsAreCheckedBeforeTheDatabaseIsOpened) {
    const auto expectArgumentError = [&](auto&& call, const char* message) {
        try {
            test::runTask(call());
            ADD_FAILURE() << "no error for " << message;
        } catch (const MessageCacheArgumentError& error) {
            EXPECT_STREQ(error.what(), message);
        }
    };
    const char* empty = "scopeId and conversationId must not be empty";
    expectArgumentError([&] { return cache->load(QString(), kConv, 10); }, empty);
    expectArgumentError([&] { return cache->load(kScope, QString(), 10); }, empty);
    expectArgumentError([&] { return cache->merge(QString(), kConv, {msg("m1", 1)}); }, empty);
    expectArgumentError([&] { return cache->merge(kScope, QString(), {msg("m1", 1)}); }, empty);
    expectArgumentError([&] { return cache->load(kScope, kConv, -1); }, "Invalid argument (limit): -1");
    EXPECT_FALSE(QFile::exists(path()));
    EXPECT_FALSE(QDir(folder).exists());

    merge({msg("m1", 1), msg("m2", 2)});
    EXPECT_TRUE(load(kConv, 0).isEmpty());
    EXPECT_EQ(idsOf(load(kConv, 1)), QStringList{QStringLiteral("m2")});
}

// Newest first by effective time (timestamp, else createdAt); equal times by sort id, then by
// storage order; an undated message last. merge returns the order load gives later.
TEST_F(MessageCacheTest, MessagesComeNewestFirstWithTiesBySortIdThenRowKey) {
    const auto dated =
        msg(QJsonObject{{QStringLiteral("_id"), QStringLiteral("created")},
                        {QStringLiteral("createdAt"), QStringLiteral("1970-01-01T00:00:00.150Z")}});
    const auto undated = msg(QJsonObject{{QStringLiteral("message_id"), QStringLiteral("a_undated")}});
    // Same time 100: "b" before "c" by sort id; the client-id-only one sorts by its client id.
    const auto byClient = msg(QJsonObject{{QStringLiteral("client_message_id"), QStringLiteral("bb")},
                                          {QStringLiteral("timestamp"), 100}});
    const auto returned = merge({undated, msg("c", 100), dated, msg("b", 100), byClient, msg("z", 200)});
    const QStringList expected{QStringLiteral("z"),  QStringLiteral("created"), QStringLiteral("b"),
                               QStringLiteral("bb"), QStringLiteral("c"),       QStringLiteral("a_undated")};
    EXPECT_EQ(idsOf(returned), expected);
    EXPECT_EQ(idsOf(load()), expected);
    RawDb db(path());
    EXPECT_EQ(db.column(QStringLiteral(
                  "SELECT effective_timestamp FROM cached_messages WHERE sort_id = 'a_undated'")),
              QStringList{QStringLiteral("-1")});
    EXPECT_EQ(db.column(QStringLiteral(
                  "SELECT effective_timestamp FROM cached_messages WHERE sort_id = 'created'")),
              QStringList{QStringLiteral("150")});

    // Equal time and equal sort id: the earlier stored row first. Stored rows are unified by
    // id, so give two rows the same sort id through rows planted beside ours.
    db.exec(QStringLiteral("INSERT INTO cached_messages (scope_id, conversation_id, client_message_id, "
                           "effective_timestamp, sort_id, payload) VALUES "
                           "('u1', 'p1_c1', NULL, 300, 'same', '{\"text\":\"first\",\"timestamp\":300}'), "
                           "('u1', 'p1_c1', NULL, 300, 'same', '{\"text\":\"second\",\"timestamp\":300}')"));
    const auto loaded = load(kConv, 2);
    ASSERT_EQ(loaded.size(), 2);
    EXPECT_EQ(loaded[0]->text, QStringLiteral("first"));
    EXPECT_EQ(loaded[1]->text, QStringLiteral("second"));
}

// Copies of one message that share any id, or the client message id, become one stored row;
// an incoming copy that names two stored rows joins them under the first match's row key.
TEST_F(MessageCacheTest, CopiesSharingAnIdBecomeOneRow) {
    merge({msg(QJsonObject{{QStringLiteral("message_id"), QStringLiteral("m1")},
                           {QStringLiteral("timestamp"), 10}}),
           msg(QJsonObject{{QStringLiteral("_id"), QStringLiteral("x2")}, {QStringLiteral("timestamp"), 20}}),
           msg(QJsonObject{{QStringLiteral("client_message_id"), QStringLiteral("c3")},
                           {QStringLiteral("text"), QStringLiteral("typed")},
                           {QStringLiteral("status"), 0},
                           {QStringLiteral("timestamp"), 30}})});
    RawDb db(path());
    const QString rowM1 = rowOf(db, "m1");
    const QString rowX2 = rowOf(db, "x2");
    ASSERT_NE(rowM1, QStringLiteral("none"));
    ASSERT_NE(rowX2, QStringLiteral("none"));

    // Names both stored rows: message_id comes first in id order, so m1's row stays.
    const auto joined = merge({msg(QJsonObject{{QStringLiteral("message_id"), QStringLiteral("m1")},
                                               {QStringLiteral("_id"), QStringLiteral("x2")},
                                               {QStringLiteral("text"), QStringLiteral("joined")}})});
    ASSERT_EQ(joined.size(), 2);
    EXPECT_EQ(rowOf(db, "m1"), rowM1);
    EXPECT_EQ(rowOf(db, "x2"), rowM1);
    EXPECT_EQ(db.count(QStringLiteral("SELECT count(*) FROM cached_messages WHERE row_key = %1").arg(rowX2)),
              0);
    EXPECT_EQ(
        db.count(
            QStringLiteral("SELECT count(*) FROM cached_message_identities WHERE row_key = %1").arg(rowX2)),
        0);

    // The server's copy of a sent message finds the agent's copy by client id; the platform's
    // echo id and the delivery record's id find a message too.
    merge({msg(QJsonObject{{QStringLiteral("message_id"), QStringLiteral("s3")},
                           {QStringLiteral("client_message_id"), QStringLiteral("c3")},
                           {QStringLiteral("status"), 1}})});
    merge({msg(
        QJsonObject{{QStringLiteral("message_id"), QStringLiteral("w4")},
                    {QStringLiteral("attributes"),
                     QJsonObject{{QStringLiteral("whatsapp_message_echo_id"), QStringLiteral("s3")}}},
                    {QStringLiteral("metadata"),
                     QJsonObject{{QStringLiteral("message_resource"),
                                  QJsonObject{{QStringLiteral("message_id"), QStringLiteral("r5")}}}}}})});
    merge({msg(QJsonObject{{QStringLiteral("attributes"),
                            QJsonObject{{QStringLiteral("dire21_message_id"), QStringLiteral("r5")}}},
                           {QStringLiteral("text"), QStringLiteral("delivered")}})});

    const auto all = load();
    ASSERT_EQ(all.size(), 2);
    EXPECT_EQ(all[0]->text, QStringLiteral("delivered"));
    EXPECT_EQ(all[0]->clientMessageId, QStringLiteral("c3"));
    EXPECT_EQ(all[0]->status, 1);
    EXPECT_EQ(all[1]->text, QStringLiteral("joined"));
    const QString row = rowOf(db, "c3");
    EXPECT_EQ(row, QStringLiteral("none")) << "a client id is not an identity";
    EXPECT_EQ(db.column(QStringLiteral("SELECT identity FROM cached_message_identities WHERE row_key = "
                                       "(SELECT row_key FROM cached_messages WHERE client_message_id = 'c3') "
                                       "ORDER BY identity")),
              (QStringList{QStringLiteral("r5"), QStringLiteral("s3"), QStringLiteral("w4")}));
    EXPECT_EQ(db.count(QStringLiteral("SELECT count(*) FROM cached_messages")), 2);
}

// Rows that share an id, as an older writer could leave them, become one on the next merge,
// under the first row's key.
TEST_F(MessageCacheTest, StoredRowsSharingAnIdAreJoined) {
    merge({msg("keep", 1)});
    RawDb db(path());
    db.exec(QStringLiteral(
        "INSERT INTO cached_messages (scope_id, conversation_id, client_message_id, "
        "effective_timestamp, sort_id, payload) VALUES "
        "('u1', 'p1_c1', NULL, 5, 'dup', '{\"message_id\":\"dup\",\"text\":\"older\",\"timestamp\":5}'), "
        "('u1', 'p1_c1', NULL, 5, 'dup', "
        "'{\"message_id\":\"dup\",\"translatedText\":\"plus\",\"timestamp\":5}')"));
    const QStringList keys = db.column(
        QStringLiteral("SELECT row_key FROM cached_messages WHERE sort_id = 'dup' ORDER BY row_key"));
    ASSERT_EQ(keys.size(), 2);

    const auto merged = merge({});
    ASSERT_EQ(merged.size(), 2);
    EXPECT_EQ(merged[0]->text, QStringLiteral("older"));
    EXPECT_EQ(merged[0]->translatedText, QStringLiteral("plus"));
    EXPECT_EQ(db.column(QStringLiteral("SELECT row_key FROM cached_messages WHERE sort_id = 'dup'")),
              QStringList{keys.front()});
    EXPECT_EQ(rowOf(db, "dup"), keys.front());
}

// A merge that fails part-way leaves the stored conversation as it was, and says so.
TEST_F(MessageCacheTest, AFailedMergeChangesNothing) {
    merge({msg("m1", 1, "before"), msg("m2", 2, "before")});
    RawDb db(path());
    db.exec(QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON cached_messages WHEN NEW.sort_id = 'boom' "
                           "BEGIN SELECT RAISE(ABORT, 'refused'); END"));
    try {
        merge({msg("m1", 1, "after"), msg("new", 3), msg("boom", 4)});
        ADD_FAILURE() << "the merge did not fail";
    } catch (const MessageCacheError& error) {
        EXPECT_NE(std::string(error.what()).find("refused"), std::string::npos) << error.what();
    }
    const auto loaded = load();
    EXPECT_EQ(idsOf(loaded), (QStringList{QStringLiteral("m2"), QStringLiteral("m1")}));
    EXPECT_EQ(loaded[1]->text, QStringLiteral("before"));
    EXPECT_EQ(db.count(QStringLiteral("SELECT count(*) FROM cached_message_identities")), 2);

    db.exec(QStringLiteral("DROP TRIGGER refuse"));
    EXPECT_EQ(merge({msg("boom", 4)}).size(), 3);
}

// Copies within one call join too; a message with no id and no client id is returned but
// never stored.
TEST_F(MessageCacheTest, UnidentifiedMessagesAreReturnedButNotStored) {
    const auto anonymous = msg(
        QJsonObject{{QStringLiteral("text"), QStringLiteral("no ids")}, {QStringLiteral("timestamp"), 50}});
    const auto returned = merge({msg("m1", 10, "one"), anonymous, msg("m1", 10, "one again")});
    ASSERT_EQ(returned.size(), 2);
    EXPECT_EQ(returned[0]->text, QStringLiteral("no ids"));
    EXPECT_EQ(returned[1]->text, QStringLiteral("one again"));
    const auto loaded = load();
    ASSERT_EQ(loaded.size(), 1);
    EXPECT_EQ(loaded[0]->text, QStringLiteral("one again"));
}

// A newer copy's null and empty values never erase stored ones; nested objects merge key by
// key; the returned messages are fresh objects, not the caller's.
TEST_F(MessageCacheTest, NewerCopiesOnlyAddAndReplaceValues) {
    const auto first = msg(QJsonObject{
        {QStringLiteral("message_id"), QStringLiteral("m1")},
        {QStringLiteral("text"), QStringLiteral("hello")},
        {QStringLiteral("sender_fullname"), QStringLiteral("Ana")},
        {QStringLiteral("timestamp"), 10},
        {QStringLiteral("attributes"), QJsonObject{{QStringLiteral("lang"), QStringLiteral("es")},
                                                   {QStringLiteral("channel"), QStringLiteral("waba")}}},
        {QStringLiteral("metadata"),
         QJsonObject{{QStringLiteral("src"), QStringLiteral("https://a/1.png")}}}});
    const auto returnedFirst = merge({first});
    ASSERT_EQ(returnedFirst.size(), 1);
    EXPECT_NE(returnedFirst[0].get(), first.get());
    ASSERT_TRUE(returnedFirst[0]->attributes && returnedFirst[0]->metadata);
    EXPECT_NE(returnedFirst[0]->attributes.get(), first->attributes.get());
    EXPECT_NE(returnedFirst[0]->metadata.get(), first->metadata.get());
    // Changing the caller's message afterwards changes nothing stored.
    first->attributes->lang = QStringLiteral("de");
    returnedFirst[0]->text = QStringLiteral("edited copy");
    const auto stored = load();
    ASSERT_EQ(stored.size(), 1);
    EXPECT_EQ(stored[0]->attributes->lang, QStringLiteral("es"));
    EXPECT_EQ(stored[0]->text, QStringLiteral("hello"));

    const auto second = msg(QJsonObject{
        {QStringLiteral("message_id"), QStringLiteral("m1")},
        {QStringLiteral("text"), QStringLiteral("")},
        {QStringLiteral("sender_fullname"), QJsonValue::Null},
        {QStringLiteral("translatedText"), QStringLiteral("hola")},
        {QStringLiteral("attributes"), QJsonObject{{QStringLiteral("lang"), QStringLiteral("en")}}},
        {QStringLiteral("metadata"), QJsonObject{{QStringLiteral("type"), QStringLiteral("image")}}}});
    merge({second});
    const auto loaded = load();
    ASSERT_EQ(loaded.size(), 1);
    const MessageModel& m = *loaded[0];
    EXPECT_EQ(m.text, QStringLiteral("hello"));
    EXPECT_EQ(m.senderFullname, QStringLiteral("Ana"));
    EXPECT_EQ(m.timestamp, 10);
    EXPECT_EQ(m.translatedText, QStringLiteral("hola"));
    ASSERT_TRUE(m.attributes);
    EXPECT_EQ(m.attributes->lang, QStringLiteral("en"));
    EXPECT_EQ(m.attributes->channel, QStringLiteral("waba"));
    ASSERT_TRUE(m.metadata);
    EXPECT_EQ(m.metadata->src, QStringLiteral("https://a/1.png"));
    EXPECT_EQ(m.metadata->type, QStringLiteral("image"));
}

// Failed beats pending; otherwise the status never goes back, in what merge returns and in
// what is stored.
TEST_F(MessageCacheTest, StatusNeverGoesBack) {
    struct Case {
        std::optional<int> stored, incoming, expected;
    };
    const Case cases[] = {
        {0, -100, -100},
        {-100, 0, -100},
        {250, -100, 250},
        {1, 250, 250},
        {250, 1, 250},
        {-100, 1, 1},
        {std::nullopt, 5, 5},
        {5, std::nullopt, 5},
        {0, 0, 0},
        {std::nullopt, std::nullopt, std::nullopt},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(n);
        const QString id = QStringLiteral("m%1").arg(++n);
        const auto make = [&](std::optional<int> status) {
            QJsonObject o{{QStringLiteral("message_id"), id}, {QStringLiteral("timestamp"), n}};
            if (status)
                o.insert(QStringLiteral("status"), *status);
            return msg(o);
        };
        const QString conv = QStringLiteral("status_%1").arg(n);
        merge({make(c.stored)}, conv);
        const auto returned = merge({make(c.incoming)}, conv);
        ASSERT_EQ(returned.size(), 1);
        EXPECT_EQ(returned[0]->status, c.expected ? OptInt(*c.expected) : OptInt());
        const auto loaded = load(conv);
        ASSERT_EQ(loaded.size(), 1);
        EXPECT_EQ(loaded[0]->status, c.expected ? OptInt(*c.expected) : OptInt());
    }
}

// At most 500 messages per conversation stay after a merge: the newest. Even an empty merge
// prunes a conversation that grew beyond that and rewrites its identity rows.
TEST_F(MessageCacheTest, EachMergeKeepsTheNewest500) {
    QList<MessageModelPtr> many;
    for (int i = 0; i < 600; ++i)
        many << msg(QJsonObject{{QStringLiteral("message_id"), QStringLiteral("m%1").arg(i)},
                                {QStringLiteral("timestamp"), 1000 + i}});
    const auto returned = merge(many);
    ASSERT_EQ(returned.size(), 500);
    EXPECT_EQ(returned.front()->messageId, QStringLiteral("m599"));
    EXPECT_EQ(returned.back()->messageId, QStringLiteral("m100"));
    EXPECT_EQ(load(kConv, 1000).size(), 500);
    merge({msg("other", 1)}, QStringLiteral("other"));

    // Rows this version would not have left: 100 older ones planted beside the 500, one
    // identity row lost, and an identity row of this conversation on another conversation's row.
    RawDb db(path());
    db.exec(
        QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 99) "
                       "INSERT INTO cached_messages (scope_id, conversation_id, client_message_id, "
                       "effective_timestamp, sort_id, payload) SELECT 'u1', 'p1_c1', NULL, i, 'old' || i, "
                       "'{\"message_id\":\"old' || i || '\",\"timestamp\":' || i || '}' FROM n"));
    db.exec(QStringLiteral("DELETE FROM cached_message_identities WHERE identity = 'm599'"));
    db.exec(QStringLiteral(
        "INSERT INTO cached_message_identities (scope_id, conversation_id, identity, row_key) "
        "SELECT 'u1', 'p1_c1', 'stray', row_key FROM cached_messages WHERE conversation_id = 'other'"));
    ASSERT_EQ(
        db.count(QStringLiteral("SELECT count(*) FROM cached_messages WHERE conversation_id = 'p1_c1'")),
        600);

    const auto pruned = merge({});
    ASSERT_EQ(pruned.size(), 500);
    EXPECT_EQ(pruned.back()->messageId, QStringLiteral("m100"));
    EXPECT_EQ(
        db.count(QStringLiteral("SELECT count(*) FROM cached_messages WHERE conversation_id = 'p1_c1'")),
        500);
    EXPECT_EQ(db.count(QStringLiteral("SELECT count(*) FROM cached_messages WHERE sort_id LIKE 'old%'")), 0);
    EXPECT_EQ(db.count(QStringLiteral(
                  "SELECT count(*) FROM cached_message_identities WHERE conversation_id = 'p1_c1'")),
              500);
    EXPECT_NE(rowOf(db, "m599"), QStringLiteral("none"));
    EXPECT_EQ(
        db.count(QStringLiteral("SELECT count(*) FROM cached_message_identities WHERE identity = 'stray'")),
        0);
    EXPECT_EQ(idsOf(load(QStringLiteral("other"))), QStringList{QStringLiteral("other")});
    EXPECT_EQ(db.count(QStringLiteral(
                  "SELECT count(*) FROM cached_message_identities WHERE conversation_id = 'other'")),
              1);
}

// Scopes and conversations are kept apart; clearAll empties every one of them and the
// identity table, quickly even for 20,000 messages.
// A replacement leaves the conversation holding exactly the given messages (unified as a
// merge unifies them); other conversations and scopes keep theirs.
TEST_F(MessageCacheTest, ReplaceLeavesOnlyTheGivenRun) {
    merge({msg("old1", 1), msg("old2", 2)});
    merge({msg("other", 1)}, QStringLiteral("conv-2"));
    merge({msg("old1", 1)}, kConv, QStringLiteral("u2"));
    const auto replaced =
        test::runTask(cache->replace(kScope, kConv, {msg("new2", 20), msg("new1", 10), msg("new2", 20)}));
    EXPECT_EQ(idsOf(replaced), (QStringList{s("new2"), s("new1")}));
    EXPECT_EQ(idsOf(load()), (QStringList{s("new2"), s("new1")}));
    EXPECT_EQ(idsOf(load(QStringLiteral("conv-2"))), QStringList{s("other")});
    EXPECT_EQ(idsOf(load(kConv, 10, QStringLiteral("u2"))), QStringList{s("old1")});
    RawDb db(path());
    EXPECT_EQ(
        db.count(QStringLiteral("SELECT count(*) FROM cached_message_identities WHERE identity = 'old1'")),
        1);
    // A later merge adds to the new run.
    merge({msg("new3", 30)});
    EXPECT_EQ(idsOf(load()), (QStringList{s("new3"), s("new2"), s("new1")}));
}

TEST_F(MessageCacheTest, ClearAllEmptiesEveryScopeQuickly) {
    merge({msg("same", 1, "scope one")}, kConv, QStringLiteral("u1"));
    merge({msg("same", 1, "scope two")}, kConv, QStringLiteral("u2"));
    EXPECT_EQ(load(kConv, 10, QStringLiteral("u1"))[0]->text, QStringLiteral("scope one"));
    EXPECT_EQ(load(kConv, 10, QStringLiteral("u2"))[0]->text, QStringLiteral("scope two"));

    for (int c = 0; c < 40; ++c) {
        QList<MessageModelPtr> batch;
        for (int i = 0; i < 500; ++i)
            batch << msg(QJsonObject{{QStringLiteral("message_id"), QStringLiteral("c%1_m%2").arg(c).arg(i)},
                                     {QStringLiteral("_id"), QStringLiteral("c%1_x%2").arg(c).arg(i)},
                                     {QStringLiteral("timestamp"), i},
                                     {QStringLiteral("text"), QStringLiteral("message text %1").arg(i)}});
        merge(batch, QStringLiteral("bulk_%1").arg(c));
    }
    RawDb db(path());
    ASSERT_EQ(db.count(QStringLiteral("SELECT count(*) FROM cached_messages")), 20002);

    QElapsedTimer clock;
    clock.start();
    test::runTask(cache->clearAll());
    const qint64 ms = clock.elapsed();
    // A few hundred milliseconds even on a busy machine (the benchmark has the figure); a clear
    // that scans the identity table once per message takes tens of seconds here.
    EXPECT_LT(ms, 3000) << "clearing 20,000 messages took " << ms << " ms";
    EXPECT_EQ(db.count(QStringLiteral("SELECT count(*) FROM cached_messages")), 0);
    EXPECT_EQ(db.count(QStringLiteral("SELECT count(*) FROM cached_message_identities")), 0);
    EXPECT_TRUE(load(kConv, 10, QStringLiteral("u1")).isEmpty());
    EXPECT_TRUE(load(QStringLiteral("bulk_7")).isEmpty());
    // The write-ahead log was folded in and emptied: no page of the wiped messages is left in it.
    EXPECT_EQ(QFileInfo(path() + QStringLiteral("-wal")).size(), 0);

    // Row keys are never reused.
    const qint64 before =
        db.count(QStringLiteral("SELECT seq FROM sqlite_sequence WHERE name = 'cached_messages'"));
    ASSERT_GE(before, 20002);
    merge({msg("after", 1)});
    EXPECT_EQ(db.count(QStringLiteral("SELECT row_key FROM cached_messages")), before + 1);
}

// The folder is owner-only, and so are the file and its log, also when an older file was
// world-readable; the schema has its version and the indexes the deletes use.
TEST_F(MessageCacheTest, FilesAreOwnerOnlyAndTheSchemaIsVersioned) {
    merge({msg("m1", 1)});
    EXPECT_EQ(modeOf(folder), 0700u);
    EXPECT_EQ(modeOf(path()), 0600u);
    EXPECT_EQ(modeOf(path() + QStringLiteral("-wal")), 0600u);
    EXPECT_EQ(modeOf(path() + QStringLiteral("-shm")), 0600u);
    {
        RawDb db(path());
        EXPECT_EQ(db.count(QStringLiteral("PRAGMA user_version")), 1);
        EXPECT_EQ(db.column(QStringLiteral(
                      "SELECT name FROM sqlite_master WHERE type = 'index' AND sql IS NOT NULL "
                      "ORDER BY name")),
                  (QStringList{QStringLiteral("cached_message_identities_row_key"),
                               QStringLiteral("cached_messages_conversation")}));
        // The cascade's look-up of a message's identity rows goes through the row_key index.
        const QStringList plan = db.column(
            QStringLiteral("EXPLAIN QUERY PLAN SELECT * FROM cached_message_identities WHERE row_key = 1"),
            3);
        EXPECT_EQ(
            plan.join(u'|'),
            QStringLiteral("SEARCH cached_message_identities USING INDEX cached_message_identities_row_key "
                           "(row_key=?)"));
    }
    cache.reset();

    // A file left world-readable (by a build without these modes) is made private on open.
    ASSERT_EQ(::chmod(QFile::encodeName(path()).constData(), 0644), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0755), 0);
    MessageCacheService again(folder);
    EXPECT_EQ(test::runTask(again.load(kScope, kConv, 10)).size(), 1);
    EXPECT_EQ(modeOf(folder), 0700u);
    EXPECT_EQ(modeOf(path()), 0600u);
}

// A stored payload that the model rejects is skipped and logged; the rest of the conversation
// loads, and the next merge drops the bad row instead of failing for good.
TEST_F(MessageCacheTest, ARejectedPayloadIsSkipped) {
    merge({msg("m1", 10, "good one"), msg("m2", 30, "good two")});
    {
        RawDb db(path());
        db.exec(QStringLiteral(
            "INSERT INTO cached_messages (scope_id, conversation_id, client_message_id, "
            "effective_timestamp, sort_id, payload) VALUES "
            "('u1', 'p1_c1', NULL, 20, 'bad1', '{\"message_id\":\"bad1\",\"status\":\"read\"}'), "
            "('u1', 'p1_c1', NULL, 25, 'bad2', 'not json'), "
            "('u1', 'p1_c1', NULL, 26, 'bad3', '[1,2]')"));
        db.exec(QStringLiteral(
            "INSERT INTO cached_message_identities (scope_id, conversation_id, identity, row_key) "
            "SELECT 'u1', 'p1_c1', 'bad1', row_key FROM cached_messages WHERE sort_id = 'bad1'"));
    }
    test::LogCapture log;
    const auto loaded = load();
    EXPECT_EQ(idsOf(loaded), (QStringList{QStringLiteral("m2"), QStringLiteral("m1")}));
    ASSERT_EQ(log.records().size(), 3);
    for (const auto& record : log.records()) {
        EXPECT_EQ(record.text, QStringLiteral("❌ MessageCache: 跳过无法读取的缓存消息"));
        EXPECT_STREQ(record.category, "korva.live.cache");
        ASSERT_TRUE(record.error);
        EXPECT_FALSE(record.error->contains(QStringLiteral("read"))) << "no stored value is logged";
    }
    // Newest first: the array, the text that is no JSON, the status of the wrong type.
    EXPECT_TRUE(log.records()[0].error->contains(QStringLiteral("not a JSON object")));
    EXPECT_TRUE(log.records()[2].error->contains(QStringLiteral("MessageModel.status")));
    // The limit counts the messages returned, not the rows read.
    EXPECT_EQ(idsOf(load(kConv, 2)), (QStringList{QStringLiteral("m2"), QStringLiteral("m1")}));

    log.clear();
    const auto merged = merge({msg("bad1", 20, "fresh copy")});
    EXPECT_EQ(idsOf(merged),
              (QStringList{QStringLiteral("m2"), QStringLiteral("bad1"), QStringLiteral("m1")}));
    EXPECT_EQ(log.records().size(), 3);
    log.clear();
    EXPECT_EQ(load().size(), 3);
    EXPECT_TRUE(log.records().isEmpty());
    RawDb db(path());
    EXPECT_EQ(db.count(QStringLiteral("SELECT count(*) FROM cached_messages")), 3);
    EXPECT_EQ(db.count(QStringLiteral("SELECT count(*) FROM cached_message_identities")), 3);
}

// An opening that failed is not retried by the same object; a new object opens afresh.
// Objects of one file share its connection, so their work never collides.
TEST_F(MessageCacheTest, OpeningIsKeptPerObjectAndTheConnectionShared) {
    const QString blocked = root.path() + QStringLiteral("/blocked");
    {
        QFile file(blocked);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    MessageCacheService broken(blocked + QStringLiteral("/databases"));
    EXPECT_THROW(test::runTask(broken.load(kScope, kConv, 10)), MessageCacheError);
    ASSERT_TRUE(QFile::remove(blocked));
    EXPECT_THROW(test::runTask(broken.merge(kScope, kConv, {msg("m1", 1)})), MessageCacheError);
    EXPECT_THROW(test::runTask(broken.clearAll()), MessageCacheError);
    MessageCacheService fresh(blocked + QStringLiteral("/databases"));
    EXPECT_EQ(test::runTask(fresh.merge(kScope, kConv, {msg("m1", 1)})).size(), 1);

    // Two objects merging into one conversation at once: both messages land.
    MessageCacheService second(folder);
    auto a = cache->merge(kScope, kConv, {msg("a", 1)});
    auto b = second.merge(kScope, kConv, {msg("b", 2)});
    test::runTask(std::move(a));
    test::runTask(std::move(b));
    EXPECT_EQ(idsOf(load()), (QStringList{QStringLiteral("b"), QStringLiteral("a")}));
}

// The store's session wipe empties the message cache of the data folder.
TEST_F(MessageCacheTest, TheSessionWipeEmptiesTheCache) {
    StorageService::setBoxForTesting(nullptr);
    MessageCacheService appCache;
    EXPECT_TRUE(appCache.filePath().startsWith(MessageCacheService::defaultFolder() + QLatin1Char('/')));
    test::runTask(appCache.merge(kScope, kConv, {msg("m1", 1)}));
    installMessageCacheClearer();
    test::runTask(StorageService::clearAll());
    StorageService::setMessageCacheClearer({});
    StorageService::setBadgeClearer({});
    EXPECT_TRUE(test::runTask(appCache.load(kScope, kConv, 10)).isEmpty());
}

// The fault cases: short here, 100 kills in the long form (./scripts/faults).
class MessageCacheFaultTest : public MessageCacheTest {};

// A full disk: a merge that needs room fails and changes nothing (the stored conversation is
// whole and as it was, the file passes SQLite's checks), the cache goes on answering, and once
// there is space again the same merge goes through.
TEST_F(MessageCacheFaultTest, AFullDiskLeavesTheStoredConversationsAsTheyWere) {
    cache.reset();
    test::SmallDisk disk(8 * 1024 * 1024);
    if (!disk.mounted())
        KORVA_CANNOT_RUN(disk.skipReason().toStdString());
    folder = disk.path() + QStringLiteral("/databases");
    cache = std::make_unique<MessageCacheService>(folder);
    QList<MessageModelPtr> kept;
    for (int i = 0; i < 50; ++i)
        kept << msg(QJsonObject{{QStringLiteral("message_id"), QStringLiteral("k%1").arg(i)},
                                {QStringLiteral("timestamp"), 1000 + i},
                                {QStringLiteral("text"), QStringLiteral("kept %1").arg(i)}});
    ASSERT_EQ(merge(kept).size(), 50);
    const QString filler(4000, QLatin1Char('f'));
    QList<MessageModelPtr> big;
    for (int i = 0; i < 500; ++i)
        big << msg(QJsonObject{{QStringLiteral("message_id"), QStringLiteral("b%1").arg(i)},
                               {QStringLiteral("timestamp"), 5000 + i},
                               {QStringLiteral("text"), QStringLiteral("big %1 ").arg(i) + filler}});
    disk.fill(0);

    for (const QString& conv : {kConv, QStringLiteral("p1_other")}) {
        SCOPED_TRACE(conv.toStdString());
        EXPECT_THROW(merge(big, conv), MessageCacheError);
    }
    // The cache goes on: what was stored reads as before.
    const auto loaded = load();
    ASSERT_EQ(loaded.size(), 50);
    EXPECT_EQ(loaded.front()->text, QStringLiteral("kept 49"));
    EXPECT_TRUE(load(QStringLiteral("p1_other")).isEmpty());
    {
        RawDb db(path());
        EXPECT_EQ(db.column(QStringLiteral("PRAGMA integrity_check")), QStringList{QStringLiteral("ok")});
        EXPECT_EQ(db.count(QStringLiteral("SELECT count(*) FROM cached_messages")), 50);
    }

    disk.release();
    EXPECT_EQ(merge(big, QStringLiteral("p1_other")).size(), 500);
    EXPECT_EQ(merge(big).size(), 500);
    cache.reset();
    MessageCacheService reopened(folder);
    EXPECT_EQ(test::runTask(reopened.load(kScope, kConv, 500)).size(), 500);
    EXPECT_EQ(test::runTask(reopened.load(kScope, QStringLiteral("p1_other"), 500)).size(), 500);
}

#ifdef KORVA_MESSAGE_CACHE_CRASH_WRITER
// A writer killed at moments spread over its transactions leaves a readable file: everything
// committed before is there, and the conversation being rewritten shows one whole merge, the
// last one that completed or a later one.
TEST_F(MessageCacheFaultTest, KilledMidTransactionLeavesAReadableDatabase) {
    cache.reset();
    const int rounds = test::faultRounds(5);
    for (int round = 0; round < rounds; ++round) {
        SCOPED_TRACE(round);
        test::ChildWriter child(QStringLiteral(KORVA_MESSAGE_CACHE_CRASH_WRITER),
                                {folder, QString::number(round)});
        ASSERT_TRUE(child.waitUntil([&] { return child.output().startsWith("ready\n"); }, 20s))
            << child.output().toStdString();
        const qint64 readyAt = child.elapsedMs();
        // The first rewrite of the big conversation done.
        ASSERT_TRUE(child.waitUntil([&] { return child.last("merges") >= 1; }, 20s))
            << child.output().toStdString();
        // The kill lands somewhere in the next merge: the pause is spread over as long as the
        // first one took, however fast the machine.
        const auto mergeTime = std::chrono::milliseconds(std::max<qint64>(child.elapsedMs() - readyAt, 5));
        ASSERT_TRUE(child.killAfter(test::faultDelay(round, mergeTime)));
        const int merges = child.last("merges"); // the last merge it said was done before the kill

        {
            RawDb db(path());
            EXPECT_EQ(db.column(QStringLiteral("PRAGMA integrity_check")), QStringList{QStringLiteral("ok")});
            EXPECT_TRUE(db.column(QStringLiteral("PRAGMA foreign_key_check")).isEmpty());
            // Every earlier round's conversation, whole.
            EXPECT_EQ(db.count(QStringLiteral("SELECT count(*) FROM cached_messages "
                                              "WHERE conversation_id LIKE 'kept_%'")),
                      50 * (round + 1));
        }
        MessageCacheService reopened(folder);
        const auto kept =
            test::runTask(reopened.load(QStringLiteral("scope"), QStringLiteral("kept_%1").arg(round), 500));
        ASSERT_EQ(kept.size(), 50);
        EXPECT_EQ(kept.front()->text, QStringLiteral("kept %1 49").arg(round));
        const auto burst =
            test::runTask(reopened.load(QStringLiteral("scope"), QStringLiteral("burst"), 500));
        ASSERT_EQ(burst.size(), 200);
        const QString generation = burst.front()->text->section(QLatin1Char(' '), 0, 1);
        for (const auto& m : burst)
            ASSERT_TRUE(m->text->startsWith(generation + QLatin1Char(' '))) << "a merge was torn";
        // A new process starts again from 1, so only this round's merges count.
        EXPECT_GE(generation.section(QLatin1Char(' '), 1, 1).toInt(), merges) << "a committed merge was lost";
    }
}
#endif

} // namespace
