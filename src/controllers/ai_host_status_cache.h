#pragma once

#include "models/contacts_model.h"
#include "utils/generation.h"
#include "utils/shared_call.h"

#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace korva {

class WorkspaceApi;

// The confirmed AI-hosting state, per project: which leads the server says are hosted, the
// agent's own changes on top, the loading and failure of each refresh, and a session version
// that a clear(), close() or another sign-in makes stale. The rows that show the state are
// read through `rowsShown`; each change of the state is announced by revisionChanged().
// Owned through a shared_ptr: a running refresh keeps it.
class AiHostStatusCache : public QObject, public std::enable_shared_from_this<AiHostStatusCache> {
    Q_OBJECT
public:
    // The rows the state is shown on, list by list (the hub's lists, the list store's active
    // rows): handed as they are, never copied into one.
    using RowsShown = std::function<QList<QList<ContactsModelPtr>>()>;
    // A server answer is given to this many rows at once; the rest of a larger account's rows
    // get it on the next turns of the event loop, each with the state as it then stands.
    static constexpr qsizetype kRowsPerTurn = 8192;

    AiHostStatusCache(std::shared_ptr<WorkspaceApi> api, RowsShown rowsShown);

    qint64 revision() const { return _revision; }
    qint64 sessionVersion() const { return _session.current(); }
    bool isSessionCurrent(qint64 generation) const;
    // Shared per project and session version unless shareInFlight is false.
    QCoro::Task<void> refresh(std::optional<QString> projectId, bool shareInFlight);
    std::optional<bool> confirmedStatus(const std::optional<QString>& leadId,
                                        std::optional<QString> projectId) const;
    bool hasConfirmedStatus(const std::optional<QString>& projectId) const;
    void applyConfirmedStatus(const ContactsModelPtr& row, std::optional<QString> projectId) const;
    void applyConfirmedStatuses(const QList<ContactsModelPtr>& rows,
                                const std::optional<QString>& projectId) const;
    // What applyConfirmedStatuses gives the rows of a project, as a value: a worker may apply
    // it to rows nothing else holds.
    struct Statuses {
        std::optional<QString> projectId;
        bool sessionCurrent = false;
        QHash<QString, bool> overrides;
        bool confirmed = false;
        QSet<QString> leads;
        void applyTo(const QList<ContactsModelPtr>& rows) const;
        // The same for count rows from the from-th.
        void applyTo(const QList<ContactsModelPtr>& rows, qsizetype from, qsizetype count) const;
        bool operator==(const Statuses&) const = default;
    };
    Statuses statusesOf(std::optional<QString> projectId) const;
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
    // The owner closed: nothing is current any more and no row is read again.
    void close();

Q_SIGNALS:
    void revisionChanged(qint64 revision);

private:
    QCoro::Task<void> _refresh(QString projectId, qint64 generation);
    QList<QList<ContactsModelPtr>> _rowsShown() const;
    // Gives the confirmed state to the rows shown, kRowsPerTurn of them per turn.
    void _applyToRowsShown(const QString& projectId);
    void _applyNextRows();

    // What is left of the pass of _applyToRowsShown.
    struct Pass {
        QList<QList<ContactsModelPtr>> lists;
        qsizetype list = 0;
        qsizetype from = 0;
        QString projectId;
        Generation::Ticket session = 0;
        bool spread = false; // taking more than one turn
    };
    std::optional<Pass> _pass;
    bool _passQueued = false;

    std::shared_ptr<WorkspaceApi> _api;
    RowsShown _rowsShownSource;
    bool _closed = false;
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
    // The sign-in the state was built in (SessionGeneration::signIn()).
    Generation::Ticket _signIn;
};

} // namespace korva
