#pragma once

// The local message cache: the newest messages of each conversation, per account scope, in
// one SQLite file ("korva_messages.db" in the databases folder of the data folder).
//
// It is also where the copies of one message that arrive from different sources (server
// history, broker events, the platform's echo of a sent message), each carrying some of its
// ids, become one record: a merge unifies every copy that shares an id or the client message
// id, keeps the delivery status from ever going back, and cuts the conversation to its
// newest 500 messages. The merge itself is a function of values (live/message_cache_merge.h);
// the SQLite file is opened and used through live/message_cache_database.h.
//
// Threading: one connection per file, owned by one worker thread; every service object of
// the same file shares it, and it is closed when the last of them is gone and its work is
// done. Calls are made from the UI thread and complete there; only values cross between the
// threads (copies of the caller's messages that share no record with them, and messages
// built on the worker that nothing there keeps). Statements run one at a time on the
// worker, so a merge's transaction is never interleaved with other work.
//
// Crash safety: every merge and clear is one transaction (write-ahead log), so a process
// killed at any moment leaves the file readable with either the old or the new content.
// The file and its log are owner-only (0600) inside an owner-only folder (0700).

#include "live/message_cache_database.h"
#include "models/message_model.h"

#include <QCoroTask>
#include <QList>
#include <QString>

#include <memory>

namespace korva {

class MessageCacheService {
public:
    static constexpr const char* kFileName = "korva_messages.db";
    static constexpr int kSchemaVersion = CacheDatabase::kSchemaVersion;
    // Messages kept per scope and conversation after every merge.
    static constexpr int kMaxMessagesPerConversation = 500;

    // A cache on the file in folder (empty: defaultFolder()). Nothing is opened until the
    // first call; an opening that failed is not retried by this object.
    explicit MessageCacheService(const QString& folder = {});
    ~MessageCacheService();
    MessageCacheService(const MessageCacheService&) = delete;
    MessageCacheService& operator=(const MessageCacheService&) = delete;

    // The "databases" folder inside the application's data folder.
    static QString defaultFolder();
    QString filePath() const;

    // At most limit messages of the conversation, newest first (effective time descending,
    // then sort id, then storage order). A stored payload that no longer decodes is skipped
    // and logged. Throws MessageCacheArgumentError for an empty id or a negative limit.
    QCoro::Task<QList<MessageModelPtr>> load(QString scopeId, QString conversationId, int limit);
    // Unifies messages with the stored conversation and stores the result, cut to the newest
    // kMaxMessagesPerConversation; returns that result, newest first, as fresh objects.
    // A message with no id and no client message id is returned but never stored.
    QCoro::Task<QList<MessageModelPtr>> merge(QString scopeId, QString conversationId,
                                              QList<MessageModelPtr> messages);
    // Like merge, but the conversation's stored messages go first (in the same transaction):
    // afterwards it holds only these messages, unified and cut as merge does.
    QCoro::Task<QList<MessageModelPtr>> replace(QString scopeId, QString conversationId,
                                                QList<MessageModelPtr> messages);
    // Removes every message of every scope and conversation.
    QCoro::Task<void> clearAll();

    class Connection;

private:
    QCoro::Task<QList<MessageModelPtr>> store(QString scopeId, QString conversationId,
                                              QList<MessageModelPtr> messages, bool replace);

    struct Opening;
    // The pending or completed opening of this object, started on first use.
    std::shared_ptr<Opening> opening();

    QString _folder;
    std::shared_ptr<Opening> _opening;
};

// Makes the store's session wipe (sign-in and both logouts) empty the message cache.
void installMessageCacheClearer();

} // namespace korva
