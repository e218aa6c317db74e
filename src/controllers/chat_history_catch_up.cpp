// The open conversation at each connection of the live link, the first of a run too. The
// broker's session is clean and its messages QoS 0, so whatever came before the subscription
// took (while it was down, or at a start after the history's page was asked for) is only on
// the server: the newest history pages are read until they reach what is shown and merged in
// (no row twice, no hole). A text handed over before the drop, or one whose copy did not come in time while
// the connection looked up, is looked up there before it turns failed, so a resend never
// repeats what the customer already has.

#include "controllers/chat_history.h"

#include "controllers/message_utils.h"
#include "utils/async.h"
#include "utils/logger.h"
#include "utils/wait_guard.h"

#include <QDateTime>

#include <algorithm>
#include <limits>
#include <optional>

namespace korva {

namespace {

const LogTag kCatchUpLog{QStringLiteral("Chat"), &lcControllersChat};

bool isTempRow(const MessageModel& m) {
    return m.id && m.id->startsWith(QLatin1String("temp_"));
}

qint64 catchUpTimeOf(const MessageModel& m) {
    return m.effectiveTimestamp().value_or(0);
}

} // namespace

void ChatHistory::onLiveConnected() {
    _liveBeforeCatchUp.clear();
    _collectingLive = true;
    // The running load's page may have been asked for before the subscription: the catch-up
    // reads from after it, so that its merge does not run beside the load's.
    if (_loadUpdatesActive) {
        _catchUpAfterLoad = true;
        return;
    }
    spawnCatchUp();
}

void ChatHistory::noteLiveArrival(const MessageModelPtr& message) {
    if (!_collectingLive || !message)
        return;
    for (const QString& id : message->identityIds())
        _liveBeforeCatchUp.insert(id);
}

void ChatHistory::spawnCatchUp() {
    spawn(_catchUp());
}

bool ChatHistory::awaitsCatchUp(const MessageModel& pending) const {
    const qint64 loss = _port.lastLiveLossAt ? _port.lastLiveLossAt() : 0;
    return loss > 0 && loss >= pending.timestamp.value_or(0) && _lastCatchUpAt < loss;
}

QCoro::Task<void> ChatHistory::_catchUp() {
    if (_catchUpRunning) {
        _catchUpAgain = true;
        co_return;
    }
    _collectingLive = false;
    const QSet<QString> liveIds = std::exchange(_liveBeforeCatchUp, {});
    const auto bridgesNothing = [&liveIds](const MessageModel& m) {
        if (liveIds.isEmpty())
            return false;
        const QStringList ids = m.identityIds();
        return std::any_of(ids.cbegin(), ids.cend(),
                           [&liveIds](const QString& id) { return liveIds.contains(id); });
    };
    const auto user = _port.userId();
    if (_port.closed() || _port.isWaiting() || !_port.guardHolds() || !_port.api ||
        !_port.conversation.requestId || !user) {
        // Nothing can be looked up: the sends that waited for it fail now.
        _lastLookUpAt = QDateTime::currentMSecsSinceEpoch();
        if (!_port.closed())
            _port.expireSends();
        co_return;
    }
    const auto self = _port.keepAlive();
    const auto api = _port.api;
    const WaitGuard guard = _port.guard();
    const QString conversation = *_port.conversation.requestId;
    _catchUpRunning = true;
    const qint64 startedAt = QDateTime::currentMSecsSinceEpoch();

    // What was shown from the server before: the pages must reach back to it. Live messages
    // that come while the pages load, or came since the connection, are newer and bridge
    // nothing.
    QSet<const MessageModel*> shownBefore;
    shownBefore.reserve(_port.messages.count());
    std::optional<qint64> newestShown;
    for (const auto& m : _port.messages.items()) {
        if (bridgesNothing(*m))
            continue;
        shownBefore.insert(m.get());
        if (!newestShown && !isTempRow(*m))
            newestShown = catchUpTimeOf(*m);
    }

    MessageList collected;
    bool reachesShown = !newestShown; // nothing shown: the newest page is the whole story
    bool failed = false;
    // The first page is the newest there is, not the newest before now: the broker takes the
    // new subscription only a moment after the reconnection, and what came in between would
    // be in neither.
    std::optional<qint64> before;
    for (int page = 0; page < kCatchUpPages; ++page) {
        MessageList answer;
        try {
            auto paging = api->getMessages(conversation, before, *user);
            answer = co_await paging;
        } catch (...) {
            Logger::e(kCatchUpLog, QStringLiteral("重连后拉取消息失败"), std::current_exception());
            failed = true;
        }
        if (!guard.ownerAlive())
            co_return;
        if (failed || !guard)
            break;
        qint64 oldest = before.value_or(std::numeric_limits<qint64>::max());
        bool overlaps = false;
        for (const auto& m : std::as_const(answer)) {
            if (!m || m->isSystemMessage())
                continue;
            collected.append(m);
            oldest = std::min(oldest, catchUpTimeOf(*m));
            const QStringList ids = m->identityIds();
            overlaps =
                overlaps || std::any_of(ids.cbegin(), ids.cend(), [this, &shownBefore](const QString& id) {
                    const auto shown = _port.messages.find(id);
                    return shown && !isTempRow(*shown) && shownBefore.contains(shown.get());
                });
        }
        if (answer.isEmpty() || overlaps || reachesShown || (newestShown && oldest <= *newestShown)) {
            reachesShown = true;
            break;
        }
        if (before && oldest >= *before)
            break; // a page that does not go back in time would repeat itself
        before = oldest;
    }
    if (guard && !failed)
        _mergeCatchUp(collected, reachesShown);
    _catchUpRunning = false;
    if (!guard)
        co_return;
    if (!failed)
        _lastCatchUpAt = startedAt;
    _lastLookUpAt = startedAt;
    // Another look-up was asked for while this one ran: the sends wait for that one.
    if (std::exchange(_catchUpAgain, false)) {
        spawn(_catchUp());
        co_return;
    }
    // Sends held for this look-up are found by now, or failed.
    _port.expireSends();
}

void ChatHistory::_mergeCatchUp(const MessageList& newestFirst, bool reachesShown) {
    auto& messages = _port.messages;
    // Oldest first, each once: a server copy of a pending send then replaces it in its row.
    MessageList incoming;
    QSet<QString> seen;
    for (auto it = newestFirst.crbegin(); it != newestFirst.crend(); ++it) {
        const QString id = (*it)->messageId.value_or((*it)->id.value_or(QString()));
        if (!id.isEmpty() && seen.contains(id))
            continue;
        seen.insert(id);
        incoming.append(*it);
    }

    MessageList fresh;
    MessageList changed;
    for (const auto& m : std::as_const(incoming)) {
        MessageModelPtr known;
        for (const QString& id : m->identityIds())
            if ((known = messages.find(id)))
                break;
        if (known) {
            const OptInt status = MessageUtils::progressedStatus(known->status, m->status);
            bool differs = status != known->status;
            known->status = status;
            if (m->metadata && m->metadata->messageResource) {
                if (!known->metadata)
                    known->metadata = m->metadata;
                if (known->metadata->messageResource != m->metadata->messageResource) {
                    known->metadata->messageResource = m->metadata->messageResource;
                    differs = true;
                }
            }
            if (differs) {
                messages.messageChanged(known.get());
                _port.recordStatus(*known);
                changed.append(known);
            }
            continue;
        }
        if (_port.confirmSend(m))
            continue;
        fresh.append(m);
    }

    if (!reachesShown) {
        // More came than the pages hold: the list starts again from them (the agent's own
        // unsent rows on top), so no hole opens between them and the older rows. Older
        // history pages in again from the oldest of them, and the cache's run starts again
        // from them too: kept as it was, the live messages stored above it would leave the
        // hole there for the next start.
        MessageList rows;
        for (const auto& m : messages.items())
            if (isTempRow(*m))
                rows.append(m);
        MessageList server;
        for (const auto& m : std::as_const(incoming))
            if (auto shown = messages.find(m->messageId.value_or(m->id.value_or(QString()))))
                server.append(shown);
            else
                server.append(m);
        MessageUtils::reverseSortMessages(server);
        _backfillStatus(server);
        rows += server;
        messages.replaceAll(rows);
        _run.advance();
        if (!_heldCacheWrites) {
            _enqueueCacheWrite(server, true);
            _cacheJoined = true;
        }
        _set(_hasMore, true, &ChatHistory::hasMoreChanged);
        for (const auto& m : std::as_const(fresh)) {
            _port.recordStatus(*m);
            _port.autoTranslate(m);
        }
        _port.rowsAdded();
        return;
    }

    _backfillStatus(fresh);
    for (const auto& m : std::as_const(fresh)) {
        // Its place by time among the rows (newest first); the agent's newer rows stay above.
        const qint64 t = catchUpTimeOf(*m);
        int row = 0;
        while (row < messages.count() && catchUpTimeOf(*messages.at(row)) >= t)
            ++row;
        messages.insertRows(row, {m});
        _port.recordStatus(*m);
        _port.autoTranslate(m);
    }
    // Above a cached run that does not reach them they would leave a hole: as live ones.
    storeLive(fresh + changed);
    _port.rowsAdded();
    if (!fresh.isEmpty())
        _set(_isEmpty, false, &ChatHistory::emptyChanged);
}

} // namespace korva
