// What the message cache costs against bare SQLite on the same file set-up: writing 10,000
// messages (20 conversations of 500), clearing 20,000, and the everyday calls (one live
// message merged into a full conversation, loading a full conversation).
#include "live/message_cache_service.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QJsonObject>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <sqlite3.h>

#include <chrono>
#include <optional>
#include <stdexcept>

using namespace korva;

namespace {

// Size of a full conversation in these benchmarks. BM_MergeOneIntoFull numbers its live messages
// from here on, and BM_Load500 both asks for this many and expects them back.
constexpr int kPerConversation = 500;

// Builds the message from decoded JSON. Both ids end in the same suffix, so each (conversation, i)
// pair is a distinct message and the same pair gives the same ids again. Odd i goes from agent to
// lead, even i from lead to agent, and timestamps lie one second apart: message(0, 3) ends in
// c0_m3, is sent by agent_42 to lead_0 and is stamped 1733000003000.
MessageModelPtr message(int conversation, int i) {
    const QString id = QStringLiteral("c%1_m%2").arg(conversation).arg(i);
    return MessageModel::fromJson(QJsonObject{
        {QStringLiteral("message_id"), QStringLiteral("wamid.HBgLODYxMzgwMDEzODAwFQIAERgS") + id},
        {QStringLiteral("_id"), QStringLiteral("65f0c1d2e3a4b5c6") + id},
        {QStringLiteral("sender"),
         i % 2 ? QStringLiteral("agent_42") : QStringLiteral("lead_%1").arg(conversation)},
        {QStringLiteral("recipient"),
         i % 2 ? QStringLiteral("lead_%1").arg(conversation) : QStringLiteral("agent_42")},
        {QStringLiteral("sender_fullname"), QStringLiteral("Customer %1").arg(conversation)},
        {QStringLiteral("text"),
         QStringLiteral("Hello, I would like to know more about order %1 and when it ships, thanks!").arg(i)},
        {QStringLiteral("type"), QStringLiteral("text")},
        {QStringLiteral("status"), 250},
        {QStringLiteral("timestamp"), 1733000000000.0 + i * 1000.0},
        {QStringLiteral("channel_type"), QStringLiteral("waba")},
        {QStringLiteral("attributes"), QJsonObject{{QStringLiteral("channel"), QStringLiteral("waba")},
                                                   {QStringLiteral("project_id"), QStringLiteral("p1")}}},
    });
}

// Messages 0 to count - 1, oldest first.
QList<MessageModelPtr> conversation(int c, int count = kPerConversation) {
    QList<MessageModelPtr> list;
    for (int i = 0; i < count; ++i)
        list << message(c, i);
    return list;
}

// Waits for a coroutine from plain code by spinning a local event loop, so that timed code can
// treat an asynchronous call as a blocking one. The result or the exception is carried out of the
// coroutine through locals captured by reference, so run must not return before done is set.
template <typename T> T run(QCoro::Task<T>&& task) {
    std::optional<T> value;
    std::exception_ptr error;
    bool done = false;
    QEventLoop loop;
    auto drive = [&](QCoro::Task<T> t) -> QCoro::Task<void> {
        try {
            value.emplace(co_await std::move(t));
        } catch (...) {
            // Kept and rethrown after the loop has ended, so a failure reaches the caller of run
            // and is not left inside the driver task.
            error = std::current_exception();
        }
        done = true;
        loop.quit();
    };
    // The driver starts running at once. The lambda has to stay a named local, because the
    // suspended coroutine reaches its captures through it.
    auto driver = drive(std::move(task));
    // A task that never suspended has already called quit(), which does nothing to a loop not yet
    // running; entering exec() then would wait forever.
    if (!done)
        loop.exec();
    if (error)
        std::rethrow_exception(error);
    // Without an error the value has been set, as done is reached only after one of the two.
    return std::move(*value);
}

// An optional cannot hold void, so the task is wrapped in one that yields true and goes through
// the template above. The wrapper returns Task<bool>, so the call below picks the template and
// does not recurse.
void run(QCoro::Task<void>&& task) {
    auto wrapped = [](QCoro::Task<void> t) -> QCoro::Task<bool> {
        co_await std::move(t);
        co_return true;
    };
    run(wrapped(std::move(task)));
}

// The same file set-up as the cache's, on a plain connection.
struct BareDb {
    explicit BareDb(const QString& path) {
        if (sqlite3_open(QFile::encodeName(path).constData(), &db) != SQLITE_OK)
            throw std::runtime_error("open");
        // Foreign keys are a per-connection setting and the cascade depends on it. Each identity
        // row also pays for two indexes, the one behind UNIQUE and the one on row_key, which lets
        // a deleted message find its identities without a table scan.
        exec("PRAGMA foreign_keys = ON; PRAGMA journal_mode = WAL; PRAGMA synchronous = NORMAL;"
             "CREATE TABLE IF NOT EXISTS cached_messages (row_key INTEGER PRIMARY KEY AUTOINCREMENT, "
             "scope_id TEXT NOT NULL, conversation_id TEXT NOT NULL, client_message_id TEXT, "
             "effective_timestamp INTEGER NOT NULL, sort_id TEXT NOT NULL, payload TEXT NOT NULL);"
             "CREATE INDEX IF NOT EXISTS cached_messages_conversation "
             "ON cached_messages(scope_id, conversation_id, effective_timestamp DESC);"
             "CREATE TABLE IF NOT EXISTS cached_message_identities (scope_id TEXT NOT NULL, "
             "conversation_id TEXT NOT NULL, identity TEXT NOT NULL, row_key INTEGER NOT NULL "
             "REFERENCES cached_messages(row_key) ON DELETE CASCADE, UNIQUE(scope_id, conversation_id, "
             "identity));"
             "CREATE INDEX IF NOT EXISTS cached_message_identities_row_key ON "
             "cached_message_identities(row_key);");
    }
    ~BareDb() { sqlite3_close(db); }
    // Runs every statement in the string in order and throws at the first that fails.
    void exec(const char* sql) {
        if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
            throw std::runtime_error(sqlite3_errmsg(db));
    }

