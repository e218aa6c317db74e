#include "controllers/main_controller.h"

#include "controllers/contacts_controller.h"
#include "core/business_exception.h"
#include "core/loading_overlay_host.h"
#include "core/network_exception.h"
#include "l10n/app_translations.h"
#include "models/ai_host_settings_model.h"
#include "models/project_info_model.h"
#include "models/user_info_model.h"
#include "services/storage_service.h"
#include "utils/async.h"
#include "utils/conversation_utils.h"
#include "utils/logger.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QMap>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <limits>

namespace korva {

namespace {

using L1 = QLatin1String;

const QString kTag = QStringLiteral("Main");

bool blank(const std::optional<QString>& text) {
    return !text || text->trimmed().isEmpty();
}

bool nonEmpty(const std::optional<QString>& text) {
    return text && !text->isEmpty();
}

QString mediaLabel(const QString& resolvedType) {
    if (resolvedType == L1("image"))
        return AppTranslations::tr(QStringLiteral("media_image_label"));
    if (resolvedType == L1("video"))
        return AppTranslations::tr(QStringLiteral("media_video_label"));
    if (resolvedType == L1("audio"))
        return AppTranslations::tr(QStringLiteral("media_audio_label"));
    return {};
}

bool isMediaType(const QString& type) {
    return type == L1("image") || type == L1("video") || type == L1("audio");
}

// The payload's messages: its "messages" list, else the payload itself.
QJsonArray messagesOf(const QJsonObject& payload) {
    const QJsonValue list = payload.value(L1("messages"));
    if (list.isArray())
        return list.toArray();
    return QJsonArray{payload};
}

bool& freshLogin() {
    static bool flag = false;
    return flag;
}

} // namespace

MainController::MainController(WorkspaceContext context)
    : _context(std::move(context)) {
    std::optional<QString> userId;
    if (auto user = StorageService::userInfo())
        userId = user->id;
    _sessionIdentityAtStart = {userId,
                               StorageService::readString(QString::fromLatin1(StorageService::kAuthToken))};
    _imUserIdAtStart = _imUserId();
}

MainController::~MainController() = default;

bool MainController::freshLoginFlag() {
    return freshLogin();
}

void MainController::setFreshLoginFlag(bool on) {
    freshLogin() = on;
}

void MainController::setOpenConversationKey(std::optional<QString> key) {
    if (key == _openConversationKey)
        return;
    _openConversationKey = std::move(key);
    Q_EMIT openConversationKeyChanged();
}

void MainController::setOpenConversationKeyText(const QString& key) {
    setOpenConversationKey(key.isNull() ? std::nullopt : std::optional<QString>(key));
}

// ---- identities ----

namespace {
// The stored selection; an unreadable one is logged and counts as none.
std::optional<ProjectInfoModel> storedSelectedProject() {
    try {
        return StorageService::selectedProject();
    } catch (const std::exception& e) {
        Logger::e(kTag, QStringLiteral("读取所选项目失败"), e);
    }
    return std::nullopt;
}
} // namespace

std::optional<QString> MainController::_selectedProjectId() {
    if (auto project = storedSelectedProject())
        return project->projectId();
    return std::nullopt;
}

std::optional<QString> MainController::_selectedProjectUserId() {
    if (auto project = storedSelectedProject())
        return project->idUser;
    return std::nullopt;
}

std::optional<QString> MainController::_agentUserId() {
    try {
        if (auto user = StorageService::userInfo())
            return user->id;
    } catch (const std::exception& e) {
        Logger::e(kTag, QStringLiteral("读取用户失败"), e);
    }
    return std::nullopt;
}

std::optional<QString> MainController::_imUserId() {
    return StorageService::readString(QString::fromLatin1(StorageService::kImUserId));
}

// ---- start ----

void MainController::onInit() {
    spawn(_start());
}

QCoro::Task<void> MainController::_start() {
    auto self = weak_from_this().lock();
    observeAppLifecycle();
    _loadUnreadMap();

    const bool skipExchange = freshLogin() && nonEmpty(StorageService::imToken()) && nonEmpty(_imUserId());
    freshLogin() = false;
    if (!skipExchange) {
        co_await probeLoginSessionOnStartup();
        if (isClosed())
            co_return;
    }
    co_await _initMqtt();
    if (isClosed())
        co_return;
    _context.shell->initNotifications();
    _started = true;
    Q_EMIT startedChanged();
}

void MainController::_loadUnreadMap() {
    const auto projectId = _selectedProjectId();
    if (!nonEmpty(projectId))
        return;
    QHash<QString, qint64> counts;
    const QMap<QString, int> stored = StorageService::loadUnreadMap(*projectId);
    for (auto it = stored.constBegin(); it != stored.constEnd(); ++it)
        counts.insert(it.key(), it.value());
    _unreadCounts.replace(std::move(counts));
    _context.shell->updateBadge(_unreadCounts.total());
}

QCoro::Task<void> MainController::probeLoginSessionOnStartup() {
    auto self = weak_from_this().lock();
    if (blank(StorageService::readString(QString::fromLatin1(StorageService::kAuthToken))))
        co_return;
    // The frame holds the service; the action is a named local (see utils/async.h).
    auto api = _context.api;
    const auto exchange = [raw = api.get()] { return raw->ensureImToken(); };
    const std::optional<bool> result = co_await safeCall(exchange);
    if (result && !*result &&
        !StorageService::readString(QString::fromLatin1(StorageService::kImAuthToken))) {
        QTimer::singleShot(0, [] {
            LoadingOverlayHost::instance().showError(
                AppTranslations::tr(QStringLiteral("im_token_unavailable")));
        });
    }
}

QCoro::Task<void> MainController::_initMqtt() {
    if (!_imUserId() || !StorageService::readString(QString::fromLatin1(StorageService::kImAuthToken)))
        co_return;
    QPointer<MainController> guard(this);
    // Not awaited: the broker connects (and reconnects) by itself.
    spawn(_context.broker->connect(
        [guard] {
            if (guard && !guard->_hubClosed)
                guard->_onMqttConnected();
        },
        [] {}, [](const QString& error) { Logger::e(kTag, QStringLiteral("MQTT 连接错误"), error); }, this));
}

void MainController::_onMqttConnected() {
    _removeCallbacks();
    _registerCallbacks();
    _subscribeAllConversations();
}

void MainController::_registerCallbacks() {
    using Handler = void (MainController::*)(const QJsonValue&, const QString&);
    static const std::array<Handler, kBrokerEventKindCount> handlers{
        &MainController::_onMessageAdded,
        &MainController::_onMessageUpdated,
        &MainController::_onConversationAdded,
        &MainController::_onConversationUpdated,
        &MainController::_onConversationDeleted,
        &MainController::_onArchivedConversationAdded,
        &MainController::_onArchivedConversationDeleted,
        nullptr, // group updated
        nullptr, // presence changed
        nullptr, // typing changed
    };
    QPointer<MainController> guard(this);
    for (int i = 0; i < kBrokerEventKindCount; ++i) {
        const Handler handler = handlers[std::size_t(i)];
        _mqttHandlerIds[std::size_t(i)] = _context.broker->registerHandler(
            BrokerEventKind(i),
            [guard, handler](const QJsonValue& payload, const QString& conversWith) {
                if (!guard || guard->_hubClosed || !handler)
                    return;
                // A listener may let the hub go while it handles the event.
                auto keep = guard->weak_from_this().lock();
                (guard.data()->*handler)(payload, conversWith);
            },
            this);
    }
}

void MainController::_removeCallbacks() {
    for (auto& id : _mqttHandlerIds) {
        if (id)
            _context.broker->removeHandler(*id);
        id.reset();
    }
}

void MainController::_subscribeAllConversations() {
    const auto imUserId = _imUserId();
    if (!nonEmpty(imUserId))
        return;
    _context.broker->subscribe(QStringLiteral("apps/didoduvu/users/") + *imUserId + QStringLiteral("/#"));
}

// ---- messages ----

void MainController::_onMessageAdded(const QJsonValue& payload, const QString& conversWith) {
    if (!payload.isObject())
        return;
    try {
        const QJsonArray items = messagesOf(payload.toObject());
        const auto me = _agentUserId();
        const auto selectedProject = _selectedProjectId();
        for (const QJsonValue& item : items) {
            if (!item.isObject())
                continue;
            const MessageModelPtr message = MessageModel::fromJson(item.toObject());
            if (message->isSystemMessage())
                continue;
            const QString messageId =
                message->messageId ? *message->messageId : message->id.value_or(QString());
            _context.broker->ackReceivedMessage(conversWith, messageId, message->sender);
            _syncConversationRowFromMessage(*message, conversWith);
            // The list store drops messages of another project; they count and show nothing here either.
            const bool otherProject =
                ConversationProjectIds::isMessageOfOtherProject(*message, selectedProject);
            // The stored counts follow the same rule as this map: only others' new messages.
            _pulseCountsAsUnread = !otherProject && !(me && message->sender == me);
            _publish(message);
            _pulseCountsAsUnread = false;
            if (_hubClosed)
                return;
            if (!otherProject)
                _maybeShowBanner(*message);
            if (me && message->sender == me)
                continue;
            if (_openConversationKey && message->recipient == _openConversationKey)
                continue;
            if (otherProject)
                continue;
            _unreadCounts.increment(conversWith);
            _context.shell->updateBadge(_unreadCounts.total());
        }
    } catch (...) {
        Logger::e(kTag, QStringLiteral("onMessageAdded 处理异常"), std::current_exception());
    }
}

void MainController::_onMessageUpdated(const QJsonValue& payload, const QString& conversWith) {
    if (!payload.isObject())
        return;
    try {
        const QJsonArray items = messagesOf(payload.toObject());
        for (const QJsonValue& item : items) {
            if (!item.isObject())
                continue;
            const MessageModelPtr message = MessageModel::fromJson(item.toObject());
            _syncConversationRowFromMessage(*message, conversWith);
            _publish(message);
            if (_hubClosed)
                return;
        }
    } catch (...) {
        Logger::e(kTag, QStringLiteral("onMessageUpdated 处理异常"), std::current_exception());
    }
}

void MainController::_publish(const MessageModelPtr& message) {
    _lastMessageEvent = message;
    Q_EMIT messagePulse(message);
    _lastMessageEvent.reset();
}

void MainController::_syncConversationRowFromMessage(const MessageModel& message,
                                                     const QString& conversWith) {
    try {
        const auto& rows = _liveConversations.items();
        qsizetype index = ConversationUtils::searchIndexByConversationWith(rows, conversWith);
        if (index < 0)
            index = ConversationUtils::searchIndexByConversationWith(rows,
                                                                     message.conversWith.value_or(QString()));
        if (index < 0)
            return;
        ContactsModel& row = *rows.at(index);
        if (message.timestamp && *message.timestamp >= row.timestamp.value_or(0))
            row.timestamp = message.timestamp;
        row.text = message.text;
        const QString resolved = message.resolvedType();
        row.lastMessageText = isMediaType(resolved) ? OptText(mediaLabel(resolved)) : message.text;
        if (nonEmpty(message.senderFullname))
            row.senderFullname = message.senderFullname;
        if (nonEmpty(message.recipientFullname))
            row.recipientFullname = message.recipientFullname;
        const OptText metadataType = message.metadata ? message.metadata->type : std::nullopt;
        if (metadataType && isMediaType(*metadataType))
            row.type = metadataType;
        else if (message.type)
            row.type = message.type;
    } catch (...) {
        Logger::e(kTag, QStringLiteral("同步会话行数据失败: ") + conversWith, std::current_exception());
    }
}

void MainController::_maybeShowBanner(const MessageModel& message) {
    const auto me = _agentUserId();
    if (me && message.sender == me)
        return;
    if (!_openConversationKey)
        return;
    if (message.recipient == _openConversationKey)
        return;
    QString title = QStringLiteral("Korva");
    if (nonEmpty(message.senderFullname))
        title = *message.senderFullname;
    else if (nonEmpty(message.sender))
        title = *message.sender;
    QVariantMap data;
    data.insert(QStringLiteral("recipient"), message.recipient ? QVariant(*message.recipient) : QVariant());
    const OptText projectId = message.attributes ? message.attributes->projectId : std::nullopt;
    data.insert(QStringLiteral("projectId"), projectId ? QVariant(*projectId) : QVariant());
    std::weak_ptr<WorkspaceShell> shell = _context.shell;
    _context.shell->showBanner(title, _messagePreview(message), [shell, data] {
        if (auto s = shell.lock())
            s->navigateToChat(data);
    });
}

QString MainController::_messagePreview(const MessageModel& message) {
    const QString resolved = message.resolvedType();
    if (resolved == L1("image"))
        return QStringLiteral("[图片]");
    if (resolved == L1("video"))
        return QStringLiteral("[视频]");
    if (resolved == L1("audio"))
        return QStringLiteral("[语音]");
    return message.text.value_or(QString());
}

// ---- conversations ----

bool MainController::_belongsToVisibleProject(const ContactsModel& row) const {
    return ConversationProjectIds::belongsToProject(row, _aiHostVisibleProjectId());
}

void MainController::_onConversationAdded(const QJsonValue& payload, const QString&) {
    if (!payload.isObject())
        return;
    try {
        _addOrUpdateConversation(ContactsModel::fromJson(payload.toObject()));
    } catch (...) {
        Logger::e(kTag, QStringLiteral("onConversationAdded 处理异常"), std::current_exception());
    }
}

void MainController::_addOrUpdateConversation(const ContactsModelPtr& row) {
    const auto imUserId = _imUserId();
    if (!imUserId)
        return;
    if (!_belongsToVisibleProject(*row))
        return;
    ConversationUtils::completeConversation(*row, imUserId);
    row->status = ConversationUtils::setStatusConversation(row->sender.value_or(QString()),
                                                           _openConversationKey, imUserId)
                      .toLongLong();
    QList<ContactsModelPtr> rows = _liveConversations.items();
    const qsizetype index =
        ConversationUtils::searchIndexByConversationWith(rows, row->conversWith.value_or(QString()));
    if (index < 0) {
        applyConfirmedAiHostStatus(row);
        rows.prepend(row);
    } else {
        const ContactsModelPtr& existing = rows.at(index);
        ConversationUtils::updateConversationWithSnapshot(*existing, row->toJson().toJsonObject());
        applyConfirmedAiHostStatus(existing);
    }
    ConversationUtils::sortConversations(rows);
    _liveConversations.replace(std::move(rows));
}

void MainController::_onConversationUpdated(const QJsonValue& payload, const QString& conversWith) {
    if (!payload.isObject())
        return;
    try {
        const QJsonObject object = payload.toObject();
        const ContactsModelPtr row = ContactsModel::fromJson(object);
        if (!_belongsToVisibleProject(*row))
            return;
        const qsizetype index =
            ConversationUtils::searchIndexByConversationWith(_liveConversations.items(), conversWith);
        if (index < 0) {
            _addOrUpdateConversation(row);
            _raiseAiHostRevision();
        } else {
            const ContactsModelPtr existing = _liveConversations.at(index);
            ConversationUtils::updateConversationWithSnapshot(*existing, object);
            applyConfirmedAiHostStatus(existing);
            _liveConversations.refresh();
        }
        spawn(refreshAiHostStatus());
    } catch (...) {
        Logger::e(kTag, QStringLiteral("onConversationUpdated 处理异常"), std::current_exception());
    }
}

void MainController::_onConversationDeleted(const QJsonValue&, const QString& conversWith) {
    _removeConversation(conversWith);
}

void MainController::_removeConversation(const QString& conversWith) {
    const qsizetype index =
        ConversationUtils::searchIndexByConversationWith(_liveConversations.items(), conversWith);
    if (index >= 0)
        _liveConversations.removeAt(index);
}

// ---- lifecycle ----

void MainController::didChangeAppLifecycleState(AppLifecycleState state) {
    if (state == AppLifecycleState::paused)
        _onAppPaused();
    else
        _onAppResumed();
}

void MainController::_onAppPaused() {
    const auto projectId = _selectedProjectId();
    if (!nonEmpty(projectId))
        return;
    // The list store's held-back counts first, so that the hub's map is the last word.
    auto& registry = DependencyRegistry::instance();
    if (registry.hasInstance<ContactsController>())
        registry.find<ContactsController>()->flushStoredUnreadCounts();
    QMap<QString, int> copy;
    const auto& values = _unreadCounts.values();
    for (auto it = values.constBegin(); it != values.constEnd(); ++it)
        copy.insert(it.key(), int(std::clamp<qint64>(it.value(), 0, std::numeric_limits<int>::max())));
    StorageService::saveUnreadMap(*projectId, copy);
    // The store's own flush at quit may already have run.
    if (AppLifecycle::instance().isQuitting())
        StorageService::flush();
    _context.shell->updateBadge(_unreadCounts.total());
}

void MainController::_onAppResumed() {
    _context.shell->clearBadge();
    spawn(refreshAiHostStatus());
}

void MainController::onReady() {
    spawn(refreshAiHostStatus());
    spawn(refreshArchivedConversations());
}

void MainController::onClose() {
    _hubClosed = true;
    _clearAiHostStatus();
    _raiseAiHostRevision();
    stopObservingAppLifecycle();
    _removeCallbacks();
}

void MainController::clearConversations() {
    _liveConversations.clear();
    _archivedConversations.clear();
    ++_archiveFetchGeneration;
    _archiveFetchRunning = false;
    _archiveFetchProjectId.reset();
    _archivedAddedDuringFetch.clear();
    _archivedDeletedDuringFetch.clear();
    _clearAiHostStatus();
    _raiseAiHostRevision();
    _unreadCounts.clear();
    setOpenConversationKey(std::nullopt);
}

// ---- archive ----

QCoro::Task<bool> MainController::refreshArchivedConversations(std::optional<QString> projectId,
                                                               std::optional<QString> userId) {
    auto self = weak_from_this().lock();
    if (!projectId)
        projectId = _selectedProjectId();
    if (!userId)
        userId = _selectedProjectUserId();
    if (!nonEmpty(projectId) || !nonEmpty(userId))
        co_return false;

    const qint64 generation = ++_archiveFetchGeneration;
    _archiveFetchProjectId = projectId;
    _archivedAddedDuringFetch.clear();
    _archivedDeletedDuringFetch.clear();
    _archiveFetchRunning = true;

    auto api = _context.api;
    QList<ContactsModelPtr> rows;
    bool fetched = false;
    try {
        rows = co_await api->getArchivedConversations(*projectId, *userId);
        fetched = true;
    } catch (...) {
    }
    if (!fetched) {
        if (_archiveFetchGeneration == generation) {
            _archiveFetchRunning = false;
            _archivedAddedDuringFetch.clear();
            _archivedDeletedDuringFetch.clear();
        }
        co_return false;
    }
    if (isClosed() || _archiveFetchGeneration != generation)
        co_return false;
    const auto selected = _selectedProjectId();
    if (selected && *selected != *projectId) {
        _archiveFetchRunning = false;
        _archivedAddedDuringFetch.clear();
        _archivedDeletedDuringFetch.clear();
        co_return false;
    }
    applyConfirmedAiHostStatuses(rows, projectId);
    if (!hasConfirmedAiHostStatus(projectId))
        spawn(refreshAiHostStatus(projectId));
    _applyArchivedSnapshot(rows, *projectId);
    _archiveFetchRunning = false;
    _archivedAddedDuringFetch.clear();
    _archivedDeletedDuringFetch.clear();
    co_return true;
}

void MainController::_applyArchivedSnapshot(const QList<ContactsModelPtr>& rows, const QString& projectId) {
    const auto imUserId = _imUserId();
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
        if (nonEmpty(rowProject) && !projectId.isEmpty() && *rowProject != projectId)
            continue;
        try {
            ConversationUtils::completeConversation(*row, imUserId);
        } catch (const IncompleteConversationError& e) {
            // One unreadable record must not keep the whole archive from refreshing.
            Logger::e(kTag, QStringLiteral("归档会话数据不完整"), e);
            continue;
        }
        const QString id = row->conversWith.value_or(QString());
        if (id.isEmpty() || _archivedDeletedDuringFetch.contains(id))
            continue;
        applyConfirmedAiHostStatus(row, projectId);
        put(id, row);
    }
    for (const ContactsModelPtr& row : _archivedConversations.items()) {
        const QString id = row->conversWith.value_or(QString());
        if (!id.isEmpty() && _archivedAddedDuringFetch.contains(id))
            put(id, row);
    }
    QList<ContactsModelPtr> merged;
    merged.reserve(order.size());
    for (const QString& id : order)
        merged.append(byId.value(id));
    ConversationUtils::sortConversations(merged);
    _archivedConversations.replace(std::move(merged));
}

