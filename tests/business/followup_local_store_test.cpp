// The follow-up store on real files in a temporary folder, including other processes that
// write the same file and one killed in the middle of its writes.
#include "business/followup_local_store.h"
#include "storage/followup_file.h"
#include "support/child_writer.h"
#include "support/ci.h"
#include "support/fault_rounds.h"
#include "support/sanitizer.h"
#include "support/small_disk.h"
#include "support/task_runner.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>

#include <csignal>
#include <sys/stat.h>

using namespace korva;
using korva::test::runTask;

namespace {

class FollowupStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        path = dir.filePath(QStringLiteral("app/korva-followup-v1.json"));
        FollowupLocalStore::setFilePathForTesting(path);
        FollowupLocalStore::setFallbackReader({});
    }
    void TearDown() override {
        FollowupLocalStore::setFilePathForTesting({});
        FollowupLocalStore::setFallbackReader({});
    }
    void putFile(const QByteArray& bytes) {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }
    QByteArray fileBytes() const {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly))
            return {};
        return f.readAll();
    }
    template <typename T> std::string failureOf(QCoro::Task<T>&& task) {
        try {
            runTask(std::move(task));
        } catch (const std::exception& e) {
            return e.what();
        }
        return "<no failure>";
    }

    QTemporaryDir dir;
    QString path;
    FollowupLocalStore store;
};

} // namespace

// Keys: each id encoded untrimmed as a URI component, then "_" as "%5F"; blank ids give none.
TEST(FollowupStorageKey, EncodesEachIdOrGivesNone) {
    struct Case {
        const char* prefix;
        std::optional<QString> user;
        QString contact;
        std::optional<QString> expected;
    };
    const Case cases[] = {
        {"todo", QStringLiteral("a_b"), QStringLiteral("x y"), QStringLiteral("todo_a%5Fb_x%20y")},
        {"stage", QStringLiteral(" u"), QStringLiteral("c"), QStringLiteral("stage_%20u_c")},
        {"todo", QStringLiteral("u"), QStringLiteral("é/!~*'()"), QStringLiteral("todo_u_%C3%A9%2F!~*'()")},
        {"todo", QStringLiteral("  "), QStringLiteral("c"), std::nullopt},
        {"todo", std::nullopt, QStringLiteral("c"), std::nullopt},
        {"todo", QStringLiteral("u"), QString(), std::nullopt},
        {"todo", QStringLiteral("u"), QStringLiteral(" "), std::nullopt},
    };
    for (const Case& c : cases) {
        const auto key = followupStorageKey(QString::fromLatin1(c.prefix), c.user, c.contact);
        EXPECT_EQ(key, c.expected) << c.contact.toStdString();
        if (key) {
            EXPECT_TRUE(FollowupLocalStore::isScopedKey(*key)) << key->toStdString();
        }
    }
    EXPECT_FALSE(FollowupLocalStore::isScopedKey(QStringLiteral("todo_a_b_c")));
    EXPECT_FALSE(FollowupLocalStore::isScopedKey(QStringLiteral("auth_token")));
    EXPECT_FALSE(FollowupLocalStore::isScopedKey(QStringLiteral("Todo_a_b")));
}

// Values come back as written; the file is compact, keeps its members' order and their
// form, replaces a key in place and appends a new one; owner-only, no temporary left.
TEST_F(FollowupStoreTest, RoundTripKeepsOrderFormAndPlace) {
    putFile(QByteArrayLiteral("{ \"zeta\" : 1.0, \"alpha\": [1, \"a b\"], \"stage_u_a\": 0 }"));
    LocalStagePersistence stages;
    LocalTodoPersistence todos;
    runTask(todos.write(QStringLiteral("todo_u_b"),
                        {QStringLiteral("followupTodo3"), QStringLiteral("followupTodo1")}));
    runTask(stages.write(QStringLiteral("stage_u_a"), 2));
    EXPECT_EQ(fileBytes(), QByteArrayLiteral("{\"zeta\":1.0,\"alpha\":[1,\"a b\"],\"stage_u_a\":2,"
                                             "\"todo_u_b\":[\"followupTodo3\",\"followupTodo1\"]}"));
    EXPECT_EQ(runTask(stages.read(QStringLiteral("stage_u_a"))), 2);
    EXPECT_EQ(runTask(todos.read(QStringLiteral("todo_u_b"))),
              (QStringList{QStringLiteral("followupTodo3"), QStringLiteral("followupTodo1")}));
    EXPECT_EQ(runTask(todos.read(QStringLiteral("todo_u_none"))), QStringList());
    EXPECT_EQ(runTask(stages.read(QStringLiteral("stage_u_none"))), 0);

    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_FALSE(QFile::exists(path + QStringLiteral(".tmp")));
}

