/*
 * Fills the message list of a conversation from the server, the message cache and live messages,
 * and keeps the cached run free of holes. fetch() shows the cached run first, then merges the
 * newest server page through CacheQueue and puts the result on screen; pullOlder() adds older
 * pages below. Rows run newest first, so the last row is the oldest. While a fetch runs, live
 * messages and updates are held, then stored or applied with its result. Coroutines here test a
 * guard after a wait before they touch the object again.
 */
#include "controllers/chat_history.h"
#include "controllers/chat_log_tag.h"

#include "controllers/message_utils.h"
#include "core/local_save_notice.h"
#include "l10n/app_translations.h"
#include "live/message_cache_errors.h"
#include "live/message_cache_service.h"
#include "storage/storage_service.h"
#include "utils/async.h"
#include "utils/completion.h"
#include "utils/iso_date_time.h"
#include "utils/logger.h"
#include "utils/wait_guard.h"

#include <QDateTime>

#include <algorithm>
#include <deque>
#include <utility>

namespace korva {

namespace {

// One message cache file per process, so one run of failed writes tells the agent once,
// whichever conversation's writes they were.
LocalSaveNotice& cacheSaveNotice() {
    static LocalSaveNotice notice;
    return notice;
}

bool nonEmptyText(const std::optional<QString>& text) {
    return text && !text->isEmpty();
}

std::optional<QString> storedLoginToken() {
    return StorageService::stringOrNone(QString::fromLatin1(StorageService::kAuthToken));
}

// The result of work started now and awaited later (or never).
template <typename T> struct Started {
    // The waiter reads value and error only after done has finished; by then one of the two is
    // set.
    std::shared_ptr<Completion> done = std::make_shared<Completion>();
    std::optional<T> value;
    std::exception_ptr error;
};

// Runs detached, so an exception is stored for the waiter to rethrow instead of leaving here. The
// shared state gives the task a place to write even when fetch() has already returned.
template <typename T> QCoro::Task<void> runInto(std::shared_ptr<Started<T>> started, QCoro::Task<T> task) {
    try {
        started->value = co_await std::move(task);
    } catch (...) {
        started->error = std::current_exception();
    }
    // Reached on success and on failure alike; without it a waiter would never resume.
    started->done->finish();
}

// One history page through the safe call without error display; a failure after the load
// stopped mattering gives an empty page and reaches nobody.
QCoro::Task<std::optional<QList<MessageModelPtr>>>
safePage(std::shared_ptr<ChatApi> api, WaitGuard wanted, QString conversationId, qint64 time, QString user) {
    // The lambda is itself a coroutine and reads its captures after a wait, so the closure has to
    // outlive it: action stays in this frame until the call has been awaited.
    auto action = [api, wanted, conversationId, time, user]() -> QCoro::Task<QList<MessageModelPtr>> {
        std::exception_ptr failure;
        QList<MessageModelPtr> page;
        try {
            auto call = api->getMessages(conversationId, time, user);
            page = co_await call;
        } catch (...) {
            failure = std::current_exception();
        }
        if (failure) {
            if (!wanted)
                co_return QList<MessageModelPtr>{};
            std::rethrow_exception(failure);
        }
        co_return page;
    };
    auto calling = runSafeCall(action, std::nullopt, false);
    co_return co_await calling;
}

} // namespace

// The cache writes, one after another in the order they were queued. Shared with the running
// drain, so a controller that goes while a write runs leaves it intact. A write belongs to
// the session it was queued in: once that session is wiped (logout, a new sign-in) it is
// dropped, so nothing of it comes back after the wipe.
struct ChatHistory::CacheQueue {
    struct Job {
        QString scopeId;
        QString conversationId;
        MessageList messages;
        bool replace = false;          // the messages become the conversation's whole cached run
        bool awaited = false;          // its caller waits for the merged run
        Generation::Ticket signIn = 0; // SessionGeneration::signIn() when it was queued
        std::shared_ptr<Completion> done = std::make_shared<Completion>();
        // Filled before done finishes. It stays empty when the write was dropped or failed, and a
        // waiter must take that as not stored.
        std::optional<MessageList> result;
    };
    std::shared_ptr<MessageCacheService> cache;
    std::deque<std::shared_ptr<Job>> jobs;
    // Keeps a single drain at work. Two would run merges side by side and lose the order of the
    // queue.
    bool draining = false;
    int started = 0; // merges handed to the cache

