#pragma once

// The history of the open conversation: the message cache shown first, then the server's
// newest page merged with it (or the request feed for a waiting request), older pages as the
// agent scrolls, the cache writes of what is shown, and the catch-up after the live
// connection came back. It fills the message list it is given, reads the conversation and
// the sends waiting for their copies through its port, and announces its own state with its
// signals.

#include "controllers/chat_ports.h"
#include "controllers/message_list_model.h"
#include "models/message_model.h"
#include "utils/generation.h"
#include "utils/wait_guard.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace korva {

class MessageCacheService;

class ChatHistory : public QObject {
    Q_OBJECT
public:
    using MessageList = QList<MessageModelPtr>;

    // Messages read from the cache when a conversation opens.
    static constexpr int kCacheLoadLimit = 500;
    // History pages a catch-up after a reconnection reads, at most, to reach what is shown.
    static constexpr int kCatchUpPages = 10;

    struct Port {
        const ChatConversation& conversation;
        MessageListModel& messages;
        std::shared_ptr<ChatApi> api;
        std::function<bool()> closed;
        // The open conversation is a waiting request: its history is the request feed's.
        std::function<bool()> isWaiting;
        // Holds while the conversation and the session are the same.
        std::function<WaitGuard()> guard;
        // Whether the round of the last load still holds.
        std::function<bool()> guardHolds;
        // A load begins: the owner's earlier work of the conversation no longer applies; the
        // guard of the new round.
        std::function<WaitGuard()> newRound;
        // Keeps the owner alive across a wait.
        std::function<std::shared_ptr<const void>()> keepAlive;
        // The agent: the REST user and the IM sender id.
        std::function<std::optional<QString>()> userId;
        std::function<std::optional<QString>()> senderId;
        std::function<void(const MessageModel&)> recordStatus;
        std::function<std::optional<qint64>(const QString& id)> storedStatus;
        // Whether the message is the server's copy of a send waiting for it (it then takes
        // the send's row); the sends still waiting after a look-up fail.
        std::function<bool(const MessageModelPtr&)> confirmSend;
        std::function<void()> expireSends;
        std::function<void(const MessageModelPtr&)> autoTranslate;
        // Rows came in: quotes waiting for them may be found now.
        std::function<void()> rowsAdded;
        // When the live connection was last lost (0: never).
        std::function<qint64()> lastLiveLossAt;
    };

    ChatHistory(Port port, const QString& cacheFolder, std::unique_ptr<ChatRequestFeed> requestFeed);
    ~ChatHistory() override;

    bool isLoading() const { return _isLoading; }
    bool isLoadingMore() const { return _isLoadingMore; }
    bool hasMore() const { return _hasMore; }
    bool isEmpty() const { return _isEmpty; }
    const std::optional<QString>& loadError() const { return _loadError; }
    // The cache merges this conversation's writes have started (tests).
    int cacheMergesStarted() const;

    // A conversation opens: more history may come, nothing is known to be empty.
    void open();
    // The conversation goes: its load and its held cache writes no longer apply.
    void reset();
    // The request feed stops: its snapshots no longer come.
    void stopRequestFeed();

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
    // A live message took a new row of the open conversation.
    void noteLiveArrival(const MessageModelPtr& message);
    // Whether a send handed over before the last drop waits for the catch-up to look for it.
    bool awaitsCatchUp(const MessageModel& pending) const;
    // Sends whose copies did not come in time: the server's newest pages are read (merged as
    // after a reconnection), and the sends still unmatched then fail.
    void lookUpOverdueSends() { spawnCatchUp(); }
    // Whether a look-up that began at or after `at` has ended (or could not be made).
    bool lookedUpSince(qint64 at) const { return _lastLookUpAt >= at; }

Q_SIGNALS:
    void loadingChanged();
    void loadingMoreChanged();
    void hasMoreChanged();
    void emptyChanged();
    void loadErrorChanged();

private:
    template <typename T> void _set(T& field, T value, void (ChatHistory::*signal)()) {
        if (field == value)
            return;
        field = std::move(value);
        Q_EMIT(this->*signal)();
    }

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

    Port _port;
    std::unique_ptr<ChatRequestFeed> _requestFeed;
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
    // Rows that came live between a connection and the start of its catch-up (one after the
    // running load waits as long as the load): newer than what the subscription missed, they
    // bridge nothing, so the pages must reach past them. By id: the load's merge shows them
    // as other objects.
    bool _collectingLive = false;
    QSet<QString> _liveBeforeCatchUp;
    qint64 _lastCatchUpAt = 0; // when the last catch-up asked for its first page
    qint64 _lastLookUpAt = 0;  // when the last one that ended began, failed ones too
};

} // namespace korva