// Stored values of a wrong form fail the typed reads; the store itself gives them as they are.
TEST_F(FollowupStoreTest, WrongFormsFailTheTypedReads) {
    putFile(QByteArrayLiteral(
        R"({"stage_u_real":2.0,"stage_u_text":"2","stage_u_big":9,"stage_u_null":null,"todo_u_num":["followupTodo1",3],"todo_u_obj":{}})"));
    LocalStagePersistence stages;
    LocalTodoPersistence todos;
    EXPECT_EQ(failureOf(stages.read(QStringLiteral("stage_u_real"))), "Invalid local follow-up stage");
    EXPECT_EQ(failureOf(stages.read(QStringLiteral("stage_u_text"))), "Invalid local follow-up stage");
    EXPECT_EQ(failureOf(stages.read(QStringLiteral("stage_u_null"))), "Invalid local follow-up stage");
    EXPECT_EQ(runTask(stages.read(QStringLiteral("stage_u_big"))), 9);
    EXPECT_EQ(failureOf(todos.read(QStringLiteral("todo_u_num"))), "Invalid local follow-up todos");
    EXPECT_EQ(failureOf(todos.read(QStringLiteral("todo_u_obj"))), "Invalid local follow-up todos");
    const auto raw = runTask(store.read(QStringLiteral("stage_u_null")));
    ASSERT_TRUE(raw.has_value());
    EXPECT_TRUE(raw->isNull());
}

// A damaged file fails every read and write and is never overwritten.
TEST_F(FollowupStoreTest, DamagedFileFailsAndStaysUntouched) {
    const QByteArray damaged[] = {QByteArrayLiteral("[1,2]"), QByteArrayLiteral("{\"stage_u_a\":"),
                                  QByteArrayLiteral("not json"), QByteArrayLiteral("{\"a\":1} trailing")};
    for (const QByteArray& bytes : damaged) {
        putFile(bytes);
        EXPECT_NE(failureOf(store.read(QStringLiteral("stage_u_a"))), "<no failure>") << bytes.constData();
        EXPECT_NE(failureOf(store.write(QStringLiteral("stage_u_a"), OrderedJson(1))), "<no failure>")
            << bytes.constData();
        EXPECT_EQ(fileBytes(), bytes);
        EXPECT_FALSE(QFile::exists(path + QStringLiteral(".tmp")));
    }
    // The chain goes on after failures: a repaired file takes the next write.
    putFile(QByteArrayLiteral("{}"));
    runTask(store.write(QStringLiteral("stage_u_a"), OrderedJson(1)));
    EXPECT_EQ(fileBytes(), QByteArrayLiteral("{\"stage_u_a\":1}"));
}

