/*
 * Caches the decoded session values and reads them from the store again only when the session
 * number has changed.
 */
#include "controllers/stored_session.h"

#include "models/project_info_model.h"
#include "models/user_info_model.h"
#include "storage/storage_service.h"
#include "utils/wait_guard.h"

namespace korva {

const StoredSession& StoredSession::current() {
    static StoredSession snapshot;
    const Generation::Ticket now = SessionGeneration::current();
    // The first call always reads, as an empty optional equals no ticket. The returned reference
    // is to the static snapshot, so a later call can change its values.
    if (snapshot.session == now)
        return snapshot;
    StoredSession next;
    next.session = now;
    if (auto user = StorageService::userInfoOrNone())
        next.agentUserId = user->id;
    if (auto project = StorageService::selectedProjectOrNone()) {
        next.projectId = project->projectId();
        next.projectUserId = project->idUser;
    }
    next.imUserId = StorageService::stringOrNone(QString::fromLatin1(StorageService::kImUserId));
    snapshot = std::move(next);
    return snapshot;
}

} // namespace korva
