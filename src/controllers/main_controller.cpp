#include "controllers/main_controller.h"

#include "controllers/contacts_controller.h"
#include "controllers/stored_session.h"
#include "core/loading_overlay_host.h"
#include "l10n/app_translations.h"
#include "models/conversation_utils.h"
#include "models/project_info_model.h"
#include "models/user_info_model.h"
#include "storage/key_value_store.h"
#include "storage/storage_service.h"
#include "utils/async.h"
#include "utils/logger.h"
#include "utils/wait_guard.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QPointer>
#include <QScopeGuard>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <limits>

namespace korva {

namespace {

using L1 = QLatin1String;

const LogTag kTag{QStringLiteral("Main"), &lcControllersMain};

bool nonEmpty(const std::optional<QString>& text) {
    return text && !text->isEmpty();
}

bool isMediaType(const QString& type) {
    return type == L1("image") || type == L1("video") || type == L1("audio");
}

// Hands each message of a message event to `handle` on its own: the payload's "messages" list,
// else the payload itself. A "messages" that is not a list, an element that is not an object
// or has no id, and one that cannot be read are logged and skipped; the others still go
// through. `handle` gives false to stop (the hub closed under it).
template <typename Handle>
void forEachMessage(const QJsonObject& payload, const QString& event, Handle handle) {
    // One message: false to stop.
    const auto one = [&](const QJsonValue& item, qsizetype i) {
        // Only a skipped element needs its place in words.
        const auto where = [i] { return QStringLiteral("element %1").arg(i); };
        try {
            if (!item.isObject()) {
                Logger::e(kTag, event + QStringLiteral(" 跳过无效消息"),
                          where() + QStringLiteral(" is not an object"));
                return true;
            }
            const MessageModelPtr message = MessageModel::fromJson(item.toObject());
            // Without an id nothing can match it: no row, no acknowledgement, no count.
            if (message->identityIds().isEmpty()) {
                Logger::e(kTag, event + QStringLiteral(" 跳过无效消息"),
                          where() + QStringLiteral(" has no id"));
                return true;
            }
            return bool(handle(message));
        } catch (...) {
            Logger::e(kTag, event + QStringLiteral(" 处理异常"), std::current_exception());
            return true;
        }
    };
    const auto list = payload.constFind(L1("messages"));
    // The usual event is the message itself: no list is made for it.
    if (list == payload.constEnd()) {
        one(QJsonValue(payload), 0);
        return;
    }
    if (!list->isArray()) {
        Logger::e(kTag, event + QStringLiteral(" 跳过无效消息"), QStringLiteral("messages is not a list"));
        return;
    }
    const QJsonArray items = list->toArray();
    for (qsizetype i = 0; i < items.size(); ++i)
        if (!one(items.at(i), i))
            return;
}

bool& freshLogin() {
    static bool flag = false;
    return flag;
}

} // namespace

MainController::MainController(WorkspaceContext context)
    : _context(std::move(context))
    , _aiHost(std::make_shared<AiHostStatusCache>(_context.api, [this] { return _aiHostRows(); }))
    , _archive(std::make_shared<ConversationArchive>(_context.api, _aiHost)) {
    connect(_aiHost.get(), &AiHostStatusCache::revisionChanged, this, &MainController::aiHostRevisionChanged);
}

MainController::~MainController() {
    _aiHost->close();
    _archive->close();
}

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

std::optional<QString> MainController::_selectedProjectId() {
    return StoredSession::current().projectId;
}

std::optional<QString> MainController::_selectedProjectUserId() {
    return StoredSession::current().projectUserId;
}

std::optional<QString> MainController::_imUserId() {
    return StoredSession::current().imUserId;
}

bool MainController::isAgentSender(const std::optional<QString>& sender) {
    if (!nonEmpty(sender))
        return false;
    const StoredSession& session = StoredSession::current();
    return sender == session.agentUserId || sender == session.imUserId;
}

// ---- start ----

void MainController::onInit() {
    spawn(_start());
}

QCoro::Task<void> MainController::_start() {
    auto self = selfAs<MainController>();
    const WaitGuard open = openGuard();
    observeAppLifecycle();
    _loadUnreadMap();

    const bool skipExchange = freshLogin() && nonEmpty(StorageService::imToken()) && nonEmpty(_imUserId());
    freshLogin() = false;
    if (!skipExchange) {
        co_await probeLoginSessionOnStartup();
        if (!open)
            co_return;
    }
    co_await _initMqtt();
    if (!open)
        co_return;
    _context.shell->initNotifications();
    _started = true;
    Q_EMIT startedChanged();
}

namespace {
// The stored counts one by one: a damaged entry is logged and left out, so one bad value
// cannot stop the hub's start (and with it live messaging).
QHash<QString, qint64> readableUnreadCounts(const QString& projectId) {
    QHash<QString, qint64> counts;
    const auto stored = StorageService::box().read(StorageService::_unreadKey(projectId));
    if (!stored || stored->isNull())
        return counts;
    if (!stored->isObject()) {
        Logger::e(kTag, QStringLiteral("未读数已损坏，已忽略"), QStringLiteral("not a map"));
        return counts;
    }
    const QJsonObject map = stored->toObject();
    for (auto it = map.constBegin(); it != map.constEnd(); ++it) {
        const double n = it.value().toDouble();
        if (it.value().isNull())
            counts.insert(it.key(), 0);
        else if (it.value().isDouble() && std::trunc(n) == n && n >= std::numeric_limits<int>::min() &&
                 n <= std::numeric_limits<int>::max())
            counts.insert(it.key(), static_cast<qint64>(n));
        else
            Logger::e(
                kTag, QStringLiteral("未读数已损坏，已跳过: ") + it.key(),
                QString::fromUtf8(QJsonDocument(QJsonArray{it.value()}).toJson(QJsonDocument::Compact)));
    }
    return counts;
}
} // namespace

void MainController::_loadUnreadMap() {
    const auto projectId = _selectedProjectId();
    if (!nonEmpty(projectId))
        return;
    QHash<QString, qint64> counts = readableUnreadCounts(*projectId);
    _unreadCounts.replace(std::move(counts));
    _context.shell->updateBadge(_unreadCounts.total());
}

QCoro::Task<void> MainController::probeLoginSessionOnStartup() {
    auto self = selfAs<MainController>();
    const WaitGuard open = openGuard();
    if (!StorageService::hasLoginToken())
        co_return;
    // The frame holds the service; the action is a named local (see utils/async.h).
    auto api = _context.api;
    const auto exchange = [raw = api.get()] { return raw->ensureImToken(); };
    const std::optional<bool> result = co_await safeCall(exchange);
    // The hub may have been closed meanwhile (the agent left "/main"): nothing more to show.
    if (!open)
        co_return;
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
    // Not awaited: the broker connects (and reconnects) by itself.
    // Down until the first acceptance: a broker that cannot be reached at start says so too.
    _onLiveDown();
    spawn(_connectBroker());
}

QCoro::Task<void> MainController::_connectBroker() {
    // The attempt's end (connected, failed or timed out) settles the first subscription's wait
    // when no subscription is on its way.
    const WaitGuard open = openGuard();
    _firstConnectRunning = !_firstSubscriptionTaken;
    auto broker = _context.broker;
    auto connecting = broker->connect(
        [this, open] {
            if (open)
                _onMqttConnected();
        },
        [this, open] {
            if (open)
                _onLiveDown();
        },
        [](const QString& error) { Logger::e(kTag, QStringLiteral("MQTT 连接错误"), error); }, this);
    co_await connecting;
    if (!open || !_firstConnectRunning)
        co_return;
    _firstConnectRunning = false;
    if (!firstSubscriptionPending())
        Q_EMIT firstSubscriptionSettled();
}

void MainController::_onMqttConnected() {
    _removeCallbacks();
    _registerCallbacks();
    _onLiveUp();
    _subscribeAllConversations();
}

void MainController::_registerCallbacks() {
    using Handler = void (MainController::*)(const QJsonValue&, const QString&);
    static const std::array<Handler, kMqttCallbackTypeCount> handlers{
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
    const WaitGuard open = openGuard();
    for (int i = 0; i < kMqttCallbackTypeCount; ++i) {
        const Handler handler = handlers[std::size_t(i)];
        _mqttHandlerIds[std::size_t(i)] = _context.broker->registerHandler(
            MqttCallbackType(i),
            [this, open, handler](const QJsonValue& payload, const QString& conversWith) {
                if (!open || !handler)
                    return;
                // A listener may let the hub go while it handles the event.
                auto keep = selfAs<MainController>();
                (this->*handler)(payload, conversWith);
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
    const quint64 connection = ++_connectionSerial;
    if (!nonEmpty(imUserId)) {
        _catchUpAfterConnect();
        return;
    }
    // The catch-up reads the server once the broker routes to us: what it reads before that
    // could miss a line that the broker did not route to us either.
    const WaitGuard open = openGuard();
    _context.broker->subscribeThen(mqttUserTopicRoot(*imUserId) + QStringLiteral("/#"),
                                   [this, open, connection] {
                                       if (open && connection == _connectionSerial && _liveConnected)
                                           _catchUpAfterConnect();
                                   });
}

// ---- messages ----

void MainController::_onMessageAdded(const QJsonValue& payload, const QString& conversWith) {
    if (!payload.isObject())
        return;
    const auto selectedProject = _selectedProjectId();
    forEachMessage(payload.toObject(), QStringLiteral("onMessageAdded"), [&](const MessageModelPtr& message) {
        if (message->isSystemMessage())
            return true;
        const QString messageId = message->messageId ? *message->messageId : message->id.value_or(QString());
        _context.broker->ackReceivedMessage(conversWith, messageId, message->sender);
        _syncConversationRowFromMessage(*message, conversWith);
        // The list store drops messages of another project; they count and show nothing here either.
        const bool otherProject = ConversationProjectIds::isMessageOfOtherProject(*message, selectedProject);
        // The stored counts follow the same rule as this map: only others' new messages.
        const bool own = isAgentSender(message->sender);
        _pulseCountsAsUnread = !otherProject && !own;
        {
            // Also when a listener throws: a later pulse must not inherit the flag.
            const auto reset = qScopeGuard([this] { _pulseCountsAsUnread = false; });
            _publish(message);
        }
        if (_hubClosed)
            return false;
        if (!otherProject)
            _maybeShowBanner(*message);
        if (own)
            return true;
        if (_openConversationKey && message->recipient == _openConversationKey)
            return true;
        if (otherProject)
            return true;
        _unreadCounts.increment(conversWith);
        _context.shell->updateBadge(_unreadCounts.total());
        return true;
    });
}

void MainController::_onMessageUpdated(const QJsonValue& payload, const QString& conversWith) {
    if (!payload.isObject())
        return;
    forEachMessage(payload.toObject(), QStringLiteral("onMessageUpdated"),
                   [&](const MessageModelPtr& message) {
                       _syncConversationRowFromMessage(*message, conversWith);
                       _publish(message);
                       return !_hubClosed;
                   });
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
        // An older message (an update of the agent's text after the customer answered) leaves
        // the row on its newest one.
        if (message.timestamp && row.timestamp && *message.timestamp < *row.timestamp)
            return;
        if (message.timestamp)
            row.timestamp = message.timestamp;
        row.text = message.text;
        row.lastMessageText = messagePreview(message);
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
    if (isAgentSender(message.sender))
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
    _context.shell->showBanner(title, messagePreview(message, PreviewLabels::banner).value_or(QString()),
                               [shell, data] {
                                   if (auto s = shell.lock())
                                       s->navigateToChat(data);
                               });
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
    applyConfirmedAiHostStatus(ConversationUtils::upsertConversation(rows, row));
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
    // Back from a sleep or another application: no need to wait for the next retry.
    if (!_liveConnected)
        _context.broker->reconnectNow();
    _context.shell->clearBadge();
    spawn(refreshAiHostStatus());
}

void MainController::onReady() {
    spawn(refreshAiHostStatus());
    spawn(refreshArchivedConversations());
}

void MainController::onClose() {
    _hubClosed = true;
    _aiHost->close();
    _archive->close();
    _clearAiHostStatus();
    _raiseAiHostRevision();
    stopObservingAppLifecycle();
    _removeCallbacks();
    _reconnectingNotice.stop();
    QObject::disconnect(_listStartConnection);
}

void MainController::reopenConversation(const QString& recipient, const std::optional<QString>& projectId) {
    if (isClosed() || recipient.isEmpty() || (_openConversationKey && !_openConversationKey->isEmpty()))
        return;
    setOpenConversationKey(recipient);
    _unreadCounts.remove(recipient);
    if (projectId && !projectId->isEmpty()) {
        try {
            StorageService::clearUnreadCount(*projectId, recipient);
        } catch (const std::exception& error) {
            Logger::e(kTag, QStringLiteral("clear unread count failed"), error);
        }
    }
    _context.shell->updateBadge(_unreadCounts.total());
}

void MainController::addUnreadCounts(const QHash<QString, qint64>& counts) {
    if (isClosed() || counts.isEmpty())
        return;
    _unreadCounts.add(counts);
    _context.shell->updateBadge(_unreadCounts.total());
}

void MainController::dropUnreadCounts(const QStringList& keys, const QString& projectId) {
    if (isClosed() || keys.isEmpty())
        return;
    _unreadCounts.remove(keys);
    try {
        for (const QString& key : keys)
            StorageService::clearUnreadCount(projectId, key);
    } catch (const std::exception& error) {
        Logger::e(kTag, QStringLiteral("clear unread count failed"), error);
    }
    _context.shell->updateBadge(_unreadCounts.total());
}

void MainController::clearConversations() {
    _liveConversations.clear();
    _archive->clear();
    _clearAiHostStatus();
    _raiseAiHostRevision();
    _unreadCounts.clear();
    setOpenConversationKey(std::nullopt);
}

// ---- archive ----

QCoro::Task<bool> MainController::refreshArchivedConversations(std::optional<QString> projectId,
                                                               std::optional<QString> userId) {
    // The hub stays until the refresh ends, as its callers expect.
    auto self = selfAs<MainController>();
    co_return co_await _archive->refresh(std::move(projectId), std::move(userId));
}

void MainController::_onArchivedConversationAdded(const QJsonValue& payload, const QString& conversWith) {
    _archive->onAdded(payload, conversWith);
}

void MainController::_onArchivedConversationDeleted(const QJsonValue& payload, const QString& conversWith) {
    _archive->onDeleted(payload, conversWith);
}

// ---- AI hosting ----

std::optional<QString> MainController::_aiHostVisibleProjectId() const {
    return _aiHost->visibleProjectId();
}

void MainController::_raiseAiHostRevision() {
    _aiHost->raiseRevision();
}

QList<QList<ContactsModelPtr>> MainController::_aiHostRows() const {
    QList<QList<ContactsModelPtr>> lists{_liveConversations.items(), _archive->rows().items()};
    auto& registry = DependencyRegistry::instance();
    if (registry.hasInstance<ContactsController>())
        lists.append(registry.find<ContactsController>()->activeConversations().items());
    return lists;
}

void MainController::_clearAiHostStatus() {
    _aiHost->clear();
}

bool MainController::isAiHostSessionCurrent(qint64 generation) {
    return _aiHost->isSessionCurrent(generation);
}

QCoro::Task<void> MainController::refreshAiHostStatus(std::optional<QString> projectId, bool shareInFlight) {
    auto self = selfAs<MainController>();
    co_await _aiHost->refresh(std::move(projectId), shareInFlight);
}

std::optional<bool> MainController::confirmedAiHostStatus(const std::optional<QString>& leadId,
                                                          std::optional<QString> projectId) {
    return _aiHost->confirmedStatus(leadId, std::move(projectId));
}

bool MainController::hasConfirmedAiHostStatus(const std::optional<QString>& projectId) {
    return _aiHost->hasConfirmedStatus(projectId);
}

void MainController::applyConfirmedAiHostStatus(const ContactsModelPtr& row,
                                                std::optional<QString> projectId) {
    _aiHost->applyConfirmedStatus(row, std::move(projectId));
}

void MainController::applyConfirmedAiHostStatuses(const QList<ContactsModelPtr>& rows,
                                                  const std::optional<QString>& projectId) {
    _aiHost->applyConfirmedStatuses(rows, projectId);
}

std::optional<QString> MainController::aiHostStatusError(const QString& projectId) const {
    return _aiHost->statusError(projectId);
}

void MainController::syncAiHostFlag(const std::optional<QString>& conversationId, bool enabled,
                                    const QString& leadId, const QString& projectId, qint64 generation) {
    _aiHost->syncFlag(conversationId, enabled, leadId, projectId, generation);
}

} // namespace korva