// A write that cannot create its temporary file fails, leaves the data file as it was, and
// the next write goes through once the way is clear.
TEST_F(FollowupStoreTest, FailedReplaceKeepsTheOldFileAndTheChainGoesOn) {
    putFile(QByteArrayLiteral("{\"stage_u_a\":1}"));
    ASSERT_TRUE(QDir().mkpath(path + QStringLiteral(".tmp/blocker")));
    std::vector<QCoro::Task<void>> writes;
    writes.push_back(store.write(QStringLiteral("stage_u_a"), OrderedJson(2)));
    EXPECT_NE(failureOf(std::move(writes.back())), "<no failure>");
    EXPECT_EQ(fileBytes(), QByteArrayLiteral("{\"stage_u_a\":1}"));
    ASSERT_TRUE(QDir(path + QStringLiteral(".tmp")).removeRecursively());
    runTask(store.write(QStringLiteral("stage_u_b"), OrderedJson(3)));
    EXPECT_EQ(fileBytes(), QByteArrayLiteral("{\"stage_u_a\":1,\"stage_u_b\":3}"));
}

// A key with a part too many is refused before the file is touched; reads of it give none.
TEST_F(FollowupStoreTest, KeyOutsideThePatternIsRefused) {
    putFile(QByteArrayLiteral("{\"todo_a_b_c\":[\"x\"]}"));
    EXPECT_EQ(failureOf(store.write(QStringLiteral("todo_a_b_c"), OrderedJson(1))),
              "Missing follow-up identity");
    EXPECT_FALSE(runTask(store.read(QStringLiteral("todo_a_b_c"))).has_value());
    EXPECT_EQ(fileBytes(), QByteArrayLiteral("{\"todo_a_b_c\":[\"x\"]}"));
}

// The key-value store answers only for keys that needed no encoding, and only until the file
// holds the key.
TEST_F(FollowupStoreTest, FallbackOnlyForPlainKeysAndOnlyWhileTheFileLacksThem) {
    QStringList asked;
    FollowupLocalStore::setFallbackReader([&asked](const QString& key) -> std::optional<QJsonValue> {
        asked.append(key);
        if (key == QLatin1String("stage_u_old") || key == QLatin1String("stage_u%20x_old"))
            return QJsonValue(2);
        return std::nullopt;
    });
    LocalStagePersistence stages;
    EXPECT_EQ(runTask(stages.read(QStringLiteral("stage_u_old"))), 2);
    EXPECT_EQ(runTask(stages.read(QStringLiteral("stage_u%20x_old"))), 0);
    EXPECT_EQ(runTask(stages.read(QStringLiteral("stage_u_nothing"))), 0);
    EXPECT_EQ(asked, (QStringList{QStringLiteral("stage_u_old"), QStringLiteral("stage_u_nothing")}));
    runTask(stages.write(QStringLiteral("stage_u_old"), 3));
    EXPECT_EQ(runTask(stages.read(QStringLiteral("stage_u_old"))), 3);
}

// Writes started together run one after the other in call order and none is lost.
TEST_F(FollowupStoreTest, WritesStartedTogetherAllLandInCallOrder) {
    std::vector<QCoro::Task<void>> writes;
    for (int i = 0; i < 20; ++i)
        writes.push_back(store.write(QStringLiteral("stage_u_c%1").arg(i), OrderedJson(qint64(i))));
    for (auto& w : writes)
        runTask(std::move(w));
    const OrderedJson content = FollowupFile::load(path);
    QStringList expected;
    for (int i = 0; i < 20; ++i)
        expected.append(QStringLiteral("stage_u_c%1").arg(i));
    EXPECT_EQ(content.keys(), expected);
}

// A writer killed between creating its lock and writing its owner into it leaves an empty lock
// that names nobody: a few seconds on, the next writer takes it over instead of waiting.
TEST_F(FollowupStoreTest, OwnerlessLockIsTakenOverSoon) {
    putFile(QByteArrayLiteral("{\"stage_u_keep\":3}"));
    QFile lock(path + QStringLiteral(".lock"));
    ASSERT_TRUE(lock.open(QIODevice::WriteOnly));
    ASSERT_TRUE(
        lock.setFileTime(QDateTime::currentDateTime().addSecs(-10), QFileDevice::FileModificationTime));
    lock.close();
    EXPECT_NO_THROW(FollowupFile::setMember(path, QStringLiteral("stage_u_after"), OrderedJson(1),
                                            std::chrono::seconds(2)));
    EXPECT_EQ(FollowupFile::load(path).keys(),
              (QStringList{QStringLiteral("stage_u_keep"), QStringLiteral("stage_u_after")}));
}

