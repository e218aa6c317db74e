#include "live/message_cache_service.h"

#include "live/message_cache_database.h"
#include "live/message_cache_merge.h"
#include "storage/storage_service.h"
#include "utils/app_paths.h"
#include "utils/logger.h"

#include <QCoroFuture>
#include <QDir>
#include <QFuture>
#include <QPromise>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace korva {

namespace {

constexpr auto kCacheTag = "MessageCache";

LogTag tag() {
    return {QString::fromLatin1(kCacheTag), &lcLiveCache};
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

struct LoadResult {
    std::vector<MessageModel> messages;
    QStringList skipped;
};

LoadResult loadRows(CacheDatabase& db, const QString& scopeId, const QString& conversationId, int limit) {
    LoadResult result;
    if (limit == 0)
        return result;
    // No LIMIT in the statement: a row that no longer decodes is skipped and the next one
    // takes its place. The index gives the rows in time order, so stepping stops early.
    CacheQuery q(db,
                 "SELECT row_key, payload FROM cached_messages WHERE scope_id = ? AND conversation_id = ? "
                 "ORDER BY effective_timestamp DESC, sort_id ASC, row_key ASC");
    q.bind(1, scopeId).bind(2, conversationId);
    result.messages.reserve(std::size_t(std::min(limit, 1000)));
    while (int(result.messages.size()) < limit && q.next()) {
        try {
            result.messages.push_back(decodeCachedPayload(q.bytes(1)));
        } catch (const std::exception& error) {
            result.skipped
                << QStringLiteral("row %1: %2").arg(q.integer(0)).arg(QString::fromUtf8(error.what()));
        }
    }
    return result;
}

LoadResult mergeRows(CacheDatabase& db, const QString& scopeId, const QString& conversationId,
                     std::vector<MessageModel>& incoming, bool replace) {
    CacheTransaction transaction(db);

    // Replacing: what was stored goes in the same transaction, so a crash leaves either run.
    if (replace) {
        CacheQuery ids(db,
                       "DELETE FROM cached_message_identities WHERE scope_id = ? AND conversation_id = ?");
        ids.bind(1, scopeId).bind(2, conversationId).run();
        CacheQuery rows(db, "DELETE FROM cached_messages WHERE scope_id = ? AND conversation_id = ?");
        rows.bind(1, scopeId).bind(2, conversationId).run();
    }

    std::vector<CachedRow> rows;
    {
        CacheQuery q(db, "SELECT row_key, client_message_id, effective_timestamp, sort_id, payload "
                         "FROM cached_messages WHERE scope_id = ? AND conversation_id = ? ORDER BY row_key");
        q.bind(1, scopeId).bind(2, conversationId);
        while (q.next())
            rows.push_back({q.integer(0),
                            {q.isNull(1) ? std::nullopt : std::optional<QString>(q.text(1)), q.integer(2),
                             q.text(3), q.bytes(4)}});
    }
    std::vector<CachedIdentity> identities;
    {
        CacheQuery q(db, "SELECT row_key, identity FROM cached_message_identities "
                         "WHERE scope_id = ? AND conversation_id = ? ORDER BY row_key, rowid");
        q.bind(1, scopeId).bind(2, conversationId);
        while (q.next())
            identities.push_back({q.integer(0), q.text(1)});
    }

    MergePlan plan = mergeCachedConversation(rows, identities, std::move(incoming),
                                             MessageCacheService::kMaxMessagesPerConversation);

    for (const qint64 rowKey : plan.deletedRows) {
        CacheQuery q(db, "DELETE FROM cached_messages WHERE row_key = ?");
        q.bind(1, rowKey).run();
    }
    for (const qint64 rowKey : plan.strayIdentityRows) {
        CacheQuery q(db,
                     "DELETE FROM cached_message_identities WHERE scope_id = ? AND conversation_id = ? AND "
                     "row_key = ?");
        q.bind(1, scopeId).bind(2, conversationId).bind(3, rowKey).run();
    }
    for (const MergedRecord& record : plan.kept) {
        if (record.persistable && record.rowKey && record.identitiesChanged) {
            CacheQuery q(db, "DELETE FROM cached_message_identities WHERE row_key = ?");
            q.bind(1, *record.rowKey).run();
        }
    }
    for (MergedRecord& record : plan.kept) {
        if (!record.persistable)
            continue;
        const CachedColumns& c = record.columns;
        bool insertIdentities = record.identitiesChanged;
        if (!record.rowKey) {
            CacheQuery q(db, "INSERT INTO cached_messages (scope_id, conversation_id, client_message_id, "
                             "effective_timestamp, sort_id, payload) VALUES (?, ?, ?, ?, ?, ?)");
            q.bind(1, scopeId)
                .bind(2, conversationId)
                .bind(3, c.clientMessageId)
                .bind(4, c.effectiveTimestamp);
            q.bind(5, c.sortId).bind(6, c.payload).run();
            record.rowKey = db.lastInsertRowId();
            insertIdentities = true;
        } else if (record.rowChanged) {
            CacheQuery q(
                db, "UPDATE cached_messages SET scope_id = ?, conversation_id = ?, client_message_id = ?, "
                    "effective_timestamp = ?, sort_id = ?, payload = ? WHERE row_key = ?");
            q.bind(1, scopeId)
                .bind(2, conversationId)
                .bind(3, c.clientMessageId)
                .bind(4, c.effectiveTimestamp);
            q.bind(5, c.sortId).bind(6, c.payload).bind(7, *record.rowKey).run();
        }
        if (insertIdentities) {
            for (const QString& id : record.identities) {
                CacheQuery q(db,
                             "INSERT INTO cached_message_identities (scope_id, conversation_id, identity, "
                             "row_key) VALUES (?, ?, ?, ?)");
                q.bind(1, scopeId).bind(2, conversationId).bind(3, id).bind(4, *record.rowKey).run();
            }
        }
    }
    transaction.commit();

    // The kept records' messages: built here, so they share nothing with the caller's.
    LoadResult result;
    result.skipped = std::move(plan.skipped);
    result.messages.reserve(plan.kept.size());
    for (MergedRecord& record : plan.kept)
        result.messages.push_back(std::move(record.message));
    return result;
}

void clearRows(CacheDatabase& db) {
    {
        // Children first: the cascade then finds nothing to do for each message row.
        CacheTransaction transaction(db);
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
        return run<bool>([](CacheDatabase&) { return true; }).done;
    }

    // Runs job(CacheDatabase&) on the worker, after the work queued before it.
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
    CacheDatabase& ensureOpen() {
        if (!_db && !_openError) {
            try {
                _db = CacheDatabase::open(_folder, _path);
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
    std::unique_ptr<CacheDatabase> _db;    // worker only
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
    auto pending = db->run<LoadResult>([scopeId, conversationId, limit](CacheDatabase& database) {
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
        [scopeId, conversationId, replace, incoming = std::move(incoming)](CacheDatabase& database) mutable {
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
    auto pending = db->run<bool>([](CacheDatabase& database) {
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
