#include "live/message_cache_service.h"

#include "storage/storage_service.h"
#include "utils/app_paths.h"
#include "utils/logger.h"

#include <QCoroFuture>
#include <QDir>
#include <QFile>
#include <QFuture>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QPromise>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <limits>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include <sqlite3.h>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace korva {

namespace {

constexpr auto kCacheTag = "MessageCache";

LogTag tag() {
    return {QString::fromLatin1(kCacheTag), &lcLiveCache};
}

// The connection of one file, used only by its worker thread. Statements are prepared once
// and kept for the life of the connection.
class Database {
public:
    explicit Database(sqlite3* handle)
        : _handle(handle) {}
    ~Database() {
        for (auto& [sql, statement] : _statements)
            sqlite3_finalize(statement);
        sqlite3_close_v2(_handle);
    }
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    [[noreturn]] void fail(const char* what) const {
        throw MessageCacheError(std::string(what) + ": " + sqlite3_errmsg(_handle));
    }

    void exec(const char* sql) {
        char* message = nullptr;
        if (sqlite3_exec(_handle, sql, nullptr, nullptr, &message) != SQLITE_OK) {
            const std::string text = message ? message : sqlite3_errmsg(_handle);
            sqlite3_free(message);
            throw MessageCacheError(std::string(sql) + ": " + text);
        }
    }

    sqlite3_stmt* statement(const char* sql) {
        auto& slot = _statements[sql];
        if (!slot &&
            sqlite3_prepare_v3(_handle, sql, -1, SQLITE_PREPARE_PERSISTENT, &slot, nullptr) != SQLITE_OK) {
            slot = nullptr;
            _statements.erase(sql);
            fail("prepare");
        }
        return slot;
    }

    qint64 lastInsertRowId() const { return sqlite3_last_insert_rowid(_handle); }

private:
    sqlite3* _handle;
    std::unordered_map<const char*, sqlite3_stmt*> _statements; // keyed by the literal's address
};

// One use of a prepared statement: bind, step, read; reset when it goes.
class Query {
public:
    Query(Database& db, const char* sql)
        : _db(db)
        , _statement(db.statement(sql)) {}
    ~Query() {
        sqlite3_reset(_statement);
        sqlite3_clear_bindings(_statement);
    }
    Query(const Query&) = delete;
    Query& operator=(const Query&) = delete;

    Query& bind(int index, const QString& text) { return bind(index, text.toUtf8()); }
    Query& bind(int index, const QByteArray& utf8) {
        check(sqlite3_bind_text(_statement, index, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT));
        return *this;
    }
    Query& bind(int index, qint64 value) {
        check(sqlite3_bind_int64(_statement, index, value));
        return *this;
    }
    Query& bind(int index, const std::optional<QString>& text) {
        if (text)
            return bind(index, *text);
        check(sqlite3_bind_null(_statement, index));
        return *this;
    }

    // True while there is a row to read.
    bool next() {
        const int rc = sqlite3_step(_statement);
        if (rc == SQLITE_ROW)
            return true;
        if (rc != SQLITE_DONE)
            _db.fail("step");
        return false;
    }
    void run() {
        while (next()) {
        }
    }

    qint64 integer(int column) const { return sqlite3_column_int64(_statement, column); }
    bool isNull(int column) const { return sqlite3_column_type(_statement, column) == SQLITE_NULL; }
    QByteArray bytes(int column) const {
        const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(_statement, column));
        return QByteArray(data, sqlite3_column_bytes(_statement, column));
    }
    QString text(int column) const { return QString::fromUtf8(bytes(column)); }

private:
    void check(int rc) {
        if (rc != SQLITE_OK)
            _db.fail("bind");
    }

    Database& _db;
    sqlite3_stmt* _statement;
};

// BEGIN IMMEDIATE ... COMMIT; rolled back when it goes uncommitted (an exception).
class Transaction {
public:
    explicit Transaction(Database& db)
        : _db(db) {
        _db.exec("BEGIN IMMEDIATE");
    }
    ~Transaction() {
        if (!_done) {
            try {
                _db.exec("ROLLBACK");
            } catch (...) {
            }
        }
    }
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    void commit() {
        _db.exec("COMMIT");
        _done = true;
    }

private:
    Database& _db;
    bool _done = false;
};