// A change is made to the record as the file holds it when the change takes its turn (or, for
// a key the file lacks, as the key-value store holds it): what another writer stored meanwhile
// stays. The lock file held meanwhile is owner-only; a value of a wrong form refuses the
// change and leaves the file as it was.
TEST_F(FollowupStoreTest, UpdateChangesTheRecordAsStoredUnderTheLock) {
    putFile(QByteArrayLiteral(R"({"todo_u_a":["followupTodo1"],"stage_u_bad":2.0})"));
    FollowupLocalStore::setFallbackReader([](const QString& key) -> std::optional<QJsonValue> {
        if (key == QLatin1String("todo_u_old"))
            return QJsonValue(QJsonArray{QStringLiteral("followupTodo4")});
        return std::nullopt;
    });
    const mode_t umaskBefore = ::umask(022); // what a desktop session usually has
    mode_t lockMode = 0;
    const QString lockPath = path + QStringLiteral(".lock");
    const TodoPersistence::Edit addTwo = [&lockMode, lockPath](const QStringList& current) {
        struct stat st {};
        if (::stat(QFile::encodeName(lockPath).constData(), &st) == 0)
            lockMode = st.st_mode & 0777;
        return current + QStringList{QStringLiteral("followupTodo2")};
    };
    LocalTodoPersistence todos;
    // Another writer adds a task after this card read the record and before it ticks.
    FollowupFile::setMember(
        path, QStringLiteral("todo_u_a"),
        OrderedJson(QStringList{QStringLiteral("followupTodo1"), QStringLiteral("followupTodo3")}));
    EXPECT_EQ(runTask(todos.update(QStringLiteral("todo_u_a"), addTwo)),
              (QStringList{QStringLiteral("followupTodo1"), QStringLiteral("followupTodo3"),
                           QStringLiteral("followupTodo2")}));
    ::umask(umaskBefore);
    EXPECT_EQ(lockMode, 0600u);
    EXPECT_EQ(runTask(todos.update(QStringLiteral("todo_u_old"), addTwo)),
              (QStringList{QStringLiteral("followupTodo4"), QStringLiteral("followupTodo2")}));

    LocalStagePersistence stages;
    const StagePersistence::Edit plusOne = [](qint64 current) { return current + 1; };
    EXPECT_EQ(runTask(stages.update(QStringLiteral("stage_u_new"), plusOne)), 1);
    EXPECT_EQ(runTask(stages.update(QStringLiteral("stage_u_new"), plusOne)), 2);
    const QByteArray before = fileBytes();
    EXPECT_EQ(failureOf(stages.update(QStringLiteral("stage_u_bad"), plusOne)),
              "Invalid local follow-up stage");
    EXPECT_EQ(failureOf(stages.update(QStringLiteral("stage_u_a_b"), plusOne)), "Missing follow-up identity");
    EXPECT_EQ(fileBytes(), before);
    EXPECT_EQ(fileBytes(),
              QByteArrayLiteral(R"({"todo_u_a":["followupTodo1","followupTodo3","followupTodo2"],)"
                                R"("stage_u_bad":2.0,"todo_u_old":["followupTodo4","followupTodo2"],)"
                                R"("stage_u_new":2})"));
}

// The fault cases: short here, 100 kills in the long form (./scripts/faults).
class FollowupFaultTest : public FollowupStoreTest {};

