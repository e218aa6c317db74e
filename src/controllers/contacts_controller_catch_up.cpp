// The list store's catch-up after the live connection came back: the conversations, the
// favourites and the archive fetched again as a project switch does, but merged into the
// rows on screen (the same row objects, moved and changed, no reset). What the drop hid from
// others is counted as their live messages would have been.

#include "controllers/contacts_controller.h"
#include "controllers/main_controller.h"
#include "storage/key_value_store.h"
#include "storage/storage_service.h"
#include "utils/async.h"
#include "utils/logger.h"

namespace korva {

namespace {

const LogTag kCatchUpListLog{QStringLiteral("Contacts"), &lcControllersContacts};

} // namespace

QCoro::Task<void> ContactsController::catchUp() {
    auto self = selfAs<ContactsController>();
    if (isClosed() || !_projectId || !_userId)
        co_return;
    const QString projectId = *_projectId;
    const QString userId = *_userId;
    const WaitGuard inScope = _scopeGuard();
    _fetch.advance();
    const WaitGuard current = _scopeGuard().round(_fetch);
    spawn(loadFavorites());

    auto api = _context.api;
    PulseRecording recording(*this);
    QList<ContactsModelPtr> fetched;
    bool ok = false;
    try {
        ++_listAsks;
        auto fetching = api->getConversations(projectId, userId);
        fetched = co_await fetching;
        ok = true;
    } catch (...) {
        Logger::e(kCatchUpListLog, QStringLiteral("重连后刷新会话列表失败"), std::current_exception());
    }
    if (!inScope)
        co_return;
    if (current) {
        AnswerTaken taken = AnswerTaken::failed;
        if (ok) {
            auto taking = _takeAnswer(std::move(fetched), true, recording, current, projectId, userId);
            taken = co_await taking;
        }
        // This fetch stands for any it overtook: their loading and failure end with it. Failed,
        // the rows on screen stay; with none, the failure page offers the retry.
        if (taken == AnswerTaken::shown)
            _setFlag(_activeError, false);
        else if (taken == AnswerTaken::failed && (_activeLoading || _activeConversations.isEmpty()))
            _setFlag(_activeError, true);
        if (taken != AnswerTaken::stale)
            _setFlag(_activeLoading, false);
    }
    if (!inScope)
        co_return;
    co_await _refreshArchive(projectId, userId, inScope);
}

void ContactsController::_countCaughtUp(const QHash<QString, qint64>& counts) {
    const auto hub = _hub();
    if (counts.isEmpty() || !hub || !_projectId)
        return;
    QHash<QString, qint64> shown;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (it.value() > 0 && hub->openConversationKey() != it.key())
            shown.insert(it.key(), it.value());
    if (shown.isEmpty())
        return;
    hub->addUnreadCounts(shown);
    // The stored counts as the pulse keeps them.
    if (_pendingUnreadProject != _projectId)
        flushStoredUnreadCounts();
    _pendingUnreadProject = _projectId;
    for (auto it = shown.cbegin(); it != shown.cend(); ++it)
        _pendingUnread[it.key()] += int(it.value());
    flushStoredUnreadCounts();
}

void ContactsController::_dropCountsOfUnlisted() {
    const auto hub = _hub();
    if (!hub || !_projectId)
        return;
    QStringList candidates;
    const auto& counts = hub->unreadCounts()->values();
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (_activeIndexOf(it.key()) < 0)
            candidates.append(it.key());
    if (candidates.isEmpty())
        return;
    // Shown under another category, or in the archive.
    QSet<QString> elsewhere;
    for (const auto* list : {&_requests.items(), &_favorites.items(), &hub->archivedConversations().items()})
        for (const auto& row : *list)
            if (row && row->recipient)
                elsewhere.insert(*row->recipient);
    candidates.removeIf([&elsewhere](const QString& key) { return elsewhere.contains(key); });
    if (candidates.isEmpty())
        return;
    flushStoredUnreadCounts();
    hub->dropUnreadCounts(candidates, *_projectId);
}

} // namespace korva
