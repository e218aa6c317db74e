#pragma once

// The message cache's SQLite file: opening it owner-only with its schema, prepared statements
// kept for the connection's life, and transactions that roll back unless committed. Every
// failure throws MessageCacheError. A connection is used by one thread only.

#include "live/message_cache_errors.h"

#include <QByteArray>
#include <QString>

#include <memory>
#include <optional>
#include <unordered_map>

struct sqlite3;
struct sqlite3_stmt;

namespace korva {

class CacheDatabase {
public:
    static constexpr int kSchemaVersion = 1;

    // Creates the owner-only folder and file when missing and brings the schema up to date;
    // a file of a newer schema is refused.
    static std::unique_ptr<CacheDatabase> open(const QString& folder, const QString& path);

    explicit CacheDatabase(sqlite3* handle)
        : _handle(handle) {}
    ~CacheDatabase();
    CacheDatabase(const CacheDatabase&) = delete;
    CacheDatabase& operator=(const CacheDatabase&) = delete;

    [[noreturn]] void fail(const char* what) const;
    void exec(const char* sql);
    // Prepared once per literal and kept.
    sqlite3_stmt* statement(const char* sql);
    qint64 lastInsertRowId() const;

private:
    sqlite3* _handle;
    std::unordered_map<const char*, sqlite3_stmt*> _statements; // keyed by the literal's address
};

// One use of a prepared statement: bind, step, read; reset when it goes.
class CacheQuery {
public:
    CacheQuery(CacheDatabase& db, const char* sql)
        : _db(db)
        , _statement(db.statement(sql)) {}
    ~CacheQuery();
    CacheQuery(const CacheQuery&) = delete;
    CacheQuery& operator=(const CacheQuery&) = delete;

    CacheQuery& bind(int index, const QString& text) { return bind(index, text.toUtf8()); }
    CacheQuery& bind(int index, const QByteArray& utf8);
    CacheQuery& bind(int index, qint64 value);
    CacheQuery& bind(int index, const std::optional<QString>& text);

    // True while there is a row to read.
    bool next();
    void run() {
        while (next()) {
        }
    }

    qint64 integer(int column) const;
    bool isNull(int column) const;
    QByteArray bytes(int column) const;
    QString text(int column) const { return QString::fromUtf8(bytes(column)); }

private:
    void check(int rc);

    CacheDatabase& _db;
    sqlite3_stmt* _statement;
};

// BEGIN IMMEDIATE ... COMMIT; rolled back when it goes uncommitted (an exception).
class CacheTransaction {
public:
    explicit CacheTransaction(CacheDatabase& db)
        : _db(db) {
        _db.exec("BEGIN IMMEDIATE");
    }
    ~CacheTransaction();
    CacheTransaction(const CacheTransaction&) = delete;
    CacheTransaction& operator=(const CacheTransaction&) = delete;
    void commit() {
        _db.exec("COMMIT");
        _done = true;
    }

private:
    CacheDatabase& _db;
    bool _done = false;
};

} // namespace korva
