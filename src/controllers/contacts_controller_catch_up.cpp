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

// Turns the list into `target` by moves, insertions and removals, so that views keep their
// place and the open row stays the same object.
void arrangeAs(ObservableList<ContactsModel>& list, const QList<ContactsModelPtr>& target) {
    for (qsizetype i = 0; i < target.size(); ++i) {
        const ContactsModelPtr& wanted = target.at(i);
        if (i < list.count() && list.at(i) == wanted)
            continue;
        qsizetype from = -1;
        for (qsizetype j = i + 1; j < list.count() && from < 0; ++j)
            if (list.at(j) == wanted)
                from = j;
        if (from >= 0)
            list.move(from, i);
        else
            list.insert(i, wanted);
    }
    while (list.count() > target.size())
        list.removeAt(list.count() - 1);
}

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
    QList<ContactsModelPtr> merged;
    for (const auto& row : std::as_const(rows)) {
        const qsizetype index = ConversationUtils::searchIndexByConversationWith(
            _activeConversations.items(), row->conversWith.value_or(QString()));
        if (index < 0 || !row->conversWith) {
            merged.append(row);
            continue;
        }
        const ContactsModelPtr existing = _activeConversations.at(index);
        const OptInt sendStatus = existing->localSendStatus;
        ConversationUtils::updateConversationWithSnapshot(*existing, row->toJson().toJsonObject());
        existing->localSendStatus = sendStatus;
        if (!merged.contains(existing))
            merged.append(existing);
    }
    arrangeAs(_activeConversations, merged);
    _activeConversations.refresh();
    _mergeRequests();
    spawn(_channels.fillActiveUnknown());
    StorageService::saveCachedConversations(projectId, userId, merged);
}

} // namespace korva