// Schema ---------------------------------------------------------------------------------

// The identity table's row_key index serves the cascade from the message rows and the
// per-row look-ups; without it every deleted message scans the whole identity table.
const char* const kSchemaV1[] = {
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

qint64 pragmaInteger(Database& db, const char* sql) {
    Query q(db, sql);
    return q.next() ? q.integer(0) : 0;
}

// Owner-only from the first byte on: SQLite would create the file (and its log, which
// takes the file's mode) world-readable.
void makePrivateFile(const QString& path) {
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

std::unique_ptr<Database> openDatabase(const QString& folder, const QString& path) {
    if (!AppPaths::ensurePrivateDir(folder))
        throw MessageCacheError("cannot create " + folder.toStdString());
    makePrivateFile(path);
    sqlite3* handle = nullptr;
    const int rc = sqlite3_open_v2(QFile::encodeName(path).constData(), &handle,
                                   SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    auto db = std::make_unique<Database>(handle);
    if (rc != SQLITE_OK)
        db->fail("open");
    sqlite3_extended_result_codes(handle, 1);
    sqlite3_busy_timeout(handle, 5000); // another instance of the application may hold it

    db->exec("PRAGMA foreign_keys = ON");
    if (pragmaInteger(*db, "PRAGMA foreign_keys") != 1)
        throw MessageCacheError("foreign keys are not available");
    // A kill or a crash cannot tear a committed transaction in either mode; the log keeps
    // a commit from waiting for the disk.
    db->exec("PRAGMA journal_mode = WAL");
    db->exec("PRAGMA synchronous = NORMAL");
    // Closing happens while the UI thread waits for the worker to end: no checkpoint then
    // (the log is folded in as it grows, and emptied by clearAll).
    sqlite3_db_config(handle, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);

    const qint64 version = pragmaInteger(*db, "PRAGMA user_version");
    if (version > MessageCacheService::kSchemaVersion)
        throw MessageCacheError("schema version " + std::to_string(version) +
                                " is newer than this application");
    if (version < 1) {
        Transaction t(*db);
        for (const char* sql : kSchemaV1)
            db->exec(sql);
        db->exec("PRAGMA user_version = 1");
        t.commit();
    }
    // Later schema versions: one step per version here, each in its own transaction.
    return db;
}

// Merge ----------------------------------------------------------------------------------

bool isEmptyValue(const QJsonValue& value) {
    return value.isNull() || value.isUndefined() || (value.isString() && value.toString().isEmpty());
}

// The newer object's keys over the older ones; null and empty texts never erase a value,
// and two objects under one key are merged key by key.
QJsonObject mergeJson(QJsonObject older, const QJsonObject& newer) {
    for (auto it = newer.constBegin(); it != newer.constEnd(); ++it) {
        const QJsonValue value = it.value();
        if (isEmptyValue(value))
            continue;
        if (value.isObject()) {
            const QJsonValue old = older.value(it.key());
            if (old.isObject()) {
                older.insert(it.key(), mergeJson(old.toObject(), value.toObject()));
                continue;
            }
        }
        older.insert(it.key(), value);
    }
    return older;
}

// Failed beats pending; otherwise delivery progress never goes back.
OptInt mergeStatus(const OptInt& older, const OptInt& newer) {
    if (!older)
        return newer;
    if (!newer)
        return older;
    if (*older < 0 && *newer == 0)
        return older;
    if (*newer < 0 && *older == 0)
        return newer;
    return std::max(*older, *newer);
}

template <typename T> std::shared_ptr<T> copied(const std::shared_ptr<T>& record) {
    return record ? std::make_shared<T>(*record) : nullptr;
}

// A message that shares no record with the original (its texts are immutable values), so
// it can go to another thread while the original stays in use here.
MessageModel valueCopy(const MessageModel& message) {
    MessageModel copy = message;
    if ((copy.attributes = copied(copy.attributes))) {
        if ((copy.attributes->messagelabel = copied(copy.attributes->messagelabel)))
            copy.attributes->messagelabel->parameters = copied(copy.attributes->messagelabel->parameters);
    }
    if ((copy.metadata = copied(copy.metadata))) {
        copy.metadata->context = copied(copy.metadata->context);
        copy.metadata->messageResource = copied(copy.metadata->messageResource);
    }
    return copy;
}

QJsonObject jsonOf(const MessageModel& message) {
    return message.toJson().toJsonObject();
}

MessageModel decoded(const QJsonObject& object) {
    return std::move(*MessageModel::fromJson(object));
}

MessageModel mergeMessages(const MessageModel& older, const MessageModel& newer) {
    MessageModel merged = decoded(mergeJson(jsonOf(older), jsonOf(newer)));
    merged.status = mergeStatus(older.status, newer.status);
    return merged;
}

std::optional<QString> clientIdOf(const MessageModel& message) {
    if (message.clientMessageId && !message.clientMessageId->isEmpty())
        return message.clientMessageId;
    return std::nullopt;
}

// The message from a stored payload; throws (JsonDecodeError or MessageCacheError) when the
// payload is not a message.
MessageModel decodePayload(const QByteArray& payload) {
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(payload, &error);
    if (error.error != QJsonParseError::NoError)
        throw MessageCacheError(
            QStringLiteral("%1 at offset %2").arg(error.errorString()).arg(error.offset).toStdString());
    if (!doc.isObject())
        throw MessageCacheError("payload is not a JSON object");
    return decoded(doc.object());
}

void appendNew(QStringList& to, const QStringList& from) {
    for (const QString& id : from)
        if (!to.contains(id))
            to.append(id);
}

struct Entry {
    std::optional<qint64> rowKey;
    MessageModel message;
    QStringList identities;
    bool persistable = true;
    bool removed = false;
};

// What a stored row holds, to write only what a merge changes.
struct StoredRow {
    std::optional<QString> clientMessageId;
    qint64 effectiveTimestamp = -1;
    QString sortId;
    QByteArray payload;
    QStringList identities; // in storage order
};

struct Columns {
    std::optional<QString> clientMessageId;
    qint64 effectiveTimestamp = -1;
    QString sortId;
    QByteArray payload;
};

QString sortIdOf(const MessageModel& message) {
    const QStringList ids = message.identityIds();
    if (!ids.isEmpty())
        return ids.front();
    return clientIdOf(message).value_or(QString());
}

Columns columnsOf(const MessageModel& message) {
    return {clientIdOf(message), message.effectiveTimestamp().value_or(-1), sortIdOf(message),
            message.toJson().toJsonText()};
}

// The ordered set of records that a list of keys finds in an index.
template <typename Key>
void collect(std::vector<Entry*>& matches, const QHash<Key, Entry*>& index, const Key& key) {
    const auto it = index.constFind(key);
    if (it != index.constEnd() && std::find(matches.begin(), matches.end(), *it) == matches.end())
        matches.push_back(*it);
}

template <typename Key> void unindex(QHash<Key, Entry*>& index, const Key& key, const Entry* entry) {
    const auto it = index.find(key);
    if (it != index.end() && *it == entry)
        index.erase(it);
}

struct LoadResult {
    std::vector<MessageModel> messages;
    QStringList skipped;
};

LoadResult loadRows(Database& db, const QString& scopeId, const QString& conversationId, int limit) {
    LoadResult result;
    if (limit == 0)
        return result;
    // No LIMIT in the statement: a row that no longer decodes is skipped and the next one
    // takes its place. The index gives the rows in time order, so stepping stops early.
    Query q(db, "SELECT row_key, payload FROM cached_messages WHERE scope_id = ? AND conversation_id = ? "
                "ORDER BY effective_timestamp DESC, sort_id ASC, row_key ASC");
    q.bind(1, scopeId).bind(2, conversationId);
    result.messages.reserve(std::size_t(std::min(limit, 1000)));
    while (int(result.messages.size()) < limit && q.next()) {
        try {
            result.messages.push_back(decodePayload(q.bytes(1)));
        } catch (const std::exception& error) {
            result.skipped
                << QStringLiteral("row %1: %2").arg(q.integer(0)).arg(QString::fromUtf8(error.what()));
        }
    }
    return result;
}

LoadResult mergeRows(Database& db, const QString& scopeId, const QString& conversationId,
                     std::vector<MessageModel>& incoming, bool replace) {
    LoadResult result;
    Transaction transaction(db);

    // Replacing: what was stored goes in the same transaction, so a crash leaves either run.
    if (replace) {
        Query ids(db, "DELETE FROM cached_message_identities WHERE scope_id = ? AND conversation_id = ?");
        ids.bind(1, scopeId).bind(2, conversationId).run();
        Query rows(db, "DELETE FROM cached_messages WHERE scope_id = ? AND conversation_id = ?");
        rows.bind(1, scopeId).bind(2, conversationId).run();
    }

    // 1. The stored records, with the identities stored for each row.
    std::map<qint64, StoredRow> stored;
    std::vector<std::unique_ptr<Entry>> records;
    {
        Query rows(db, "SELECT row_key, client_message_id, effective_timestamp, sort_id, payload "
                       "FROM cached_messages WHERE scope_id = ? AND conversation_id = ? ORDER BY row_key");
        rows.bind(1, scopeId).bind(2, conversationId);
        while (rows.next()) {
            const qint64 rowKey = rows.integer(0);
            StoredRow row{rows.isNull(1) ? std::nullopt : std::optional<QString>(rows.text(1)),
                          rows.integer(2),
                          rows.text(3),
                          rows.bytes(4),
                          {}};
            try {
                auto entry = std::make_unique<Entry>();
                entry->rowKey = rowKey;
                entry->message = decodePayload(row.payload);
                records.push_back(std::move(entry));
            } catch (const std::exception& error) {
                // Not read, so not written: the row goes below.
                result.skipped
                    << QStringLiteral("row %1: %2").arg(rowKey).arg(QString::fromUtf8(error.what()));
            }
            stored.emplace(rowKey, std::move(row));
        }
    }
    std::vector<qint64> strayIdentityRows; // identity rows of this conversation on another row
    {
        Query ids(db, "SELECT row_key, identity FROM cached_message_identities "
                      "WHERE scope_id = ? AND conversation_id = ? ORDER BY row_key, rowid");
        ids.bind(1, scopeId).bind(2, conversationId);
        while (ids.next()) {
            const auto it = stored.find(ids.integer(0));
            if (it != stored.end())
                it->second.identities.append(ids.text(1));
            else if (strayIdentityRows.empty() || strayIdentityRows.back() != ids.integer(0))
                strayIdentityRows.push_back(ids.integer(0));
        }
    }
    for (auto& entry : records) {
        entry->identities = entry->message.identityIds();
        appendNew(entry->identities, stored.at(*entry->rowKey).identities);
    }

    // 2. The identity and client-id indexes (a later record wins a shared key).
    QHash<QString, Entry*> byIdentity;
    QHash<QString, Entry*> byClientId;
    const auto index = [&](Entry* entry) {
        for (const QString& id : entry->identities)
            byIdentity.insert(id, entry);
        if (const auto clientId = clientIdOf(entry->message))
            byClientId.insert(*clientId, entry);
    };
    const auto unindexEntry = [&](const Entry* entry) {
        for (const QString& id : entry->identities)
            unindex(byIdentity, id, entry);
        if (const auto clientId = clientIdOf(entry->message))
            unindex(byClientId, *clientId, entry);
    };
    for (auto& entry : records)
        index(entry.get());

    // 3. Each incoming message joins every record that shares an id or its client id.
    for (MessageModel& message : incoming) {
        const QStringList ids = message.identityIds();
        const auto clientId = clientIdOf(message);
        std::vector<Entry*> matches;
        for (const QString& id : ids)
            collect(matches, byIdentity, id);
        if (clientId)
            collect(matches, byClientId, *clientId);

        Entry* target = nullptr;
        if (matches.empty()) {
            auto entry = std::make_unique<Entry>();
            entry->message = std::move(message);
            entry->identities = ids;
            entry->persistable = !ids.isEmpty() || clientId.has_value();
            target = entry.get();
            records.push_back(std::move(entry));
        } else {
            target = matches.front();
            for (std::size_t i = 1; i < matches.size(); ++i) {
                Entry* other = matches[i];
                target->message = mergeMessages(target->message, other->message);
                appendNew(target->identities, other->identities);
                unindexEntry(other);
                other->removed = true;
            }
            target->message = mergeMessages(target->message, message);
            appendNew(target->identities, ids);
            target->persistable = true;
        }
        index(target);
    }

    // 4. Once more across row keys and identities, so that no two records share either.
    std::vector<Entry*> unified;
    QHash<qint64, Entry*> resultByRowKey;
    QHash<QString, Entry*> resultByIdentity;
    for (auto& owned : records) {
        Entry* entry = owned.get();
        if (entry->removed)
            continue;
        std::vector<Entry*> matches;
        if (entry->rowKey)
            collect(matches, resultByRowKey, *entry->rowKey);
        for (const QString& id : entry->identities)
            collect(matches, resultByIdentity, id);
        Entry* target = entry;
        if (matches.empty()) {
            unified.push_back(entry);
        } else {
            target = matches.front();
            for (std::size_t i = 1; i < matches.size(); ++i) {
                Entry* other = matches[i];
                target->message = mergeMessages(target->message, other->message);
                appendNew(target->identities, other->identities);
                other->removed = true;
                if (other->rowKey)
                    unindex(resultByRowKey, *other->rowKey, other);
                for (const QString& id : other->identities)
                    unindex(resultByIdentity, id, other);
            }
            target->message = mergeMessages(target->message, entry->message);
            appendNew(target->identities, entry->identities);
            if (!target->rowKey)
                target->rowKey = entry->rowKey;
            target->persistable = target->persistable || entry->persistable;
            entry->removed = true;
            std::erase_if(unified, [](const Entry* e) { return e->removed; });
        }
        if (target->rowKey)
            resultByRowKey.insert(*target->rowKey, target);
        for (const QString& id : target->identities)
            resultByIdentity.insert(id, target);
    }

    // 5. Newest first; then sort id by UTF-16 code units; then row key, new records last.
    struct Sorted {
        Entry* entry;
        qint64 time;
        QString sortId;
    };
    std::vector<Sorted> sorted;
    sorted.reserve(unified.size());
    for (Entry* entry : unified)
        sorted.push_back({entry, entry->message.effectiveTimestamp().value_or(-1), sortIdOf(entry->message)});
    std::stable_sort(sorted.begin(), sorted.end(), [](const Sorted& a, const Sorted& b) {
        if (a.time != b.time)
            return a.time > b.time;
        if (const int c = QString::compare(a.sortId, b.sortId, Qt::CaseSensitive); c != 0)
            return c < 0;
        const qint64 ka = a.entry->rowKey.value_or(std::numeric_limits<qint64>::max());
        const qint64 kb = b.entry->rowKey.value_or(std::numeric_limits<qint64>::max());
        return ka < kb;
    });

    // 6. The newest 500; only the persistable ones are written.
    if (sorted.size() > std::size_t(MessageCacheService::kMaxMessagesPerConversation))
        sorted.resize(std::size_t(MessageCacheService::kMaxMessagesPerConversation));

    // 7-9. The stored rows end up exactly as a full rewrite would leave them: rows not kept
    // go (their identities with them), and only changed rows and identity lists are written.
    std::vector<bool> identitiesChanged(sorted.size(), false);
    std::vector<Columns> columns(sorted.size());
    std::set<qint64> written;
    for (std::size_t i = 0; i < sorted.size(); ++i) {
        const Entry* entry = sorted[i].entry;
        columns[i] = columnsOf(entry->message);
        if (!entry->persistable || !entry->rowKey)
            continue;
        written.insert(*entry->rowKey);
        const auto it = stored.find(*entry->rowKey);
        identitiesChanged[i] = it == stored.end() || it->second.identities != entry->identities;
    }
    for (const auto& [rowKey, row] : stored) {
        if (written.count(rowKey))
            continue;
        Query q(db, "DELETE FROM cached_messages WHERE row_key = ?");
        q.bind(1, rowKey).run();
    }
    for (const qint64 rowKey : strayIdentityRows) {
        Query q(db, "DELETE FROM cached_message_identities WHERE scope_id = ? AND conversation_id = ? AND "
                    "row_key = ?");
        q.bind(1, scopeId).bind(2, conversationId).bind(3, rowKey).run();
    }
    for (std::size_t i = 0; i < sorted.size(); ++i) {
        const Entry* entry = sorted[i].entry;
        if (entry->persistable && entry->rowKey && identitiesChanged[i]) {
            Query q(db, "DELETE FROM cached_message_identities WHERE row_key = ?");
            q.bind(1, *entry->rowKey).run();
        }
    }
    for (std::size_t i = 0; i < sorted.size(); ++i) {
        Entry* entry = sorted[i].entry;
        if (!entry->persistable)
            continue;
        const Columns& c = columns[i];
        bool insertIdentities = identitiesChanged[i];
        if (!entry->rowKey) {
            Query q(db, "INSERT INTO cached_messages (scope_id, conversation_id, client_message_id, "
                        "effective_timestamp, sort_id, payload) VALUES (?, ?, ?, ?, ?, ?)");
            q.bind(1, scopeId)
                .bind(2, conversationId)
                .bind(3, c.clientMessageId)
                .bind(4, c.effectiveTimestamp);
            q.bind(5, c.sortId).bind(6, c.payload).run();
            entry->rowKey = db.lastInsertRowId();
            insertIdentities = true;
        } else {
            const StoredRow& row = stored.at(*entry->rowKey);
            if (row.clientMessageId != c.clientMessageId || row.effectiveTimestamp != c.effectiveTimestamp ||
                row.sortId != c.sortId || row.payload != c.payload) {
                Query q(
                    db,
                    "UPDATE cached_messages SET scope_id = ?, conversation_id = ?, client_message_id = ?, "
                    "effective_timestamp = ?, sort_id = ?, payload = ? WHERE row_key = ?");
                q.bind(1, scopeId)
                    .bind(2, conversationId)
                    .bind(3, c.clientMessageId)
                    .bind(4, c.effectiveTimestamp);
                q.bind(5, c.sortId).bind(6, c.payload).bind(7, *entry->rowKey).run();
            }
        }
        if (insertIdentities) {
            for (const QString& id : entry->identities) {
                Query q(
                    db,
                    "INSERT INTO cached_message_identities (scope_id, conversation_id, identity, row_key) "
                    "VALUES (?, ?, ?, ?)");
                q.bind(1, scopeId).bind(2, conversationId).bind(3, id).bind(4, *entry->rowKey).run();
            }
        }
    }
    transaction.commit();

    // 10. The kept records' messages: built here, so they share nothing with the caller's.
    result.messages.reserve(sorted.size());
    for (const Sorted& item : sorted)
        result.messages.push_back(std::move(item.entry->message));
    return result;
}

void clearRows(Database& db) {
    {
        // Children first: the cascade then finds nothing to do for each message row.
        Transaction transaction(db);
        db.exec("DELETE FROM cached_message_identities");
        db.exec("DELETE FROM cached_messages");
        transaction.commit();
    }
    // Fold the log into the file and empty it, so no page of the wiped messages stays in
    // the log. Best effort: a reader of another instance may hold the log for a while.
    try {
        db.exec("PRAGMA wal_checkpoint(TRUNCATE)");
    } catch (const std::exception&) {
    }
}

void checkArguments(const QString& scopeId, const QString& conversationId, int limit) {
    if (scopeId.isEmpty() || conversationId.isEmpty())
        throw MessageCacheArgumentError("scopeId and conversationId must not be empty");
    if (limit < 0)
        throw MessageCacheArgumentError("Invalid argument (limit): " + std::to_string(limit));
}

void logSkipped(const QStringList& skipped) {
    for (const QString& reason : skipped)
        Logger::e(tag(), QStringLiteral("跳过无法读取的缓存消息"), reason);
}

QList<MessageModelPtr> toShared(std::vector<MessageModel>&& messages) {
    QList<MessageModelPtr> list;
    list.reserve(qsizetype(messages.size()));
    for (MessageModel& message : messages)
        list.append(std::make_shared<MessageModel>(std::move(message)));
    return list;
}

} // namespace

// Connection -----------------------------------------------------------------------------

// One file's connection and the worker thread that alone uses it. Work is queued and runs
// in order; the result is handed back through a slot that the caller reads once the
// future has finished, so it never shares anything with the worker.
class MessageCacheService::Connection {
public:
    template <typename T> struct Pending {
        QFuture<void> done;
        std::shared_ptr<std::optional<T>> slot;
    };

    Connection(QString folder, QString path)
        : _folder(std::move(folder))
        , _path(std::move(path))
        , _thread([this] { loop(); }) {}

    // Finishes the queued work first.
    ~Connection() {
        {
            std::lock_guard lock(_mutex);
            _stop = true;
        }
        _wake.notify_all();
        _thread.join();
    }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // The live connection of the file in folder, or a new one (also in place of one whose
    // opening failed).
    static std::shared_ptr<Connection> acquire(const QString& folder) {
        const QString cleanFolder = QDir::cleanPath(QDir(folder).absolutePath());
        const QString path = cleanFolder + QLatin1Char('/') + QLatin1String(kFileName);
        static std::mutex registryMutex;
        static std::map<QString, std::weak_ptr<Connection>> registry;
        std::lock_guard lock(registryMutex);
        std::erase_if(registry, [](const auto& item) { return item.second.expired(); });
        if (const auto it = registry.find(path); it != registry.end())
            if (auto live = it->second.lock(); live && !live->_openFailed.load())
                return live;
        auto connection = std::make_shared<Connection>(cleanFolder, path);
        registry[path] = connection;
        return connection;
    }

    // Opens the file on the worker unless that was done; fails with the opening's error.
    QFuture<void> open() {
        return run<bool>([](Database&) { return true; }).done;
    }

    // Runs job(Database&) on the worker, after the work queued before it.
    template <typename T, typename Job> Pending<T> run(Job job) {
        auto promise = std::make_shared<QPromise<void>>();
        Pending<T> pending{promise->future(), std::make_shared<std::optional<T>>()};
        promise->start();
        auto work = [this, promise, slot = pending.slot, job = std::move(job)]() mutable {
            try {
                slot->emplace(job(ensureOpen()));
            } catch (...) {
                promise->setException(std::current_exception());
            }
            promise->finish();
        };
        {
            std::lock_guard lock(_mutex);
            _queue.emplace_back(std::move(work));
        }
        _wake.notify_all();
        return pending;
    }

private:
    // On the worker: opens on first use and keeps the outcome.
    Database& ensureOpen() {
        if (!_db && !_openError) {
            try {
                _db = openDatabase(_folder, _path);
            } catch (const std::exception& error) {
                _openError = error.what();
                _openFailed = true;
            }
        }
        if (!_db)
            throw MessageCacheError(*_openError);
        return *_db;
    }

    void loop() {
        for (;;) {
            std::function<void()> work;
            {
                std::unique_lock lock(_mutex);
                _wake.wait(lock, [this] { return _stop || !_queue.empty(); });
                if (_queue.empty())
                    break;
                work = std::move(_queue.front());
                _queue.pop_front();
            }
            work();
        }
        _db.reset();
    }

    const QString _folder;
    const QString _path;
    std::unique_ptr<Database> _db;         // worker only
    std::optional<std::string> _openError; // worker only
    std::atomic<bool> _openFailed{false};
    std::mutex _mutex;
    std::condition_variable _wake;
    std::deque<std::function<void()>> _queue;
    bool _stop = false;
    std::thread _thread; // last: starts once everything above exists
};

// The opening of one service object, kept for its whole life.
struct MessageCacheService::Opening {
    std::shared_ptr<Connection> connection;
    QFuture<void> ready;
};

MessageCacheService::MessageCacheService(const QString& folder)
    : _folder(folder.isEmpty() ? defaultFolder() : folder) {}

MessageCacheService::~MessageCacheService() = default;

QString MessageCacheService::defaultFolder() {
    return AppPaths::dataDir() + QStringLiteral("/databases");
}

QString MessageCacheService::filePath() const {
    return QDir::cleanPath(QDir(_folder).absolutePath()) + QLatin1Char('/') + QLatin1String(kFileName);
}

std::shared_ptr<MessageCacheService::Opening> MessageCacheService::opening() {
    if (!_opening) {
        auto opening = std::make_shared<Opening>();
        opening->connection = Connection::acquire(_folder);
        opening->ready = opening->connection->open();
        _opening = std::move(opening);
    }
    return _opening;
}

QCoro::Task<QList<MessageModelPtr>> MessageCacheService::load(QString scopeId, QString conversationId,
                                                              int limit) {
    checkArguments(scopeId, conversationId, limit);
    // Nothing of this object is used past a wait: it may be gone by then.
    const std::shared_ptr<Opening> opened = opening();
    QFuture<void> ready = opened->ready;
    co_await ready;
    const std::shared_ptr<Connection> db = opened->connection;
    auto pending = db->run<LoadResult>([scopeId, conversationId, limit](Database& database) {
        return loadRows(database, scopeId, conversationId, limit);
    });
    QFuture<void> done = pending.done;
    co_await done;
    LoadResult result = std::move(**pending.slot);
    logSkipped(result.skipped);
    co_return toShared(std::move(result.messages));
}

QCoro::Task<QList<MessageModelPtr>> MessageCacheService::merge(QString scopeId, QString conversationId,
                                                               QList<MessageModelPtr> messages) {
    auto merging = store(std::move(scopeId), std::move(conversationId), std::move(messages), false);
    co_return co_await merging;
}

QCoro::Task<QList<MessageModelPtr>> MessageCacheService::replace(QString scopeId, QString conversationId,
                                                                 QList<MessageModelPtr> messages) {
    auto replacing = store(std::move(scopeId), std::move(conversationId), std::move(messages), true);
    co_return co_await replacing;
}

QCoro::Task<QList<MessageModelPtr>> MessageCacheService::store(QString scopeId, QString conversationId,
                                                               QList<MessageModelPtr> messages,
                                                               bool replace) {
    checkArguments(scopeId, conversationId, kMaxMessagesPerConversation);
    // Copies go to the worker: the caller's objects stay on this thread.
    std::vector<MessageModel> incoming;
    incoming.reserve(std::size_t(messages.size()));
    for (const MessageModelPtr& message : messages)
        if (message)
            incoming.push_back(valueCopy(*message));
    messages.clear();
    // Nothing of this object is used past a wait: it may be gone by then.
    const std::shared_ptr<Opening> opened = opening();
    QFuture<void> ready = opened->ready;
    co_await ready;
    const std::shared_ptr<Connection> db = opened->connection;
    auto pending = db->run<LoadResult>(
        [scopeId, conversationId, replace, incoming = std::move(incoming)](Database& database) mutable {
            return mergeRows(database, scopeId, conversationId, incoming, replace);
        });
    QFuture<void> done = pending.done;
    co_await done;
    LoadResult result = std::move(**pending.slot);
    logSkipped(result.skipped);
    co_return toShared(std::move(result.messages));
}

QCoro::Task<void> MessageCacheService::clearAll() {
    // Nothing of this object is used past a wait: it may be gone by then.
    const std::shared_ptr<Opening> opened = opening();
    QFuture<void> ready = opened->ready;
    co_await ready;
    const std::shared_ptr<Connection> db = opened->connection;
    auto pending = db->run<bool>([](Database& database) {
        clearRows(database);
        return true;
    });
    QFuture<void> done = pending.done;
    co_await done;
}

void installMessageCacheClearer() {
    StorageService::setMessageCacheClearer([]() -> QCoro::Task<void> {
        MessageCacheService cache;
        auto clearing = cache.clearAll();
        co_await std::move(clearing);
    });
}

} // namespace korva
