#include "controllers/ai_host_status_cache.h"

#include "controllers/contacts_controller.h"
#include "controllers/main_controller.h"
#include "core/business_exception.h"
#include "core/network_exception.h"
#include "l10n/app_translations.h"
#include "models/ai_host_settings_model.h"
#include "models/project_info_model.h"
#include "models/user_info_model.h"
#include "storage/storage_service.h"

namespace korva {

namespace {

bool blank(const std::optional<QString>& text) {
    return !text || text->trimmed().isEmpty();
}

bool hasText(const std::optional<QString>& text) {
    return text && !text->isEmpty();
}

} // namespace

AiHostStatusCache::AiHostStatusCache(MainController& hub)
    : _hub(hub) {
    std::optional<QString> userId;
    if (auto user = StorageService::userInfo())
        userId = user->id;
    _sessionIdentityAtStart = {userId, StorageService::loginToken()};
    _imUserIdAtStart = MainController::_imUserId();
}

std::optional<QString> AiHostStatusCache::visibleProjectId() const {
    if (auto selected = MainController::_selectedProjectId())
        return selected;
    return _fallbackProjectId;
}

void AiHostStatusCache::raiseRevision() {
    ++_revision;
    Q_EMIT _hub.aiHostRevisionChanged(_revision);
}

bool AiHostStatusCache::isSessionCurrent(qint64 generation) {
    if (_hub._hubClosed || _hub.isClosed())
        return false;
    if (!_session.isCurrent(generation))
        return false;
    std::optional<QString> userId = MainController::_agentUserId();
    const auto token = StorageService::loginToken();
    if (userId != _sessionIdentityAtStart.first || token != _sessionIdentityAtStart.second)
        return false;
    const auto stored = MainController::_imUserId();
    if (blank(_imUserIdAtStart)) {
        if (blank(stored))
            return true;
        if (blank(_sessionIdentityAtStart.second))
            return false;
        _imUserIdAtStart = stored;
    }
    return _imUserIdAtStart == stored;
}

QCoro::Task<void> AiHostStatusCache::refresh(std::optional<QString> projectId, bool shareInFlight) {
    auto self = _hub.selfAs<MainController>();
    if (!projectId)
        projectId = MainController::_selectedProjectId();
    if (!hasText(projectId))
        co_return;
    const Generation::Ticket generation = _session.current();
    if (!isSessionCurrent(generation))
        co_return;
    if (!shareInFlight) {
        co_await _refresh(*projectId, generation);
        co_return;
    }
    // Shared per session version: a refresh left over from before a project switch is not joined.
    const QString key = *projectId + QLatin1Char('#') + QString::number(generation);
    const SharedCall::Start refresh = [this, id = *projectId, generation] {
        return _refresh(id, generation);
    };
    co_await _inFlight.join(key, refresh);
}

QCoro::Task<void> AiHostStatusCache::_refresh(QString projectId, qint64 generation) {
    auto self = _hub.selfAs<MainController>();
    if (!MainController::_selectedProjectId())
        _fallbackProjectId = projectId;
    const Generation::Ticket sequence = _requests[projectId].advance();
    _loadingProjects.insert(projectId);
    raiseRevision();

    const auto stillCurrent = [this, &projectId, generation, sequence] {
        return isSessionCurrent(generation) && _requests.value(projectId).isCurrent(sequence);
    };

    auto api = _hub._context.api;
    std::optional<QString> errorText;
    bool failed = false;
    try {
        const QStringList leads = co_await api->getFullManagedList(projectId);
        if (!stillCurrent())
            co_return;
        _confirmedLeads.insert(projectId, QSet<QString>(leads.begin(), leads.end()));
        _confirmedProjects.insert(projectId);
        _overrides.remove(projectId);
        _failedProjects.remove(projectId);
        _errors.remove(projectId);
        if (visibleProjectId() == projectId) {
            for (const auto& row : _hub._liveConversations.items())
                applyConfirmedStatus(row, projectId);
            for (const auto& row : _hub._archive.rows().items())
                applyConfirmedStatus(row, projectId);
            applyConfirmedStatuses(_storeActiveRows(), projectId);
        }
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
    if (failed && stillCurrent()) {
        _failedProjects.insert(projectId);
        _overrides.remove(projectId);
        _errors.insert(projectId, errorText.value_or(QString()));
    }
    if (stillCurrent()) {
        _loadingProjects.remove(projectId);
        raiseRevision();
    }
}

std::optional<bool> AiHostStatusCache::confirmedStatus(const std::optional<QString>& leadId,
                                                       std::optional<QString> projectId) {
    if (!projectId)
        projectId = visibleProjectId();
    if (!isSessionCurrent(_session.current()) || !hasText(leadId) || !projectId)
        return std::nullopt;
    const auto overrides = _overrides.constFind(*projectId);
    if (overrides != _overrides.constEnd()) {
        const auto it = overrides->constFind(*leadId);
        if (it != overrides->constEnd())
            return it.value();
    }
    if (!hasConfirmedStatus(projectId))
        return std::nullopt;
    return _confirmedLeads.value(*projectId).contains(*leadId);
}

bool AiHostStatusCache::hasConfirmedStatus(const std::optional<QString>& projectId) {
    if (!projectId || !isSessionCurrent(_session.current()))
        return false;
    return !_failedProjects.contains(*projectId) && _confirmedProjects.contains(*projectId);
}

void AiHostStatusCache::applyConfirmedStatus(const ContactsModelPtr& row, std::optional<QString> projectId) {
    if (!row)
        return;
    if (!projectId)
        projectId = visibleProjectId();
    const OptText rowProject = row->attributes ? row->attributes->projectId : std::nullopt;
    if (hasText(rowProject) && rowProject != projectId)
        return;
    if (const auto state = confirmedStatus(resolveLeadId(row), projectId))
        row->autoEnableAiChatbot = *state;
}

void AiHostStatusCache::applyConfirmedStatuses(const QList<ContactsModelPtr>& rows,
                                               const std::optional<QString>& projectId) {
    // The session and the project's state read once, not again for each of many thousand rows.
    statusesOf(projectId).applyTo(rows);
}

AiHostStatusCache::Statuses AiHostStatusCache::statusesOf(std::optional<QString> projectId) {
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
    if (!sessionCurrent || !projectId || (overrides.isEmpty() && !confirmed))
        return;
    for (const auto& row : rows) {
        if (!row)
            continue;
        const OptText rowProject = row->attributes ? row->attributes->projectId : std::nullopt;
        if (hasText(rowProject) && rowProject != projectId)
            continue;
        const OptText leadId = resolveLeadId(row);
        if (!hasText(leadId))
            continue;
        const auto it = overrides.constFind(*leadId);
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
    if (visibleProjectId() != projectId)
        return;
    const auto matches = [&](const ContactsModelPtr& row) {
        const OptText rowProject = row->attributes ? row->attributes->projectId : std::nullopt;
        if (hasText(rowProject) && *rowProject != projectId)
            return false;
        if (!leadId.isEmpty())
            return resolveLeadId(row) == leadId;
        if (!hasText(conversationId))
            return false;
        return row->conversWith == conversationId || row->recipient == conversationId;
    };
    for (const auto* list : {&_hub._liveConversations.items(), &_hub._archive.rows().items()}) {
        for (const auto& row : *list)
            if (matches(row))
                row->autoEnableAiChatbot = enabled;
    }
    for (const auto& row : _storeActiveRows())
        if (matches(row))
            row->autoEnableAiChatbot = enabled;
    raiseRevision();
}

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
}

QList<ContactsModelPtr> AiHostStatusCache::_storeActiveRows() const {
    auto& registry = DependencyRegistry::instance();
    if (!registry.hasInstance<ContactsController>())
        return {};
    return registry.find<ContactsController>()->activeConversations().items();
}

} // namespace korva
