#pragma once

// The history of the chat controller's open conversation: the message cache shown first, then
// the server's newest page merged with it (or the request feed for a waiting request), older
// pages as the agent scrolls, the cache writes of what is shown, and the catch-up after the
// live connection came back. A part of ChatController, which shows it through its properties
// and signals.

#include "models/message_model.h"
#include "utils/generation.h"

#include <QCoroTask>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace korva {

class ChatController;
class MessageCacheService;

class ChatHistory {
public:
    using MessageList = QList<MessageModelPtr>;

    ChatHistory(ChatController& chat, const QString& cacheFolder);
    ~ChatHistory();
    ChatHistory(const ChatHistory&) = delete;
    ChatHistory& operator=(const ChatHistory&) = delete;

    bool isLoading() const { return _isLoading; }
    bool isLoadingMore() const { return _isLoadingMore; }
    bool hasMore() const { return _hasMore; }
    bool isEmpty() const { return _isEmpty; }
    const std::optional<QString>& loadError() const { return _loadError; }

    // A conversation opens: more history may come, nothing is known to be empty.
    void open();
    // The conversation goes: its load and its held cache writes no longer apply.
    void reset();

    // Loads the open conversation's newest messages, cache first.
    QCoro::Task<void> fetch(std::optional<QString> projectId, std::optional<QString> requestId);
    // The page older than the oldest shown message.
    QCoro::Task<void> pullOlder();
    // The list reached its oldest edge: one older page at a time.
    QCoro::Task<void> onEndScroll();

    // A live change of a shown row: kept to be applied again when a running load replaces
    // the rows.
    void noteLiveChange(const MessageModelPtr& message);
    // Live rows for the cache: held for the running load's merge, else stored when the
    // cached run reaches the newest messages.
    void storeLive(const MessageList& messages);

    // The live connection is up (the first time in a run too): the open conversation reads
    // what came before the subscription took; after the running load when one runs.
    void onLiveConnected();
    // Whether a send handed over before the last drop waits for the catch-up to look for it.
    bool awaitsCatchUp(const MessageModel& pending) const;
    // Sends whose copies did not come in time: the server's newest pages are read (merged as
    // after a reconnection), and the sends still unmatched then fail.
    void lookUpOverdueSends() { spawnCatchUp(); }
    // Whether a look-up that began at or after `at` has ended (or could not be made).
    bool lookedUpSince(qint64 at) const { return _lastLookUpAt >= at; }

private:
    struct CacheQueue;
    struct TransientEntry {
        QStringList ids;
        OptText clientMessageId;
        OptText translatedText;
        OptText translatedFrom;
        OptText translatedTo;
        OptBool isTranslating;
    };

    std::optional<QString> _cacheScopeId() const;
    std::optional<QString> _cacheConversationId() const;
    static bool _isCacheable(const MessageModel& message);
    // `replace`: the messages become the conversation's whole cached run.
    void _enqueueCacheWrite(const MessageList& messages, bool replace = false);
    QCoro::Task<std::optional<MessageList>> _queuedMerge(QString scopeId, QString conversationId,
                                                         MessageList messages, bool replace);
    void _reapplyLoadUpdates();
    void _processPage(const MessageList& messages);
    void _backfillStatus(const MessageList& messages);
    QList<TransientEntry> _snapshotTransientFields() const;
    void _restoreTransientFields(const QList<TransientEntry>& snapshot);
    QSet<const MessageModel*> _rowSnapshot() const;
    // Replaces the list, keeping the rows inserted since the snapshot that it lacks (older
    // rows paged in meanwhile only when keepOlder).
    void _replaceMessages(MessageList messages, const QSet<const MessageModel*>& before,
                          bool keepOlder = true);

    // Catch-up (chat_history_catch_up.cpp).
    void spawnCatchUp();
    QCoro::Task<void> _catchUp();
    void _mergeCatchUp(const MessageList& newestFirst, bool reachesShown);

    ChatController& _chat;
    std::shared_ptr<CacheQueue> _cacheQueue;

    bool _isLoading = false;
    bool _isLoadingMore = false;
    bool _hasMore = true;
    bool _isEmpty = false;
    std::optional<QString> _loadError;
    bool _endScrollRunning = false;

    // While a load runs: live changes of shown rows, applied again to the rows that replace
    // them; and the live messages for the cache, stored with the load's merge (or not at all
    // when the load fails).
    QList<MessageModelPtr> _loadUpdates;
    bool _loadUpdatesActive = false;
    std::optional<MessageList> _heldCacheWrites;
    // Whether the cache's run of this conversation reaches the newest messages, so live
    // messages may be stored on top of it.
    bool _cacheJoined = true;
    // Raised when the shown run is replaced by one it does not join: an older page asked for
    // before belongs to the old run.
    Generation _run;

    bool _catchUpRunning = false;
    bool _catchUpAgain = false;
    // The connection came while a load ran whose page may predate the subscription.
    bool _catchUpAfterLoad = false;
    qint64 _lastCatchUpAt = 0; // when the last catch-up asked for its first page
    qint64 _lastLookUpAt = 0;  // when the last one that ended began, failed ones too
};

} // namespace korva