// A full disk, with no room at all (not even for the lock) and with room for the lock but not
// the new file: the write fails, the file keeps its content and nothing is left beside it,
// the next operations still run, and once there is space again a write goes through.
TEST_F(FollowupFaultTest, AFullDiskKeepsTheFileAndTheStoreGoesOn) {
    test::SmallDisk disk(2 * 1024 * 1024);
    if (!disk.mounted())
        KORVA_CANNOT_RUN(disk.skipReason().toStdString());
    path = disk.path() + QStringLiteral("/app/korva-followup-v1.json");
    FollowupLocalStore::setFilePathForTesting(path);
    QStringList items;
    for (int i = 0; i < 2000; ++i)
        items << QStringLiteral("item-%1").arg(i);
    runTask(store.write(QStringLiteral("todo_u_big"), OrderedJson(items)));
    runTask(store.write(QStringLiteral("stage_u_a"), OrderedJson(1)));
    const QByteArray before = fileBytes();
    ASSERT_GT(before.size(), 20000);

    for (const qint64 leave : {qint64(0), qint64(8192)}) {
        SCOPED_TRACE(leave);
        disk.fill(leave);
        EXPECT_NE(failureOf(store.write(QStringLiteral("stage_u_a"), OrderedJson(2))), "<no failure>");
        EXPECT_NE(failureOf(store.write(QStringLiteral("todo_u_new"), OrderedJson(items))), "<no failure>");
        EXPECT_EQ(fileBytes(), before);
        EXPECT_FALSE(QFile::exists(path + QStringLiteral(".tmp")));
        // Reads still answer, from the file as it was.
        const auto stage = runTask(store.read(QStringLiteral("stage_u_a")));
        ASSERT_TRUE(stage);
        EXPECT_EQ(stage->toJsonText(), "1");
        disk.release();
    }
    runTask(store.write(QStringLiteral("stage_u_a"), OrderedJson(2)));
    const OrderedJson content = FollowupFile::load(path);
    EXPECT_EQ(content.keys(), (QStringList{QStringLiteral("todo_u_big"), QStringLiteral("stage_u_a")}));
    EXPECT_EQ(content.find(QStringLiteral("stage_u_a"))->toJsonText(), "2");
}

#ifdef KORVA_FOLLOWUP_WRITER
// A writer killed at moments spread over a stream of rewrites leaves the file whole: the last
// write it finished or a later one, never a mix, and the lock it held does not block the next
// writer.
TEST_F(FollowupFaultTest, KillDuringWritesLeavesAWholeFile) {
    putFile(QByteArrayLiteral("{\"stage_u_keep\":3}"));
    int latestRound = 0;
    const int rounds = test::faultRounds(8);
    for (int round = 0; round < rounds; ++round) {
        SCOPED_TRACE(round);
        test::ChildWriter child(QStringLiteral(KORVA_FOLLOWUP_WRITER), {QStringLiteral("churn"), path});
        ASSERT_TRUE(
            child.waitUntil([&] { return child.output().contains("ready"); }, std::chrono::seconds(10)))
            << child.output().toStdString();
        // Every other round lets the writer finish one rewrite first, however slow the machine,
        // so some kills land in the stream of rewrites and not only after the first write.
        if (round % 2 == 1) {
            ASSERT_TRUE(child.waitUntil([&] { return child.output().contains("rewritten"); },
                                        std::chrono::seconds(10)));
        }
        ASSERT_TRUE(child.killAfter(
            test::faultDelay(round, std::chrono::milliseconds(60 * test::kSanitizerSlowdown))));
        const int wrote = child.last("wrote"); // the last write it said was done before the kill

        const OrderedJson content = FollowupFile::load(path);
        EXPECT_EQ(content.keys(),
                  (QStringList{QStringLiteral("stage_u_keep"), QStringLiteral("todo_churn_big")}));
        const OrderedJson* big = content.find(QStringLiteral("todo_churn_big"));
        ASSERT_NE(big, nullptr);
        ASSERT_EQ(big->size(), 1000);
        const QString first = big->at(0).toJsonValue().toString();
        const QString round0 = first.section(QLatin1Char('-'), 0, 1);
        EXPECT_EQ(big->at(999).toJsonValue().toString(), round0 + QStringLiteral("-item-999"));
        // Each writer counts from 1 and overwrites the member, so the file holds its rounds.
        const int stored = first.section(QLatin1Char('-'), 1, 1).toInt();
        EXPECT_GE(stored, wrote) << "a finished write was lost";
        latestRound = std::max(latestRound, stored);
    }
    // The kills landed in a stream of rewrites, not only after the first write.
    EXPECT_GT(latestRound, 1);
    // The next write of this process is not kept out by a dead writer's lock.
    runTask(store.write(QStringLiteral("stage_u_after"), OrderedJson(1)));
    EXPECT_EQ(FollowupFile::load(path).keys().last(), QStringLiteral("stage_u_after"));
}

