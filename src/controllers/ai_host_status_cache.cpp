/*
 * Fetches the list of AI-hosted leads per project and writes the result into the rows on screen. A
 * refresh stores the server's list, then hands it to the visible rows in slices spread over event
 * loop turns; syncFlag records a single change at once and lays it over that list. Two counters
 * guard the waits: the session version drops work from before a clear, and a request number per
 * project drops answers overtaken by a newer refresh or by syncFlag. Readers ask for one lead
 * through confirmedStatus or take a snapshot with statusesOf, and in both a local change outranks
 * the server's list.
 */
#include "controllers/ai_host_status_cache.h"

#include "controllers/stored_session.h"
#include "controllers/workspace_ports.h"
#include "core/business_exception.h"
#include "core/network_exception.h"
#include "l10n/app_translations.h"
#include "models/ai_host_settings_model.h"
#include "models/project_info_model.h"
#include "utils/unicode_trim.h"
#include "utils/wait_guard.h"

#include <QTimer>

#include <algorithm>
#include <span>

namespace korva {

namespace {

bool hasText(const std::optional<QString>& text) {
    return text && !text->isEmpty();
}

// The row's lead id, as resolveLeadId gives it: read in place when it stands as it is (most
// do), else resolved into `resolved`; none when it has none. Run over whole lists.
const QString* leadIdOf(const ContactsModel& row, OptText& resolved) {
    // The result points into the row or into `resolved`, so it must be used before the next call
    // with the same `resolved`.
    const OptText& given = row.leadId;
    if (given && !given->isEmpty() && !isTrimmableSpace(given->front().unicode()))
        return &*given;
    resolved = resolveLeadId(&row);
    return hasText(resolved) ? &*resolved : nullptr;
}

// False for a row of another project; one without a project belongs to every one.
bool ofProject(const ContactsModel& row, const QString& projectId) {
    return !row.attributes || !hasText(row.attributes->projectId) || *row.attributes->projectId == projectId;
}

} // namespace

AiHostStatusCache::AiHostStatusCache(std::shared_ptr<WorkspaceApi> api, RowsShown rowsShown)
    : _api(std::move(api))
    , _rowsShownSource(std::move(rowsShown))
    , _signIn(SessionGeneration::signIn()) {}

std::optional<QString> AiHostStatusCache::visibleProjectId() const {
    if (auto selected = StoredSession::current().projectId)
        return selected;
    return _fallbackProjectId;
}

void AiHostStatusCache::raiseRevision() {
    ++_revision;
    Q_EMIT revisionChanged(_revision);
}

// Checks three things: the cache is open, no clear() came since the ticket, and the sign-in is
// still the one the cache was built in. clear() doesn't renew _signIn, so a cache from an earlier
// sign-in stays stale for good.
bool AiHostStatusCache::isSessionCurrent(qint64 generation) const {
    if (_closed)
        return false;
    // The statuses are kept per project, so a project switch leaves them; another sign-in does not.
    return _session.isCurrent(generation) && SessionGeneration::isSignInCurrent(_signIn);
}

QCoro::Task<void> AiHostStatusCache::refresh(std::optional<QString> projectId, bool shareInFlight) {
    // Holds the cache until the coroutine ends; the code after each wait uses its members.
    auto self = weak_from_this().lock();
    if (!projectId)
        projectId = StoredSession::current().projectId;
    if (!hasText(projectId))
        co_return;
    const Generation::Ticket generation = _session.current();
    if (!isSessionCurrent(generation))
        co_return;
    // An unshared refresh starts its own request even if one is running, and the running one's
    // answer is then dropped as overtaken.
    if (!shareInFlight) {
        co_await _refresh(*projectId, generation);
        co_return;
    }
    // Shared per session version: a refresh left over from before a project switch is not joined.
    const QString key = *projectId + QLatin1Char('#') + QString::number(generation);
    // The key joins project and version: project "42" in version 3 gives "42#3", so after a
    // clear() the same project starts a fresh request.
    const SharedCall::Start refresh = [this, id = *projectId, generation] {
        return _refresh(id, generation);
    };
    co_await _inFlight.join(key, refresh);
}

QCoro::Task<void> AiHostStatusCache::_refresh(QString projectId, qint64 generation) {
    auto self = weak_from_this().lock();
    // Remembered only while no project is selected, so that visibleProjectId can still name the
    // project whose rows should get the answer.
    if (!StoredSession::current().projectId)
        _fallbackProjectId = projectId;
    // Taking a new number makes earlier requests for this project stale, while requests for other
    // projects go on undisturbed.
    const Generation::Ticket sequence = _requests[projectId].advance();
    _loadingProjects.insert(projectId);
    raiseRevision();

    const auto stillCurrent = [this, &projectId, generation, sequence] {
        return isSessionCurrent(generation) && _requests.value(projectId).isCurrent(sequence);
    };

    auto api = _api;
    std::optional<QString> errorText;
    bool failed = false;
    try {
        const QStringList leads = co_await api->getFullManagedList(projectId);
        // The loading mark is left alone here: a newer refresh still needs it, and syncFlag or
        // clear() has already taken it away.
        if (!stillCurrent())
            co_return;
        // The answer replaces the old list whole and also drops the local changes. That loses no
        // newer change, because a syncFlag for a lead during the wait would have advanced the
        // request number and ended this run above.
        _confirmedLeads.insert(projectId, QSet<QString>(leads.begin(), leads.end()));
        _confirmedProjects.insert(projectId);
        _overrides.remove(projectId);
        _failedProjects.remove(projectId);
        _errors.remove(projectId);
        // An answer for a project no longer visible is stored without touching rows.
        if (visibleProjectId() == projectId)
            _applyToRowsShown(projectId);
    } catch (const BusinessException& e) {
        failed = true;
        errorText = e.message();
    } catch (const NetworkException& e) {
        failed = true;
        errorText = AppTranslations::tr(e.key());
    } catch (...) {
        failed = true;
        errorText = AppTranslations::tr(QStringLiteral("error_server"));
    }
    // The old list stays stored, but the failed mark makes hasConfirmedStatus false and the local
    // changes go too. confirmedStatus then gives no value, not "off", until a refresh succeeds or
    // syncFlag sets a lead again. Flags already on the rows keep their value.
    if (failed && stillCurrent()) {
        _failedProjects.insert(projectId);
        _overrides.remove(projectId);
        _errors.insert(projectId, errorText.value_or(QString()));
    }
    if (stillCurrent()) {
        // The first slice of rows is already written, so listeners to this revision see it. If
        // more turns are needed, _applyNextRows raises another revision at the end.
        _loadingProjects.remove(projectId);
        raiseRevision();
    }
}

std::optional<bool> AiHostStatusCache::confirmedStatus(const std::optional<QString>& leadId,
                                                       std::optional<QString> projectId) const {
    if (!projectId)
        projectId = visibleProjectId();
    // No value means "not known", which callers must tell apart from false.
    if (!isSessionCurrent(_session.current()) || !hasText(leadId) || !projectId)
        return std::nullopt;
    // Local changes are looked up before the confirmed check, so a lead the agent has just
    // switched has a status even if the project's list never loaded.
    const auto overrides = _overrides.constFind(*projectId);
    if (overrides != _overrides.constEnd()) {
        const auto it = overrides->constFind(*leadId);
        if (it != overrides->constEnd())
            return it.value();
    }
    if (!hasConfirmedStatus(projectId))
        return std::nullopt;
    // With a confirmed list, absence from it is an answer: the lead is not hosted.
    return _confirmedLeads.value(*projectId).contains(*leadId);
}

bool AiHostStatusCache::hasConfirmedStatus(const std::optional<QString>& projectId) const {
    if (!projectId || !isSessionCurrent(_session.current()))
        return false;
    // Entries in _confirmedLeads prove nothing by themselves, as syncFlag creates them for
    // projects never loaded; only _confirmedProjects tells that a full list arrived.
    return !_failedProjects.contains(*projectId) && _confirmedProjects.contains(*projectId);
}

void AiHostStatusCache::applyConfirmedStatus(const ContactsModelPtr& row,
                                             std::optional<QString> projectId) const {
    if (!row)
        return;
    if (!projectId)
        projectId = visibleProjectId();
    // A row without a project takes the status of the requested one; a row of another project is
    // skipped, since lead ids are looked up within one project.
    const OptText rowProject = row->attributes ? row->attributes->projectId : std::nullopt;
    if (hasText(rowProject) && rowProject != projectId)
        return;
    // An unknown status leaves the row's flag as it is.
    if (const auto state = confirmedStatus(resolveLeadId(row), projectId))
        row->autoEnableAiChatbot = *state;
}

void AiHostStatusCache::applyConfirmedStatuses(const QList<ContactsModelPtr>& rows,
                                               const std::optional<QString>& projectId) const {
    // The session and the project's state read once, not again for each of many thousand rows.
    statusesOf(projectId).applyTo(rows);
}

// The containers are implicitly shared, so the snapshot is cheap to take and later changes here
// don't reach it. The leads are filled in only when confirmed, so leftovers of a failed project
// don't make two snapshots compare unequal.
AiHostStatusCache::Statuses AiHostStatusCache::statusesOf(std::optional<QString> projectId) const {
    Statuses statuses;
    if (!projectId)
        projectId = visibleProjectId();
    statuses.projectId = projectId;
    statuses.sessionCurrent = isSessionCurrent(_session.current());
    if (projectId) {
        statuses.overrides = _overrides.value(*projectId);
        statuses.confirmed = hasConfirmedStatus(projectId);
        if (statuses.confirmed)
            statuses.leads = _confirmedLeads.value(*projectId);
    }
    return statuses;
}

void AiHostStatusCache::Statuses::applyTo(const QList<ContactsModelPtr>& rows) const {
    applyTo(rows, 0, rows.size());
}

void AiHostStatusCache::Statuses::applyTo(const QList<ContactsModelPtr>& all, qsizetype from,
                                          qsizetype count) const {
    // Without local changes or a confirmed list there is nothing to say about a row, so the whole
    // pass is skipped.
    if (!sessionCurrent || !projectId || (overrides.isEmpty() && !confirmed))
        return;
    // The caller must keep from + count within the list, as the span checks nothing. constData()
    // avoids detaching a shared list; the rows are changed through their pointers.
    const std::span<const ContactsModelPtr> rows(all.constData() + from, std::size_t(count));
    OptText resolved;
    for (const auto& row : rows) {
        if (!row || !ofProject(*row, *projectId))
            continue;
        const QString* leadId = leadIdOf(*row, resolved);
        if (!leadId)
            continue;
        const auto it = overrides.constFind(*leadId);
        // While the list is unconfirmed, only leads with a local change are written and the others
        // keep their flag.
        if (it != overrides.constEnd())
            row->autoEnableAiChatbot = it.value();
        else if (confirmed)
            row->autoEnableAiChatbot = leads.contains(*leadId);
    }
}

std::optional<QString> AiHostStatusCache::statusError(const QString& projectId) const {
    const auto it = _errors.constFind(projectId);
    if (it == _errors.constEnd())
        return std::nullopt;
    return it.value();
}

void AiHostStatusCache::syncFlag(const std::optional<QString>& conversationId, bool enabled,
                                 const QString& leadId, const QString& projectId, qint64 generation) {
    if (!isSessionCurrent(generation))
        return;
    // A running refresh may carry a list from before this change, so its number is overtaken. It
    // will then no longer remove its own loading mark, which is why that happens here. With an
    // empty lead id nothing is stored and only matching rows change.
    if (!leadId.isEmpty()) {
        _requests[projectId].advance();
        _loadingProjects.remove(projectId);
        _overrides[projectId].insert(leadId, enabled);
        QSet<QString>& confirmed = _confirmedLeads[projectId];
        if (enabled)
            confirmed.insert(leadId);
        else
            confirmed.remove(leadId);
    }
    // The change is kept for a hidden project as well, but neither rows nor revision move for it.
    if (visibleProjectId() != projectId)
        return;
    OptText resolved;
    const auto matches = [&](const ContactsModelPtr& row) {
        if (!ofProject(*row, projectId))
            return false;
        // A known lead id decides alone, so other rows of the same lead change too; the
        // conversation id serves only when there is no lead id.
        if (!leadId.isEmpty()) {
            const QString* lead = leadIdOf(*row, resolved);
            return lead && *lead == leadId;
        }
        if (!hasText(conversationId))
            return false;
        return row->conversWith == conversationId || row->recipient == conversationId;
    };
    for (const auto& rows : _rowsShown())
        for (const auto& row : rows)
            if (row && matches(row))
                row->autoEnableAiChatbot = enabled;
    raiseRevision();
}

// Advancing the version stops running refreshes from writing into the emptied state. A queued turn
// of _applyNextRows is not cancelled; it finds no pass and returns. No revision is raised here.
void AiHostStatusCache::clear() {
    _session.advance();
    _requests.clear();
    _loadingProjects.clear();
    _failedProjects.clear();
    _errors.clear();
    _overrides.clear();
    _confirmedProjects.clear();
    _confirmedLeads.clear();
    _fallbackProjectId.reset();
    _pass.reset();
}

// Letting go of the row source also releases whatever the function captured. The stored state
// remains, but the session check hides it from confirmedStatus and statusesOf.
void AiHostStatusCache::close() {
    _closed = true;
    _rowsShownSource = {};
    _pass.reset();
}

QList<QList<ContactsModelPtr>> AiHostStatusCache::_rowsShown() const {
    return _rowsShownSource ? _rowsShownSource() : QList<QList<ContactsModelPtr>>{};
}

void AiHostStatusCache::_applyToRowsShown(const QString& projectId) {
    // Replaces an unfinished pass, whose remaining rows are covered by starting again from the
    // first list. The lists are held by value, so a change to the source lists doesn't shift the
    // position between turns.
    _pass = Pass{_rowsShown(), 0, 0, projectId, _session.current()};
    _applyNextRows();
}

void AiHostStatusCache::_applyNextRows() {
    _passQueued = false;
    if (!_pass)
        return;
    // Stopped by a clear, another sign-in, a close or a project switch; what a switch of the
    // agent's or another answer set meanwhile is read afresh for each slice.
    if (!isSessionCurrent(_pass->session) || visibleProjectId() != _pass->projectId) {
        _pass.reset();
        return;
    }
    const Statuses statuses = statusesOf(_pass->projectId);
    qsizetype budget = kRowsPerTurn;
    while (budget > 0 && _pass->list < _pass->lists.size()) {
        const QList<ContactsModelPtr>& rows = _pass->lists.at(_pass->list);
        // The budget runs across lists. With lists of 5000 and 6000 rows, the first turn takes
        // 5000 and 3192, and the second takes the remaining 2808. An empty list costs nothing and
        // is stepped over.
        const qsizetype count = std::min(budget, rows.size() - _pass->from);
        statuses.applyTo(rows, _pass->from, count);
        budget -= count;
        _pass->from += count;
        if (_pass->from >= rows.size()) {
            ++_pass->list;
            _pass->from = 0;
        }
    }
    if (_pass->list < _pass->lists.size()) {
        _pass->spread = true;
        if (!_passQueued) {
            _passQueued = true;
            // With `this` as the context object, Qt drops the call if the cache is destroyed
            // first.
            QTimer::singleShot(0, this, &AiHostStatusCache::_applyNextRows);
        }
        return;
    }
    const bool spread = _pass->spread;
    // The pass ends before the signal, so a slot that runs at once finds none in progress;
    // `spread` has to be read before that.
    _pass.reset();
    if (spread) // the rows given it after the answer was announced are shown again
        raiseRevision();
}

} // namespace korva