void MainController::_onArchivedConversationAdded(const QJsonValue& payload, const QString& conversWith) {
    if (!payload.isObject())
        return;
    try {
        const ContactsModelPtr row = ContactsModel::fromJson(payload.toObject());
        const QString key = nonEmpty(row->conversWith) ? *row->conversWith : conversWith;
        if (_archiveFetchRunning && !key.isEmpty()) {
            _archivedAddedDuringFetch.insert(key);
            _archivedDeletedDuringFetch.remove(key);
        }
        _addOrUpdateArchivedConversation(row);
    } catch (...) {
        Logger::e(kTag, QStringLiteral("onArchivedConversationAdded 处理异常"), std::current_exception());
    }
}

void MainController::_addOrUpdateArchivedConversation(const ContactsModelPtr& row) {
    const auto imUserId = _imUserId();
    if (!imUserId)
        return;
    const auto project = _archiveFetchProjectId ? _archiveFetchProjectId : _aiHostVisibleProjectId();
    if (!ConversationProjectIds::belongsToProject(*row, project))
        return;
    ConversationUtils::completeConversation(*row, imUserId);
    QList<ContactsModelPtr> rows = _archivedConversations.items();
    const qsizetype index =
        ConversationUtils::searchIndexByConversationWith(rows, row->conversWith.value_or(QString()));
    if (index < 0) {
        applyConfirmedAiHostStatus(row);
        rows.prepend(row);
    } else {
        const ContactsModelPtr& existing = rows.at(index);
        ConversationUtils::updateConversationWithSnapshot(*existing, row->toJson().toJsonObject());
        applyConfirmedAiHostStatus(existing);
    }
    ConversationUtils::sortConversations(rows);
    _archivedConversations.replace(std::move(rows));
}