// Two running copies writing the same file at once lose none of each other's members. Each
// waits after its first write for the other's first, so the rest of their writes overlap.
TEST_F(FollowupStoreTest, TwoProcessesWritingLoseNothing) {
    QProcess a;
    QProcess b;
    for (auto* p : {&a, &b})
        p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    a.start(QStringLiteral(KORVA_FOLLOWUP_WRITER),
            {QStringLiteral("keys"), path, QStringLiteral("a"), QStringLiteral("60"), QStringLiteral("10000"),
             QStringLiteral("b")});
    b.start(QStringLiteral(KORVA_FOLLOWUP_WRITER),
            {QStringLiteral("keys"), path, QStringLiteral("b"), QStringLiteral("60"), QStringLiteral("10000"),
             QStringLiteral("a")});
    ASSERT_TRUE(a.waitForFinished(60000));
    ASSERT_TRUE(b.waitForFinished(60000));
    EXPECT_EQ(a.exitCode(), 0) << "4: the other writer's first member never came";
    EXPECT_EQ(b.exitCode(), 0) << "4: the other writer's first member never came";
    const OrderedJson content = FollowupFile::load(path);
    EXPECT_EQ(content.size(), 120);
    for (int i = 0; i < 60; ++i) {
        EXPECT_NE(content.find(QStringLiteral("todo_a_%1").arg(i)), nullptr) << i;
        EXPECT_NE(content.find(QStringLiteral("todo_b_%1").arg(i)), nullptr) << i;
    }
    // Both first members came before either writer's last: the two wrote side by side.
    const QStringList order = content.keys();
    EXPECT_LT(order.indexOf(QStringLiteral("todo_a_0")), order.indexOf(QStringLiteral("todo_b_59")));
    EXPECT_LT(order.indexOf(QStringLiteral("todo_b_0")), order.indexOf(QStringLiteral("todo_a_59")));
}

// A copy that writes while another one rewrites the file without pause has its turns: each of
// its writes waits at most half a second for the lock (more under the sanitizers, which slow
// both writers down), and none is refused.
TEST_F(FollowupStoreTest, AWriterBesideABusyOneHasItsTurns) {
    QProcess busy;
    busy.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    busy.start(QStringLiteral(KORVA_FOLLOWUP_WRITER), {QStringLiteral("spin"), path});
    ASSERT_TRUE(busy.waitForStarted(5000));
    QByteArray out;
    for (int i = 0; i < 100 && !out.contains("ready"); ++i) {
        busy.waitForReadyRead(100);
        out += busy.readAllStandardOutput();
    }
    ASSERT_TRUE(out.contains("ready")) << out.toStdString();
    QProcess writer;
    writer.setProcessChannelMode(QProcess::ForwardedChannels);
    writer.start(QStringLiteral(KORVA_FOLLOWUP_WRITER),
                 {QStringLiteral("keys"), path, QStringLiteral("w"), QStringLiteral("30"),
                  QString::number(500 * test::kSanitizerSlowdown)});
    const bool finished = writer.waitForFinished(60000);
    busy.kill();
    busy.waitForFinished(5000);
    ASSERT_TRUE(finished);
    EXPECT_EQ(writer.exitCode(), 0) << "a write was kept out";
    const OrderedJson content = FollowupFile::load(path);
    for (int i = 0; i < 30; ++i)
        EXPECT_NE(content.find(QStringLiteral("todo_w_%1").arg(i)), nullptr) << i;
}
#endif
