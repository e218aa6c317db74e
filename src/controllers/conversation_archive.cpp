#include "controllers/conversation_archive.h"

#include "controllers/ai_host_status_cache.h"
#include "controllers/stored_session.h"
#include "controllers/workspace_ports.h"
#include "models/conversation_utils.h"
#include "utils/async.h"
#include "utils/logger.h"

namespace korva {

namespace {

const LogTag kArchiveTag{QStringLiteral("Main"), &lcControllersMain};

bool hasArchiveText(const std::optional<QString>& text) {
    return text && !text->isEmpty();
}

} // namespace

ConversationArchive::ConversationArchive(std::shared_ptr<WorkspaceApi> api,
                                         std::shared_ptr<AiHostStatusCache> aiHost)
    : _api(std::move(api))
    , _aiHost(std::move(aiHost)) {}

void ConversationArchive::close() {
    _closed = true;
    _fetch.advance();
    _fetchRunning = false;
}

void ConversationArchive::clear() {
    _rows.clear();
    _fetch.advance();
    _fetchRunning = false;
    _fetchProjectId.reset();
    _addedDuringFetch.clear();
    _deletedDuringFetch.clear();
}

QCoro::Task<bool> ConversationArchive::refresh(std::optional<QString> projectId,
                                               std::optional<QString> userId) {
    auto self = weak_from_this().lock();
    const StoredSession& session = StoredSession::current();
    if (!projectId)
        projectId = session.projectId;
    if (!userId)
        userId = session.projectUserId;
    if (_closed || !hasArchiveText(projectId) || !hasArchiveText(userId))
        co_return false;

    const Generation::Ticket generation = _fetch.advance();
    // close() advances the round too.
    const auto current = [this, generation] { return !_closed && _fetch.isCurrent(generation); };
    _fetchProjectId = projectId;
    _addedDuringFetch.clear();
    _deletedDuringFetch.clear();
    _fetchRunning = true;

    auto api = _api;
    QList<ContactsModelPtr> rows;
    bool fetched = false;
    try {
        rows = co_await api->getArchivedConversations(*projectId, *userId);
        fetched = true;
    } catch (...) {
    }
    if (!fetched) {
        if (_fetch.isCurrent(generation)) {
            _fetchRunning = false;
            _addedDuringFetch.clear();
            _deletedDuringFetch.clear();
        }
        co_return false;
    }
    if (!current())
        co_return false;
    const auto selected = StoredSession::current().projectId;
    if (selected && *selected != *projectId) {
        _fetchRunning = false;
        _addedDuringFetch.clear();
        _deletedDuringFetch.clear();
        co_return false;
    }
    _aiHost->applyConfirmedStatuses(rows, projectId);
    if (!_aiHost->hasConfirmedStatus(projectId))
        spawn(_aiHost->refresh(projectId, true));
    _applySnapshot(rows, *projectId);
    _fetchRunning = false;
    _addedDuringFetch.clear();
    _deletedDuringFetch.clear();
    co_return true;
}

void ConversationArchive::_applySnapshot(const QList<ContactsModelPtr>& rows, const QString& projectId) {
    const auto imUserId = StoredSession::current().imUserId;
    if (!imUserId)
        return;
    QList<QString> order;
    QHash<QString, ContactsModelPtr> byId;
    const auto put = [&order, &byId](const QString& id, const ContactsModelPtr& row) {
        if (!byId.contains(id))
            order.append(id);
        byId.insert(id, row);
    };
    for (const ContactsModelPtr& row : rows) {
        if (ConversationProjectIds::isInternalOrOrphan(*row))
            continue;
        const auto rowProject = ConversationProjectIds::resolveConversationProjectId(*row, projectId);
        if (hasArchiveText(rowProject) && !projectId.isEmpty() && *rowProject != projectId)
            continue;
        try {
            ConversationUtils::completeConversation(*row, imUserId);
        } catch (const IncompleteConversationError& e) {
            // One unreadable record must not keep the whole archive from refreshing.
            Logger::e(kArchiveTag, QStringLiteral("归档会话数据不完整"), e);
            continue;
        }
        const QString id = row->conversWith.value_or(QString());
        if (id.isEmpty() || _deletedDuringFetch.contains(id))
            continue;
        _aiHost->applyConfirmedStatus(row, projectId);
        put(id, row);
    }
    for (const ContactsModelPtr& row : _rows.items()) {
        const QString id = row->conversWith.value_or(QString());
        if (!id.isEmpty() && _addedDuringFetch.contains(id))
            put(id, row);
    }
    QList<ContactsModelPtr> merged;
    merged.reserve(order.size());
    for (const QString& id : order)
        merged.append(byId.value(id));
    ConversationUtils::sortConversations(merged);
    _rows.replace(std::move(merged));
}

void ConversationArchive::onAdded(const QJsonValue& payload, const QString& conversWith) {
    if (!payload.isObject())
        return;
    try {
        const ContactsModelPtr row = ContactsModel::fromJson(payload.toObject());
        const QString key = hasArchiveText(row->conversWith) ? *row->conversWith : conversWith;
        if (_fetchRunning && !key.isEmpty()) {
            _addedDuringFetch.insert(key);
            _deletedDuringFetch.remove(key);
        }
        _addOrUpdate(row);
    } catch (...) {
        Logger::e(kArchiveTag, QStringLiteral("onArchivedConversationAdded 处理异常"),
                  std::current_exception());
    }
}

void ConversationArchive::_addOrUpdate(const ContactsModelPtr& row) {
    const auto imUserId = StoredSession::current().imUserId;
    if (!imUserId)
        return;
    const auto project = _fetchProjectId ? _fetchProjectId : _aiHost->visibleProjectId();
    if (!ConversationProjectIds::belongsToProject(*row, project))
        return;
    ConversationUtils::completeConversation(*row, imUserId);
    QList<ContactsModelPtr> rows = _rows.items();
    _aiHost->applyConfirmedStatus(ConversationUtils::upsertConversation(rows, row), std::nullopt);
    _rows.replace(std::move(rows));
}

void ConversationArchive::onDeleted(const QJsonValue&, const QString& conversWith) {
    try {
        _remove(conversWith);
        if (_fetchRunning && !conversWith.isEmpty()) {
            _deletedDuringFetch.insert(conversWith);
            _addedDuringFetch.remove(conversWith);
        }
    } catch (...) {
        Logger::e(kArchiveTag, QStringLiteral("onArchivedConversationDeleted 处理异常"),
                  std::current_exception());
    }
}

void ConversationArchive::_remove(const QString& conversWith) {
    const qsizetype index = ConversationUtils::searchIndexByConversationWith(_rows.items(), conversWith);
    if (index >= 0)
        _rows.removeAt(index);
}

} // namespace korva