void MainController::_onArchivedConversationDeleted(const QJsonValue&, const QString& conversWith) {
    try {
        _removeArchivedConversation(conversWith);
        if (_archiveFetchRunning && !conversWith.isEmpty()) {
            _archivedDeletedDuringFetch.insert(conversWith);
            _archivedAddedDuringFetch.remove(conversWith);
        }
    } catch (...) {
        Logger::e(kTag, QStringLiteral("onArchivedConversationDeleted 处理异常"), std::current_exception());
    }
}

void MainController::_removeArchivedConversation(const QString& conversWith) {
    const qsizetype index =
        ConversationUtils::searchIndexByConversationWith(_archivedConversations.items(), conversWith);
    if (index >= 0)
        _archivedConversations.removeAt(index);
}

// ---- AI hosting ----

std::optional<QString> MainController::_aiHostVisibleProjectId() const {
    if (auto selected = _selectedProjectId())
        return selected;
    return _aiHostFallbackProjectId;
}

void MainController::_raiseAiHostRevision() {
    ++_aiHostRevision;
    Q_EMIT aiHostRevisionChanged(_aiHostRevision);
}

bool MainController::isAiHostSessionCurrent(qint64 generation) {
    if (_hubClosed || isClosed())
        return false;
    if (generation != _aiHostSessionVersion)
        return false;
    std::optional<QString> userId = _agentUserId();
    const auto token = StorageService::readString(QString::fromLatin1(StorageService::kAuthToken));
    if (userId != _sessionIdentityAtStart.first || token != _sessionIdentityAtStart.second)
        return false;
    const auto stored = _imUserId();
    if (blank(_imUserIdAtStart)) {
        if (blank(stored))
            return true;
        if (blank(_sessionIdentityAtStart.second))
            return false;
        _imUserIdAtStart = stored;
    }
    return _imUserIdAtStart == stored;
}