    // Looks at the queue again after each merge, so jobs pushed while one ran are taken by the
    // same drain.
    static QCoro::Task<void> drain(std::shared_ptr<CacheQueue> queue) {
        queue->draining = true;
        while (!queue->jobs.empty()) {
            const std::shared_ptr<Job> job = queue->jobs.front();
            // Taken off before its merge starts, so push() cannot add messages to a job already
            // under way; they go into a new one.
            queue->jobs.pop_front();
            // Tested when the job's turn comes, since the sign-in may have changed while it
            // waited. The job is still finished, so its waiter resumes with an empty result.
            if (!SessionGeneration::isSignInCurrent(job->signIn)) {
                job->done->finish();
                continue;
            }
            ++queue->started;
            try {
                auto merging = job->replace
                                   ? queue->cache->replace(job->scopeId, job->conversationId, job->messages)
                                   : queue->cache->merge(job->scopeId, job->conversationId, job->messages);
                job->result = co_await merging;
                cacheSaveNotice().succeeded();
            } catch (const MessageCacheError& error) {
                // The disk refused it (full, not writable): the agent hears of it once.
                Logger::e(kChat, QStringLiteral("消息缓存写入失败"), error);
                cacheSaveNotice().failed();
            } catch (const std::exception& error) {
                // Failures of other kinds are only logged and do not count towards the notice. The
                // loop goes on with the next job.
                Logger::e(kChat, QStringLiteral("消息缓存写入失败"), error);
            } catch (...) {
                Logger::e(kChat, QStringLiteral("消息缓存写入失败"));
            }
            job->done->finish();
        }
        // No wait lies between the last look at the queue and this line, so a job pushed from the
        // same thread is not left without a drain.
        queue->draining = false;
    }