    // The rows a cache write leaves, from payloads made beforehand: one prepared insert per
    // table, one transaction.
    struct Row {
        // Already UTF-8, so that no text conversion falls inside the timed insert.
        QByteArray conversation, sortId, payload;
        qint64 time;
        QList<QByteArray> identities;
    };
    // The rows must outlive the call, since their bytes are bound without a copy.
    void insert(const std::vector<Row>& rows) {
        sqlite3_stmt* message = nullptr;
        sqlite3_stmt* identity = nullptr;
        // Scope and the NULL client id are literals, so parameters 1 to 4 are conversation, time,
        // sort id and payload.
        sqlite3_prepare_v2(db,
                           "INSERT INTO cached_messages (scope_id, conversation_id, client_message_id, "
                           "effective_timestamp, sort_id, payload) VALUES ('u1', ?, NULL, ?, ?, ?)",
                           -1, &message, nullptr);
        sqlite3_prepare_v2(
            db,
            "INSERT INTO cached_message_identities (scope_id, conversation_id, identity, row_key) "
            "VALUES ('u1', ?, ?, ?)",
            -1, &identity, nullptr);
        // Takes the write lock up front; one transaction means one commit for all rows instead of
        // one per insert.
        exec("BEGIN IMMEDIATE");
        for (const Row& row : rows) {
            sqlite3_bind_text(message, 1, row.conversation.constData(), int(row.conversation.size()),
                              SQLITE_STATIC);
            sqlite3_bind_int64(message, 2, row.time);
            sqlite3_bind_text(message, 3, row.sortId.constData(), int(row.sortId.size()), SQLITE_STATIC);
            sqlite3_bind_text(message, 4, row.payload.constData(), int(row.payload.size()), SQLITE_STATIC);
            sqlite3_step(message);
            // A statement must be reset before new values can be bound to it.
            sqlite3_reset(message);
            // Read before the identity inserts, each of which changes the last row id of the
            // connection.
            const qint64 key = sqlite3_last_insert_rowid(db);
            for (const QByteArray& id : row.identities) {
                sqlite3_bind_text(identity, 1, row.conversation.constData(), int(row.conversation.size()),
                                  SQLITE_STATIC);
                sqlite3_bind_text(identity, 2, id.constData(), int(id.size()), SQLITE_STATIC);
                sqlite3_bind_int64(identity, 3, key);
                sqlite3_step(identity);
                sqlite3_reset(identity);
            }
        }
        exec("COMMIT");
        // sqlite3_close refuses a connection that still has open statements, so both end here,
        // before the destructor runs.
        sqlite3_finalize(message);
        sqlite3_finalize(identity);
    }
    sqlite3* db = nullptr;
};

// Turns the messages the cache benchmarks write into ready rows: bareRows(20) gives 20 × 500 =
// 10,000. Every message needs a timestamp and at least one identity, as both are read unchecked.
std::vector<BareDb::Row> bareRows(int conversations) {
    std::vector<BareDb::Row> rows;
    for (int c = 0; c < conversations; ++c)
        for (const auto& m : conversation(c)) {
            // The first identity doubles as the sort id.
            BareDb::Row row{QStringLiteral("conv_%1").arg(c).toUtf8(),
                            m->identityIds().front().toUtf8(),
                            m->toJson().toJsonText(),
                            *m->timestamp,
                            {}};
            for (const QString& id : m->identityIds())
                row.identities << id.toUtf8();
            rows.push_back(std::move(row));
        }
    return rows;
}

// Fills the cache one merge at a time, each finished before the next begins.
void writeConversations(MessageCacheService& cache, int conversations) {
    for (int c = 0; c < conversations; ++c)
        run(cache.merge(QStringLiteral("u1"), QStringLiteral("conv_%1").arg(c), conversation(c)));
}

// SetIterationTime takes seconds, hence the division.
double seconds(const QElapsedTimer& clock) {
    return double(clock.nsecsElapsed()) / 1e9;
}

// 10,000 messages through merge: 20 conversations of 500, one merge each.
void BM_CacheWrite10000(benchmark::State& state) {
    for (auto _ : state) {
        // A new folder for each iteration keeps earlier rows out of the measurement. It is
        // declared before the cache, so it is removed after the cache is destroyed.
        QTemporaryDir dir;
        MessageCacheService cache(dir.path());
        run(cache.load(QStringLiteral("u1"), QStringLiteral("warm"), 1)); // the file is open
        // Messages are built before the clock starts, leaving only the merges in the measured
        // time.
        QList<QList<MessageModelPtr>> input;
        for (int c = 0; c < 20; ++c)
            input << conversation(c);
        QElapsedTimer clock;
        clock.start();
        for (int c = 0; c < 20; ++c)
            run(cache.merge(QStringLiteral("u1"), QStringLiteral("conv_%1").arg(c), input[c]));
        state.SetIterationTime(seconds(clock));
    }
}
BENCHMARK(BM_CacheWrite10000)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);

