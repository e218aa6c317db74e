#include "live/message_cache_database.h"

#include "utils/app_paths.h"

#include <QFile>

#include <string>

#include <sqlite3.h>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace korva {

namespace {

// The identity table's row_key index serves the cascade from the message rows and the
// per-row look-ups; without it every deleted message scans the whole identity table.
const char* const kCacheSchemaV1[] = {
    "CREATE TABLE IF NOT EXISTS cached_messages ("
    "row_key INTEGER PRIMARY KEY AUTOINCREMENT, "
    "scope_id TEXT NOT NULL, "
    "conversation_id TEXT NOT NULL, "
    "client_message_id TEXT, "
    "effective_timestamp INTEGER NOT NULL, "
    "sort_id TEXT NOT NULL, "
    "payload TEXT NOT NULL)",
    "CREATE INDEX IF NOT EXISTS cached_messages_conversation "
    "ON cached_messages(scope_id, conversation_id, effective_timestamp DESC)",
    "CREATE TABLE IF NOT EXISTS cached_message_identities ("
    "scope_id TEXT NOT NULL, "
    "conversation_id TEXT NOT NULL, "
    "identity TEXT NOT NULL, "
    "row_key INTEGER NOT NULL REFERENCES cached_messages(row_key) ON DELETE CASCADE, "
    "UNIQUE(scope_id, conversation_id, identity))",
    "CREATE INDEX IF NOT EXISTS cached_message_identities_row_key ON cached_message_identities(row_key)",
};

qint64 cachePragmaInteger(CacheDatabase& db, const char* sql) {
    CacheQuery q(db, sql);
    return q.next() ? q.integer(0) : 0;
}

// Owner-only from the first byte on: SQLite would create the file (and its log, which
// takes the file's mode) world-readable.
void makePrivateCacheFile(const QString& path) {
#ifdef Q_OS_UNIX
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        throw MessageCacheError("cannot create " + path.toStdString());
    ::fchmod(fd, 0600);
    ::close(fd);
    for (const char* suffix : {"-wal", "-shm", "-journal"})
        ::chmod((name + suffix).constData(), 0600);
#else
    Q_UNUSED(path)
#endif
}

} // namespace

std::unique_ptr<CacheDatabase> CacheDatabase::open(const QString& folder, const QString& path) {
    if (!AppPaths::ensurePrivateDir(folder))
        throw MessageCacheError("cannot create " + folder.toStdString());
    makePrivateCacheFile(path);
    sqlite3* handle = nullptr;
    const int rc = sqlite3_open_v2(QFile::encodeName(path).constData(), &handle,
                                   SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    auto db = std::make_unique<CacheDatabase>(handle);
    if (rc != SQLITE_OK)
        db->fail("open");
    sqlite3_extended_result_codes(handle, 1);
    sqlite3_busy_timeout(handle, 5000); // another instance of the application may hold it

    db->exec("PRAGMA foreign_keys = ON");
    if (cachePragmaInteger(*db, "PRAGMA foreign_keys") != 1)
        throw MessageCacheError("foreign keys are not available");
    // A kill or a crash cannot tear a committed transaction in either mode; the log keeps
    // a commit from waiting for the disk.
    db->exec("PRAGMA journal_mode = WAL");
    db->exec("PRAGMA synchronous = NORMAL");
    // Closing happens while the UI thread waits for the worker to end: no checkpoint then
    // (the log is folded in as it grows, and emptied by clearAll).
    sqlite3_db_config(handle, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);

    const qint64 version = cachePragmaInteger(*db, "PRAGMA user_version");
    if (version > kSchemaVersion)
        throw MessageCacheError("schema version " + std::to_string(version) +
                                " is newer than this application");
    if (version < 1) {
        CacheTransaction t(*db);
        for (const char* sql : kCacheSchemaV1)
            db->exec(sql);
        db->exec("PRAGMA user_version = 1");
        t.commit();
    }
    // Later schema versions: one step per version here, each in its own transaction.
    return db;
}

CacheDatabase::~CacheDatabase() {
    for (auto& [sql, statement] : _statements)
        sqlite3_finalize(statement);
    sqlite3_close_v2(_handle);
}

void CacheDatabase::fail(const char* what) const {
    throw MessageCacheError(std::string(what) + ": " + sqlite3_errmsg(_handle));
}

void CacheDatabase::exec(const char* sql) {
    char* message = nullptr;
    if (sqlite3_exec(_handle, sql, nullptr, nullptr, &message) != SQLITE_OK) {
        const std::string text = message ? message : sqlite3_errmsg(_handle);
        sqlite3_free(message);
        throw MessageCacheError(std::string(sql) + ": " + text);
    }
}

sqlite3_stmt* CacheDatabase::statement(const char* sql) {
    auto& slot = _statements[sql];
    if (!slot &&
        sqlite3_prepare_v3(_handle, sql, -1, SQLITE_PREPARE_PERSISTENT, &slot, nullptr) != SQLITE_OK) {
        slot = nullptr;
        _statements.erase(sql);
        fail("prepare");
    }
    return slot;
}

qint64 CacheDatabase::lastInsertRowId() const {
    return sqlite3_last_insert_rowid(_handle);
}

CacheQuery::~CacheQuery() {
    sqlite3_reset(_statement);
    sqlite3_clear_bindings(_statement);
}

CacheQuery& CacheQuery::bind(int index, const QByteArray& utf8) {
    check(sqlite3_bind_text(_statement, index, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT));
    return *this;
}

CacheQuery& CacheQuery::bind(int index, qint64 value) {
    check(sqlite3_bind_int64(_statement, index, value));
    return *this;
}

CacheQuery& CacheQuery::bind(int index, const std::optional<QString>& text) {
    if (text)
        return bind(index, *text);
    check(sqlite3_bind_null(_statement, index));
    return *this;
}

bool CacheQuery::next() {
    const int rc = sqlite3_step(_statement);
    if (rc == SQLITE_ROW)
        return true;
    if (rc != SQLITE_DONE)
        _db.fail("step");
    return false;
}

qint64 CacheQuery::integer(int column) const {
    return sqlite3_column_int64(_statement, column);
}

bool CacheQuery::isNull(int column) const {
    return sqlite3_column_type(_statement, column) == SQLITE_NULL;
}

QByteArray CacheQuery::bytes(int column) const {
    const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(_statement, column));
    return QByteArray(data, sqlite3_column_bytes(_statement, column));
}

void CacheQuery::check(int rc) {
    if (rc != SQLITE_OK)
        _db.fail("bind");
}

CacheTransaction::~CacheTransaction() {
    if (!_done) {
        try {
            _db.exec("ROLLBACK");
        } catch (...) {
        }
    }
}

} // namespace korva