    std::shared_ptr<Job> push(QString scopeId, QString conversationId, MessageList messages,
                              const std::shared_ptr<CacheQueue>& self, bool replace = false,
                              bool awaited = false) {
        // Each merge reads and rewrites the conversation's stored run: one per live message
        // falls behind a customer who writes faster than a merge takes (a loaded machine), and
        // what still waits when the program ends is lost. A write nobody waits for joins the
        // one that waits to start, so a merge carries all that came while the last one ran.
        if (!replace && !awaited && !jobs.empty()) {
            // Only the last job may be joined, which keeps the order across conversations. While A
            // runs and B waits, a C for B's conversation goes into B; with X and then Y waiting,
            // another write for X becomes a third job.
            const std::shared_ptr<Job>& last = jobs.back();
            if (!last->replace && !last->awaited && last->scopeId == scopeId &&
                last->conversationId == conversationId && last->signIn == SessionGeneration::signIn()) {
                last->messages += messages;
                return last;
            }
        }
        auto job = std::make_shared<Job>();
        job->scopeId = std::move(scopeId);
        job->conversationId = std::move(conversationId);
        job->messages = std::move(messages);
        job->replace = replace;
        job->awaited = awaited;
        job->signIn = SessionGeneration::signIn();
        // Queued before the drain is started, so a drain that begins at once finds it.
        jobs.push_back(job);
        if (!draining)
            spawn(drain(self));
        return job;
    }
};

ChatHistory::ChatHistory(Port port, const QString& cacheFolder, std::unique_ptr<ChatRequestFeed> requestFeed)
    : _port(std::move(port))
    , _requestFeed(std::move(requestFeed))
    , _cacheQueue(std::make_shared<CacheQueue>()) {
    _cacheQueue->cache = std::make_shared<MessageCacheService>(cacheFolder);
}

ChatHistory::~ChatHistory() = default;

int ChatHistory::cacheMergesStarted() const {
    return _cacheQueue->started;
}

void ChatHistory::open() {
    // More history is assumed until a page comes back empty; pullOlder() does nothing while this
    // is false.
    _set(_hasMore, true, &ChatHistory::hasMoreChanged);
    _set(_isEmpty, false, &ChatHistory::emptyChanged);
}

void ChatHistory::stopRequestFeed() {
    if (_requestFeed)
        _requestFeed->stop();
}

// Held live messages are dropped here without being stored. Jobs already in the queue are
// untouched and still run.
void ChatHistory::reset() {
    _set(_loadError, std::optional<QString>(), &ChatHistory::loadErrorChanged);
    _loadUpdates.clear();
    _loadUpdatesActive = false;
    _heldCacheWrites.reset();
    _cacheJoined = false;
    _set(_isLoading, false, &ChatHistory::loadingChanged);
    _set(_isLoadingMore, false, &ChatHistory::loadingMoreChanged);
    _set(_hasMore, false, &ChatHistory::hasMoreChanged);
    _set(_isEmpty, false, &ChatHistory::emptyChanged);
    _endScrollRunning = false;
    _catchUpAfterLoad = false;
    _collectingLive = false;
    _liveBeforeCatchUp.clear();
}

// ----- Cache -----

std::optional<QString> ChatHistory::_cacheScopeId() const {
    // The user id names the cache scope; the sender id stands in only when there is none. With
    // neither, nothing is read from the cache or written to it.
    if (auto user = _port.userId())
        return user;
    const auto im = _port.senderId();
    return nonEmptyText(im) ? im : std::nullopt;
}

// Builds the key under which a run is stored: project "p1" with recipient "r9" gives "p1_r9", and
// without a project just "r9". The recipient goes before the request id. A change to this form
// would leave runs already stored under the old key unread.
std::optional<QString> ChatHistory::_cacheConversationId() const {
    QString key;
    if (nonEmptyText(_port.conversation.recipient))
        key = *_port.conversation.recipient;
    else if (nonEmptyText(_port.conversation.requestId))
        key = *_port.conversation.requestId;
    else
        return std::nullopt;
    if (nonEmptyText(_port.conversation.projectId))
        return *_port.conversation.projectId + QLatin1Char('_') + key;
    return key;
}

// Keeps out system messages, rows with a "temp_" id and messages without any id, which could not
// be matched with a later copy of themselves.
bool ChatHistory::_isCacheable(const MessageModel& message) {
    if (message.isSystemMessage())
        return false;
    if (message.id && message.id->startsWith(QLatin1String("temp_")))
        return false;
    return !message.identityIds().isEmpty() ||
           (message.clientMessageId && !message.clientMessageId->isEmpty());
}

void ChatHistory::_enqueueCacheWrite(const MessageList& messages, bool replace) {
    const auto scopeId = _cacheScopeId();
    const auto conversationId = _cacheConversationId();
    if (!nonEmptyText(scopeId) || !nonEmptyText(conversationId))
        return;
    MessageList kept;
    for (const auto& m : messages)
        if (m && _isCacheable(*m))
            kept.append(m);
    // With nothing worth keeping there is no write at all, so a replace with an empty list does
    // not wipe the stored run.
    if (kept.isEmpty())
        return;
    _cacheQueue->push(*scopeId, *conversationId, std::move(kept), _cacheQueue, replace);
}

// Three cases: during a load the messages are held for fetch() to store with its page; after a
// load that joined the cache they are queued; otherwise they stay out of the cache.
void ChatHistory::storeLive(const MessageList& messages) {
    if (_heldCacheWrites) {
        for (const auto& m : messages)
            if (m && _isCacheable(*m))
                _heldCacheWrites->append(m);
        return;
    }
    // Stored above a cached run that may end long before them, they would leave a hole.
    if (_cacheJoined)
        _enqueueCacheWrite(messages);
}

// Updates are noted only during a load, because its result replaces rows and may carry the state
// from before the change.
void ChatHistory::noteLiveChange(const MessageModelPtr& message) {
    if (_loadUpdatesActive)
        _loadUpdates.append(message);
}

void ChatHistory::_reapplyLoadUpdates() {
    for (const auto& update : std::as_const(_loadUpdates)) {
        const MessageModelPtr known = update->messageId && !update->messageId->isEmpty()
                                          ? _port.messages.find(*update->messageId)
                                          : nullptr;
        // When the list still holds the updated object itself there is nothing to apply; only
        // another copy of the message needs the change. Updates are applied in the order they
        // came.
        if (known && known != update && MessageUtils::applyUpdate(*known, *update))
            _port.messages.messageChanged(known.get());
    }
    _loadUpdates.clear();
}

QCoro::Task<std::optional<ChatHistory::MessageList>>
ChatHistory::_queuedMerge(QString scopeId, QString conversationId, MessageList messages, bool replace) {
    const auto queue = _cacheQueue;
    // Pushed as awaited, so later writes do not join it and the result is that of exactly these
    // messages. The local copy of the queue keeps it alive through the wait.
    const auto job =
        queue->push(std::move(scopeId), std::move(conversationId), std::move(messages), queue, replace, true);
    auto waiting = job->done->wait();
    co_await waiting;
    co_return job->result;
}

// ----- Merging and ordering -----

void ChatHistory::_backfillStatus(const MessageList& messages) {
    const auto im = _port.senderId();
    if (!nonEmptyText(im))
        return;
    for (const auto& m : messages) {
        // Only the user's own messages without a status are filled in; a status that came with the
        // message is not overwritten.
        if (!m || m->status || !m->sender || *m->sender != *im)
            continue;
        const OptText& id = m->messageId ? m->messageId : m->id;
        if (!id)
            continue;
        if (const auto status = _port.storedStatus(*id))
            m->status = status;
    }
}

// Remembers translations and translating marks by id, because replaceAll() and clear() take away
// the row objects that carry them. Rows with none of these are left out.
QList<ChatHistory::TransientEntry> ChatHistory::_snapshotTransientFields() const {
    QList<TransientEntry> snapshot;
    for (const auto& m : _port.messages.items()) {
        if (!m->translatedText && !m->translatedFrom && !m->translatedTo && !m->isTranslating.value_or(false))
            continue;
        snapshot.append({m->identityIds(), m->clientMessageId, m->translatedText, m->translatedFrom,
                         m->translatedTo, m->isTranslating});
    }
    return snapshot;
}

// Puts remembered translations back on the new rows, matching by any identity id first and by
// client id only if that finds nothing. An entry without a matching row is dropped.
void ChatHistory::_restoreTransientFields(const QList<TransientEntry>& snapshot) {
    if (snapshot.isEmpty())
        return;
    auto& messages = _port.messages;
    QHash<QString, MessageModel*> byClientId;
    // The first row with a client id wins, which is the newest one.
    for (const auto& m : messages.items())
        if (m->clientMessageId && !m->clientMessageId->isEmpty() && !byClientId.contains(*m->clientMessageId))
            byClientId.insert(*m->clientMessageId, m.get());
    for (const TransientEntry& entry : snapshot) {
        MessageModel* target = nullptr;
        int bestRow = -1;
        // Several ids of one entry may lead to different rows; the topmost is taken, so hits at
        // rows 7 and 3 give 3.
        for (const QString& id : entry.ids) {
            const auto found = messages.find(id);
            const int row = messages.rowOf(found.get());
            if (found && (bestRow < 0 || row < bestRow)) {
                target = found.get();
                bestRow = row;
            }
        }
        if (!target && entry.clientMessageId && !entry.clientMessageId->isEmpty())
            target = byClientId.value(*entry.clientMessageId);
        if (!target)
            continue;
        bool changed = false;
        auto fill = [&changed](auto& field, const auto& value) {
            // Only empty fields are filled, so a translation the new row already has stays.
            if (!field && value) {
                field = value;
                changed = true;
            }
        };
        fill(target->translatedText, entry.translatedText);
        fill(target->translatedFrom, entry.translatedFrom);
        fill(target->translatedTo, entry.translatedTo);
        fill(target->isTranslating, entry.isTranslating);
        if (changed)
            messages.messageChanged(target);
    }
}

// Notes which row objects are shown before a wait; whatever is not in the set afterwards came in
// meanwhile. Rows are compared by address, so another copy of the same message counts as new.
QSet<const MessageModel*> ChatHistory::_rowSnapshot() const {
    QSet<const MessageModel*> rows;
    rows.reserve(_port.messages.count());
    for (const auto& m : _port.messages.items())
        rows.insert(m.get());
    return rows;
}

// With c, b, a known before, rows now d, c, b, a, z and a new list c, b, the result is d, c, b, z:
// a was old and is not in the new list, so it goes. Without keepOlder z goes too.
void ChatHistory::_replaceMessages(MessageList messages, const QSet<const MessageModel*>& before,
                                   bool keepOlder) {
    // Rows that came in while the new list was being made stay unless the new list has them:
    // those above the old rows (live messages, own and failed sends) on top, those below
    // them (a page of older history) at the end.
    MessageList above;
    MessageList below;
    bool pastOld = false;
    for (const auto& m : _port.messages.items()) {
        // Until the first old row is met, rows count as above. If there were no old rows, that is
        // where all of them end up.
        if (before.contains(m.get())) {
            pastOld = true;
            continue;
        }
        (pastOld ? below : above).append(m);
    }
    if (!above.isEmpty() || !below.isEmpty()) {
        QSet<QString> ids;
        for (const auto& other : std::as_const(messages))
            for (const QString& id : other->identityIds())
                ids.insert(id);
        // One shared id is enough to count as present, since copies of a message may carry
        // different sets of ids. A row without ids matches nothing and is kept.
        const auto missing = [&ids](const MessageModelPtr& m) {
            const QStringList own = m->identityIds();
            return std::none_of(own.cbegin(), own.cend(),
                                [&ids](const QString& id) { return ids.contains(id); });
        };
        MessageList top;
        for (const auto& m : std::as_const(above))
            if (missing(m))
                top.append(m);
        if (keepOlder)
            for (const auto& m : std::as_const(below))
                if (missing(m))
                    messages.append(m);
        messages = top + messages;
    }
    _port.messages.replaceAll(std::move(messages));
}

// Adds the messages of a page that are not shown yet below the present rows. If nothing is left
// after filtering, the list is not touched and rowsAdded() is not called.
void ChatHistory::_processPage(const MessageList& messages) {
    if (messages.isEmpty())
        return;
    MessageList collected;
    QSet<QString> seen;
    for (const auto& m : messages) {
        if (!m || m->isSystemMessage())
            continue;
        const QString id = m->messageId.value_or(QString());
        // A message without an id cannot be recognised as a repeat, so it is let through.
        if (!id.isEmpty() && (_port.messages.contains(id) || seen.contains(id)))
            continue;
        if (!id.isEmpty())
            seen.insert(id);
        collected.append(m);
    }
    if (collected.isEmpty())
        return;
    MessageUtils::reverseSortMessages(collected);
    _backfillStatus(collected);
    _port.messages.appendPage(collected);
    _port.rowsAdded();
}

// ----- Loading -----

QCoro::Task<void> ChatHistory::fetch(std::optional<QString> projectId, std::optional<QString> requestId) {
    if (_port.closed())
        co_return;
    const auto self = _port.keepAlive();
    // Steps that resume after a wait test this guard, so a fetch overtaken by a later round leaves
    // the state to that one.
    const WaitGuard guard = _port.newRound();
    stopRequestFeed();
    _set(_loadError, std::optional<QString>(), &ChatHistory::loadErrorChanged);
    _set(_isLoading, true, &ChatHistory::loadingChanged);
    // A pullOlder() of the former round returns at its guard without clearing its flag, so the
    // flag is cleared here.
    _set(_isLoadingMore, false, &ChatHistory::loadingMoreChanged);

    // A waiting conversation is served by the request feed through three callbacks, without cache
    // or paging. Each tests the guard, as it may be called long after this coroutine has ended.
    if (_port.isWaiting()) {
        _set(_hasMore, false, &ChatHistory::hasMoreChanged);
        _set(_isEmpty, false, &ChatHistory::emptyChanged);
        const auto onWaiting = [this, guard] {
            if (!guard)
                return;
            _set(_loadError, std::optional<QString>(), &ChatHistory::loadErrorChanged);
            _set(_isLoading, true, &ChatHistory::loadingChanged);
            _set(_isEmpty, false, &ChatHistory::emptyChanged);
        };
        const auto onFail = [this, guard] {
            if (!guard)
                return;
            _set(_loadError, std::optional<QString>(AppTranslations::tr(QStringLiteral("networkError"))),
                 &ChatHistory::loadErrorChanged);
            _set(_isLoading, false, &ChatHistory::loadingChanged);
            _set(_isEmpty, false, &ChatHistory::emptyChanged);
        };
        const auto onSnapshot = [this, guard](const MessageList& list) {
            if (!guard)
                return;
            // Taken before the list is cleared. The clear itself is needed because _processPage()
            // skips ids already shown, and changed copies in the snapshot would be lost.
            const auto snapshot = _snapshotTransientFields();
            _port.messages.clear();
            _processPage(list);
            _restoreTransientFields(snapshot);
            _set(_loadError, std::optional<QString>(), &ChatHistory::loadErrorChanged);
            _set(_isLoading, false, &ChatHistory::loadingChanged);
            _set(_isEmpty, _port.messages.isEmpty(), &ChatHistory::emptyChanged);
        };
        // Without a feed the view gets the error state at once instead of loading on.
        if (!_requestFeed) {
            onFail();
            co_return;
        }
        auto starting =
            _requestFeed->start(onFail, onWaiting, onSnapshot, projectId.value_or(QString()),
                                requestId.value_or(QString()), storedLoginToken().value_or(QString()));
        co_await starting;
        co_return;
    }

    const auto user = _port.userId();
    const auto api = _port.api;
    if (!requestId || !user || !api) {
        _set(_isLoading, false, &ChatHistory::loadingChanged);
        co_return;
    }
    _set(_hasMore, true, &ChatHistory::hasMoreChanged);
    _loadUpdates.clear();
    _loadUpdatesActive = true;
    // Opened before the first wait, so a live message that arrives during the cache read or the
    // server call is already held.
    _heldCacheWrites = MessageList{};
    _cacheJoined = false;

    try {
        // The server page and the cache read run together.
        auto page = std::make_shared<Started<std::optional<MessageList>>>();
        // The present time as the bound asks for the newest page; pullOlder() passes the time of
        // its oldest row instead.
        spawn(runInto(page, safePage(api, guard, *requestId, QDateTime::currentMSecsSinceEpoch(), *user)));

        QSet<const MessageModel*> before = _rowSnapshot();
        bool cacheShown = false;
        bool cacheRead = false;
        MessageList cachedRun;
        const auto scope = _cacheScopeId();
        const auto conversation = _cacheConversationId();
        if (scope && conversation) {
            const auto cache = _cacheQueue->cache;
            MessageList cached;
            try {
                auto loading = cache->load(*scope, *conversation, kCacheLoadLimit);
                cached = co_await loading;
                cacheRead = true;
            } catch (const std::exception& error) {
                // A failed read does not end the load: cacheRead stays false and the server's page
                // is shown without cached rows.
                Logger::e(kChat, QStringLiteral("读取消息缓存失败"), error);
            }
            if (!guard)
                co_return;
            if (!cached.isEmpty()) {
                _backfillStatus(cached);
                // Kept as a copy, because the list is moved into the rows on the next line and is
                // needed later to see whether the server's page joins it.
                cachedRun = cached;
                _replaceMessages(std::move(cached), before);
                // The cached rows are the old ones from here on, so only what arrives during the
                // server call counts as new in the next replacement.
                before = _rowSnapshot();
                _set(_isLoading, false, &ChatHistory::loadingChanged);
                _set(_isEmpty, false, &ChatHistory::emptyChanged);
                cacheShown = true;
            }
        }

        auto answering = page->done->wait();
        co_await answering;
        if (!guard)
            co_return;
        if (page->error)
            std::rethrow_exception(page->error);
        // There are two layers: the outer optional says the task delivered, the inner one is empty
        // when the safe call failed.
        const std::optional<MessageList> answer = page->value ? *page->value : std::nullopt;
        if (!answer) {
            // Live messages go into the cache only on top of a run that reaches them.
            _heldCacheWrites.reset();
            // After a failed page, live messages may be stored only if the cache was read and held
            // nothing, as there is then no older run to leave a hole above. A cached run on screen
            // keeps them out.
            _cacheJoined = cacheRead && !cacheShown;
            _loadUpdates.clear();
            _loadUpdatesActive = false;
            // With cached rows on screen the failure is not reported; the error appears only when
            // there is nothing at all to show.
            if (cacheShown)
                _set(_isEmpty, _port.messages.isEmpty(), &ChatHistory::emptyChanged);
            else if (_port.messages.isEmpty())
                _set(_loadError, std::optional<QString>(AppTranslations::tr(QStringLiteral("networkError"))),
                     &ChatHistory::loadErrorChanged);
        } else {
            MessageList kept;
            for (const auto& m : *answer)
                if (m && !m->isSystemMessage())
                    kept.append(m);
            _backfillStatus(kept);
            // A newest page that does not reach the cached run would leave a hole between
            // them: it starts a new run, and paging goes on from its oldest message.
            const bool gap = cacheShown && !MessageUtils::joinsOlderRun(kept, cachedRun);
            // Held live messages go into the same write as the page. If the page ends at m100 and
            // m101 came meanwhile, both are stored together, and in the case of a gap they replace
            // the old run as one piece.
            MessageList toStore = kept;
            if (_heldCacheWrites)
                toStore += *_heldCacheWrites;
            _heldCacheWrites.reset();
            std::optional<MessageList> merged;
            if (scope && conversation) {
                // Set before the wait: a live message that comes during the merge is queued behind
                // it and so lands on top of the page. If the merge fails, the flag is taken back
                // below.
                _cacheJoined = true;
                auto merging = _queuedMerge(*scope, *conversation, toStore, gap);
                merged = co_await merging;
                if (!guard)
                    co_return;
                _cacheJoined = bool(merged);
            }
            // Taken now, not before the merge: a translation that ended meanwhile counts.
            const auto snapshot = _snapshotTransientFields();
            if (merged) {
                // An empty merge result does not clear cached rows that are on screen. After a
                // gap, older rows paged in meanwhile are not kept, since they continue the run
                // that was just given up.
                if (!merged->isEmpty() || !cacheShown)
                    _replaceMessages(std::move(*merged), before, !gap);
                // Makes a pullOlder() still under way discard its page, which continues the old
                // run.
                if (gap)
                    _run.advance();
                _reapplyLoadUpdates();
                _restoreTransientFields(snapshot);
                for (const auto& m : _port.messages.items())
                    _port.recordStatus(*m);
                _port.rowsAdded();
            } else {
                // No cache, or its merge failed: the server's page as it came.
                MessageList shown;
                // The cache merge was not there to remove repeats, so they are dropped here by id;
                // messages without one all stay.
                QSet<QString> seen;
                for (const auto& m : kept) {
                    const QString id = m->messageId.value_or(QString());
                    if (!id.isEmpty() && seen.contains(id))
                        continue;
                    seen.insert(id);
                    shown.append(m);
                }
                MessageUtils::reverseSortMessages(shown);
                _replaceMessages(std::move(shown), before);
                _reapplyLoadUpdates();
                _restoreTransientFields(snapshot);
                _port.rowsAdded();
            }
            _set(_isEmpty, _port.messages.isEmpty(), &ChatHistory::emptyChanged);
        }
    } catch (const std::exception& error) {
        Logger::e(kChat, QStringLiteral("加载消息失败"), error);
    } catch (...) {
        Logger::e(kChat, QStringLiteral("加载消息失败"));
    }
    // A stale round must not touch these flags, which by now belong to a later one.
    if (guard) {
        // Still held at this point only when an exception cut the load short before the answer was
        // handled. The messages were not stored, so the cache does not count as joined.
        if (_heldCacheWrites) {
            _heldCacheWrites.reset();
            _cacheJoined = false;
        }
        _loadUpdates.clear();
        _loadUpdatesActive = false;
        _set(_isLoading, false, &ChatHistory::loadingChanged);
        // The request is cleared as it is read, so one noted during the load leads to a single
        // catch-up.
        if (std::exchange(_catchUpAfterLoad, false))
            spawnCatchUp();
    }
}

// Asks for the page before the oldest row and adds it below. It does nothing while a load or
// another page is under way, after the end of the history, or on an empty list, which has no row
// to start from.
QCoro::Task<void> ChatHistory::pullOlder() {
    if (_port.closed() || _port.isWaiting())
        co_return;
    if (_isLoading || _isLoadingMore || !_hasMore || _port.messages.isEmpty())
        co_return;
    const auto self = _port.keepAlive();
    const WaitGuard guard = _port.guard();
    // Held next to the guard because a gap found by fetch() starts a new run within the same
    // round, and the guard would not show that.
    const Generation::Ticket run = _run.current();
    _set(_isLoadingMore, true, &ChatHistory::loadingMoreChanged);
    try {
        const auto user = _port.userId();
        if (!user || !_port.api) {
            Logger::e(kChat, QStringLiteral("用户ID为空，无法加载历史消息"));
        } else {
            const MessageModelPtr oldest = _port.messages.items().last();
            std::optional<qint64> time = oldest->timestamp;
            if (!time && oldest->createdAt) {
                time = parseIso8601ToMs(*oldest->createdAt);
                if (!time)
                    Logger::e(kChat, QStringLiteral("解析 createdAt 失败: ") + *oldest->createdAt);
            }
            // The timestamp is used first, then createdAt. If neither gives a time there is no
            // point to page from, and further scrolls are stopped.
            if (!time) {
                _set(_hasMore, false, &ChatHistory::hasMoreChanged);
            } else {
                auto paging = safePage(_port.api, guard, _port.conversation.requestId.value_or(QString()),
                                       *time, *user);
                const std::optional<MessageList> page = co_await paging;
                if (!guard)
                    co_return;
                if (page && !_run.isCurrent(run)) {
                    // Older than a run that is no longer shown: the next scroll asks again.
                } else if (page) {
                    // Only an empty page marks the end of the history. A failed one has no value
                    // and leaves _hasMore set, so the next scroll tries again.
                    if (page->isEmpty()) {
                        _set(_hasMore, false, &ChatHistory::hasMoreChanged);
                    } else {
                        _processPage(*page);
                        // Before the newest page is in, it is not known to join it.
                        if (!_loadUpdatesActive)
                            _enqueueCacheWrite(*page);
                    }
                }
            }
        }
    } catch (const std::exception& error) {
        Logger::e(kChat, QStringLiteral("加载历史消息失败"), error);
    } catch (...) {
        Logger::e(kChat, QStringLiteral("加载历史消息失败"));
    }
    if (guard)
        _set(_isLoadingMore, false, &ChatHistory::loadingMoreChanged);
}

// Scroll events can come faster than pages, so a second one is ignored until the first has
// finished. The mark is cleared only if the object still exists after the wait.
QCoro::Task<void> ChatHistory::onEndScroll() {
    if (_endScrollRunning)
        co_return;
    const auto self = _port.keepAlive();
    const WaitGuard alive = WaitGuard::of(this);
    _endScrollRunning = true;
    auto pulling = pullOlder();
    co_await pulling;
    if (alive)
        _endScrollRunning = false;
}

} // namespace korva
