#pragma once

#include "models/contacts_model.h"
#include "utils/generation.h"
#include "utils/shared_call.h"

#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <optional>
#include <utility>

namespace korva {

class MainController;

// The hub's confirmed AI-hosting state, per project: which leads the server says are hosted,
// the agent's own changes on top, the loading and failure of each refresh, and a session
// version that a logout or a change of the signed-in identity makes stale.
class AiHostStatusCache {
public:
    explicit AiHostStatusCache(MainController& hub);

    qint64 revision() const { return _revision; }
    qint64 sessionVersion() const { return _session.current(); }
    bool isSessionCurrent(qint64 generation);
    // Shared per project and session version unless shareInFlight is false.
    QCoro::Task<void> refresh(std::optional<QString> projectId, bool shareInFlight);
    std::optional<bool> confirmedStatus(const std::optional<QString>& leadId,
                                        std::optional<QString> projectId);
    bool hasConfirmedStatus(const std::optional<QString>& projectId);
    void applyConfirmedStatus(const ContactsModelPtr& row, std::optional<QString> projectId);
    void applyConfirmedStatuses(const QList<ContactsModelPtr>& rows, const std::optional<QString>& projectId);
    // What applyConfirmedStatuses gives the rows of a project, as a value: a worker may apply
    // it to rows nothing else holds.
    struct Statuses {
        std::optional<QString> projectId;
        bool sessionCurrent = false;
        QHash<QString, bool> overrides;
        bool confirmed = false;
        QSet<QString> leads;
        void applyTo(const QList<ContactsModelPtr>& rows) const;
        bool operator==(const Statuses&) const = default;
    };
    Statuses statusesOf(std::optional<QString> projectId);
    bool isLoading(const QString& projectId) const { return _loadingProjects.contains(projectId); }
    bool hasLoadFailed(const QString& projectId) const { return _failedProjects.contains(projectId); }
    std::optional<QString> statusError(const QString& projectId) const;
    void syncFlag(const std::optional<QString>& conversationId, bool enabled, const QString& leadId,
                  const QString& projectId, qint64 generation);

    // The selected project, else the one a refresh ran for while none was selected.
    std::optional<QString> visibleProjectId() const;
    void raiseRevision();
    // Forgets everything and makes the session version stale.
    void clear();

private:
    QCoro::Task<void> _refresh(QString projectId, qint64 generation);
    QList<ContactsModelPtr> _storeActiveRows() const;

    MainController& _hub;
    qint64 _revision = 0;
    QHash<QString, QSet<QString>> _confirmedLeads;
    QSet<QString> _confirmedProjects;
    QHash<QString, Generation> _requests;
    QSet<QString> _loadingProjects;
    // The shared running refresh per project and session version.
    SharedCall _inFlight;
    QSet<QString> _failedProjects;
    QHash<QString, QString> _errors;
    QHash<QString, QHash<QString, bool>> _overrides;
    Generation _session;
    std::optional<QString> _fallbackProjectId;
    std::pair<std::optional<QString>, std::optional<QString>> _sessionIdentityAtStart;
    std::optional<QString> _imUserIdAtStart;
};

} // namespace korva