QCoro::Task<void> MainController::refreshAiHostStatus(std::optional<QString> projectId, bool shareInFlight) {
    auto self = weak_from_this().lock();
    if (!projectId)
        projectId = _selectedProjectId();
    if (!nonEmpty(projectId))
        co_return;
    const qint64 generation = _aiHostSessionVersion;
    if (!isAiHostSessionCurrent(generation))
        co_return;
    if (!shareInFlight) {
        co_await _refreshAiHostStatus(*projectId, generation);
        co_return;
    }
    // Shared per session version: a refresh left over from before a project switch is not joined.
    const QString key = *projectId + QLatin1Char('#') + QString::number(generation);
    if (auto running = _aiHostInFlight.value(key)) {
        co_await CompletionSignal::wait(running);
        co_return;
    }
    auto done = std::make_shared<CompletionSignal>();
    _aiHostInFlight.insert(key, done);
    std::exception_ptr failure;
    try {
        co_await _refreshAiHostStatus(*projectId, generation);
    } catch (...) {
        failure = std::current_exception();
    }
    if (_aiHostInFlight.value(key) == done)
        _aiHostInFlight.remove(key);
    done->finish();
    if (failure)
        std::rethrow_exception(failure);
}

QCoro::Task<void> MainController::_refreshAiHostStatus(QString projectId, qint64 generation) {
    auto self = weak_from_this().lock();
    if (!_selectedProjectId())
        _aiHostFallbackProjectId = projectId;
    const qint64 sequence = _aiHostRequestSeq.value(projectId, 0) + 1;
    _aiHostRequestSeq.insert(projectId, sequence);
    _aiHostLoadingProjects.insert(projectId);
    _raiseAiHostRevision();

    const auto stillCurrent = [this, &projectId, generation, sequence] {
        return isAiHostSessionCurrent(generation) && _aiHostRequestSeq.value(projectId, 0) == sequence;
    };

    auto api = _context.api;
    std::optional<QString> errorText;
    bool failed = false;
    try {
        const QStringList leads = co_await api->getFullManagedList(projectId);
        if (!stillCurrent())
            co_return;
        _aiHostConfirmedLeads.insert(projectId, QSet<QString>(leads.begin(), leads.end()));
        _aiHostConfirmedProjects.insert(projectId);
        _aiHostOverrides.remove(projectId);
        _aiHostFailedProjects.remove(projectId);
        _aiHostErrors.remove(projectId);
        if (_aiHostVisibleProjectId() == projectId) {
            for (const auto& row : _liveConversations.items())
                applyConfirmedAiHostStatus(row, projectId);
            for (const auto& row : _archivedConversations.items())
                applyConfirmedAiHostStatus(row, projectId);
            applyConfirmedAiHostStatuses(_storeActiveRows(), projectId);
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
        _aiHostFailedProjects.insert(projectId);
        _aiHostOverrides.remove(projectId);
        _aiHostErrors.insert(projectId, errorText.value_or(QString()));
    }
    if (stillCurrent()) {
        _aiHostLoadingProjects.remove(projectId);
        _raiseAiHostRevision();
    }
}

std::optional<bool> MainController::confirmedAiHostStatus(const std::optional<QString>& leadId,
                                                          std::optional<QString> projectId) {
    if (!projectId)
        projectId = _aiHostVisibleProjectId();
    if (!isAiHostSessionCurrent(_aiHostSessionVersion) || !nonEmpty(leadId) || !projectId)
        return std::nullopt;
    const auto overrides = _aiHostOverrides.constFind(*projectId);
    if (overrides != _aiHostOverrides.constEnd()) {
        const auto it = overrides->constFind(*leadId);
        if (it != overrides->constEnd())
            return it.value();
    }
    if (!hasConfirmedAiHostStatus(projectId))
        return std::nullopt;
    return _aiHostConfirmedLeads.value(*projectId).contains(*leadId);
}

bool MainController::hasConfirmedAiHostStatus(const std::optional<QString>& projectId) {
    if (!projectId || !isAiHostSessionCurrent(_aiHostSessionVersion))
        return false;
    return !_aiHostFailedProjects.contains(*projectId) && _aiHostConfirmedProjects.contains(*projectId);
}

void MainController::applyConfirmedAiHostStatus(const ContactsModelPtr& row,
                                                std::optional<QString> projectId) {
    if (!row)
        return;
    if (!projectId)
        projectId = _aiHostVisibleProjectId();
    const OptText rowProject = row->attributes ? row->attributes->projectId : std::nullopt;
    if (nonEmpty(rowProject) && rowProject != projectId)
        return;
    if (const auto state = confirmedAiHostStatus(resolveLeadId(row), projectId))
        row->autoEnableAiChatbot = *state;
}

void MainController::applyConfirmedAiHostStatuses(const QList<ContactsModelPtr>& rows,
                                                  const std::optional<QString>& projectId) {
    for (const auto& row : rows)
        applyConfirmedAiHostStatus(row, projectId);
}

std::optional<QString> MainController::aiHostStatusError(const QString& projectId) const {
    const auto it = _aiHostErrors.constFind(projectId);
    if (it == _aiHostErrors.constEnd())
        return std::nullopt;
    return it.value();
}

void MainController::syncAiHostFlag(const std::optional<QString>& conversationId, bool enabled,
                                    const QString& leadId, const QString& projectId, qint64 generation) {
    if (!isAiHostSessionCurrent(generation))
        return;
    if (!leadId.isEmpty()) {
        _aiHostRequestSeq.insert(projectId, _aiHostRequestSeq.value(projectId, 0) + 1);
        _aiHostLoadingProjects.remove(projectId);
        _aiHostOverrides[projectId].insert(leadId, enabled);
        QSet<QString>& confirmed = _aiHostConfirmedLeads[projectId];
        if (enabled)
            confirmed.insert(leadId);
        else
            confirmed.remove(leadId);
    }
    if (_aiHostVisibleProjectId() != projectId)
        return;
    const auto matches = [&](const ContactsModelPtr& row) {
        const OptText rowProject = row->attributes ? row->attributes->projectId : std::nullopt;
        if (nonEmpty(rowProject) && *rowProject != projectId)
            return false;
        if (!leadId.isEmpty())
            return resolveLeadId(row) == leadId;
        if (!nonEmpty(conversationId))
            return false;
        return row->conversWith == conversationId || row->recipient == conversationId;
    };
    for (const auto* list : {&_liveConversations.items(), &_archivedConversations.items()}) {
        for (const auto& row : *list)
            if (matches(row))
                row->autoEnableAiChatbot = enabled;
    }
    for (const auto& row : _storeActiveRows())
        if (matches(row))
            row->autoEnableAiChatbot = enabled;
    _raiseAiHostRevision();
}

void MainController::_clearAiHostStatus() {
    ++_aiHostSessionVersion;
    _aiHostRequestSeq.clear();
    _aiHostLoadingProjects.clear();
    _aiHostFailedProjects.clear();
    _aiHostErrors.clear();
    _aiHostOverrides.clear();
    _aiHostConfirmedProjects.clear();
    _aiHostConfirmedLeads.clear();
    _aiHostFallbackProjectId.reset();
}

QList<ContactsModelPtr> MainController::_storeActiveRows() const {
    auto& registry = DependencyRegistry::instance();
    if (!registry.hasInstance<ContactsController>())
        return {};
    return registry.find<ContactsController>()->activeConversations().items();
}

} // namespace korva