// The same 10,000 rows and their identity rows, bare: prepared inserts in one transaction.
void BM_BareInsert10000(benchmark::State& state) {
    // Built once, since insert only reads them.
    const auto rows = bareRows(20);
    for (auto _ : state) {
        QTemporaryDir dir;
        BareDb db(dir.path() + QStringLiteral("/bare.db"));
        // Opening the file and creating the tables stay outside the clock.
        QElapsedTimer clock;
        clock.start();
        db.insert(rows);
        state.SetIterationTime(seconds(clock));
    }
}
BENCHMARK(BM_BareInsert10000)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);

// clearAll of 20,000 messages (40 conversations of 500).
void BM_CacheClear20000(benchmark::State& state) {
    for (auto _ : state) {
        QTemporaryDir dir;
        MessageCacheService cache(dir.path());
        // The fill is not timed; only clearAll is.
        writeConversations(cache, 40);
        QElapsedTimer clock;
        clock.start();
        run(cache.clearAll());
        state.SetIterationTime(seconds(clock));
    }
}
BENCHMARK(BM_CacheClear20000)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

// The same 20,000 rows deleted bare: both tables in one transaction.
void BM_BareDelete20000(benchmark::State& state) {
    const auto rows = bareRows(40);
    for (auto _ : state) {
        QTemporaryDir dir;
        BareDb db(dir.path() + QStringLiteral("/bare.db"));
        db.insert(rows);
        QElapsedTimer clock;
        clock.start();
        // Identities go first, so the cascade finds nothing left to delete when the messages go.
        db.exec(
            "BEGIN IMMEDIATE; DELETE FROM cached_message_identities; DELETE FROM cached_messages; COMMIT;");
        state.SetIterationTime(seconds(clock));
    }
}
BENCHMARK(BM_BareDelete20000)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

// One live message merged into a conversation of 500 (what each arrival costs).
void BM_MergeOneIntoFull(benchmark::State& state) {
    QTemporaryDir dir;
    MessageCacheService cache(dir.path());
    writeConversations(cache, 1);
    int n = 0;
    for (auto _ : state) {
        // Numbers carry on after the stored ones: the first is message 500, stamped 1733000500000,
        // newer than everything there and no duplicate. Building it counts towards the measured
        // time.
        const auto live = message(0, kPerConversation + n++);
        run(cache.merge(QStringLiteral("u1"), QStringLiteral("conv_0"), {live}));
    }
}
BENCHMARK(BM_MergeOneIntoFull)->Iterations(100)->Unit(benchmark::kMillisecond);

// Loading a full conversation (what opening it shows first).
void BM_Load500(benchmark::State& state) {
    QTemporaryDir dir;
    MessageCacheService cache(dir.path());
    writeConversations(cache, 1);
    for (auto _ : state) {
        const auto loaded = run(cache.load(QStringLiteral("u1"), QStringLiteral("conv_0"), kPerConversation));
        // Fewer rows would make the time look better than a full load, so the run is reported as
        // an error.
        if (loaded.size() != kPerConversation)
            state.SkipWithError("short load");
    }
}
BENCHMARK(BM_Load500)->Iterations(100)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    // Must exist before the benchmarks, as run() needs it for its event loops.
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
