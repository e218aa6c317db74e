// The list store's catch-up after the live connection came back: the conversations, the
// favourites and the archive fetched again as a project switch does, but merged into the
// rows on screen (the same row objects, moved and changed, no reset) and without touching
// the unread counts.

#include "controllers/contacts_controller.h"
#include "controllers/main_controller.h"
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
    const Generation::Ticket generation = _fetch.advance();
    spawn(loadFavorites());

    auto api = _context.api;
    QList<ContactsModelPtr> fetched;
    bool ok = false;
    try {
        auto fetching = api->getConversations(projectId, userId);
        fetched = co_await fetching;
        ok = true;
    } catch (...) {
        Logger::e(kCatchUpListLog, QStringLiteral("重连后刷新会话列表失败"), std::current_exception());
    }
    if (!inScope)
        co_return;
    if (ok && _fetch.isCurrent(generation))
        _mergeFetchedRows(fetched, projectId, userId);

    auto hub = _hub();
    if (!hub)
        co_return;
    try {
        auto archiving = hub->refreshArchivedConversations(projectId, userId);
        const bool replaced = co_await archiving;
        if (replaced && inScope) {
            auto filling = fillArchivedUnknownChannels(hub->archivedConversations().items());
            co_await filling;
        }
    } catch (...) {
    }
}

void ContactsController::_mergeFetchedRows(const QList<ContactsModelPtr>& fetched, const QString& projectId,
                                           const QString& userId) {
    QList<ContactsModelPtr> rows;
    for (const auto& row : fetched)
        if (row && belongsToProject(*row, projectId))
            rows.append(row);
    _channels.applyResolved(rows);
    if (auto hub = _hub())
        hub->applyConfirmedAiHostStatuses(rows, projectId);
    // A row already shown takes the server's fields; what only this client knows of it (the
    // AI-hosting flag, a failed last send) stays.
    QHash<QString, ContactsModelPtr> shown;
    shown.reserve(_activeConversations.count());
    // The first row of a conversation, as a search from the top finds it.
    for (const auto& row : _activeConversations.items())
        if (row && row->conversWith && !shown.contains(*row->conversWith))
            shown.insert(*row->conversWith, row);
    QList<ContactsModelPtr> merged;
    merged.reserve(rows.size());
    QSet<const ContactsModel*> taken;
    for (const auto& row : std::as_const(rows)) {
        const auto it = row->conversWith ? shown.constFind(*row->conversWith) : shown.constEnd();
        if (it == shown.constEnd()) {
            merged.append(row);
            continue;
        }
        const ContactsModelPtr& existing = it.value();
        const OptInt sendStatus = existing->localSendStatus;
        ConversationUtils::updateConversationWithRow(*existing, *row);
        existing->localSendStatus = sendStatus;
        if (!taken.contains(existing.get())) {
            taken.insert(existing.get());
            merged.append(existing);
        }
    }
    // One change for the lot: each announced move would have the views filter the list again.
    _activeConversations.arrangeQuietly(merged);
    _activeConversations.refresh();
    _mergeRequests();
    spawn(_channels.fillActiveUnknown());
    StorageService::saveCachedConversations(projectId, userId, merged);
}

} // namespace korva
