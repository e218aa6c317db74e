#include "controllers/chat_controller.h"
#include "controllers/chat_log_tag.h"

#include "controllers/main_controller.h"
#include "controllers/message_utils.h"
#include "live/mqtt_service.h"
#include "models/conversation_utils.h"
#include "models/project_info_model.h"
#include "models/user_info_model.h"
#include "storage/storage_service.h"
#include "utils/async.h"
#include "utils/logger.h"
#include "utils/wait_guard.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QPlainTextDocumentLayout>

namespace korva {

namespace {

bool nonEmpty(const std::optional<QString>& text) {
    return text && !text->isEmpty();
}
} // namespace

// ----- Construction and hooks -----

ChatController::ChatController(ChatContext context, QObject* parent)
    : _context(std::move(context))
    , _composer(new QTextDocument(this))
    , _statusCache(new MessageStatusCache(this))
    , _history(*this, _context.cacheFolder) {
    if (parent)
        setParent(parent);
    // A plain-text input field (QPlainTextEdit) takes only a document with this layout.
    _composer->setDocumentLayout(new QPlainTextDocumentLayout(_composer));
    _composer->setUndoRedoEnabled(true);
    QObject::connect(_composer, &QTextDocument::contentsChanged, this, &ChatController::_onComposerChanged);
    if (_context.makeRequestFeed)
        _requestMessages = _context.makeRequestFeed();
}

ChatController::~ChatController() {
    if (_initialised && !_closed)
        onClose();
}

void ChatController::init() {
    if (!_initialised)
        onInit();
}

void ChatController::close() {
    if (!_closed)
        onClose();
}

bool ChatController::isControllerClosed() const {
    return _closed || isClosed();
}

void ChatController::onInit() {
    _initialised = true;
    _scopeGuard = _guard();
    _composerTranslation.loadTargets();
    spawn(loadAiHostStatus());
    _statusCache->load();
    _messages.setOwnSenderId(_imUserId().value_or(QString()));
    if (auto hub = _hub()) {
        _hubRef = hub;
        _pulseConnection = QObject::connect(hub.get(), &MainController::messagePulse, this,
                                            [this](const MessageModelPtr& m) { _handleNewMessage(m); });
        _revisionConnection = QObject::connect(hub.get(), &MainController::aiHostRevisionChanged, this,
                                               [this](qint64) { _aiHost.onRevision(); });
        _reconnectedConnection = QObject::connect(hub.get(), &MainController::liveConnected, this,
                                                  [this] { _history.onLiveConnected(); });
    }
    if (_context.broker) {
        const QString recipient = _recipient.value_or(QString());
        _mqttHandlerId = _context.broker->onMessageAddedInConversation(
            recipient,
            [this](const QJsonValue& payload, const MqttTopicInfo& topic) {
                _handleBrokerEvent(payload, topic);
            },
            this);
        // The topic that is subscribed is the one released at close.
        const QString topic = _clientAddedTopic(recipient);
        if (!topic.isEmpty()) {
            _context.broker->subscribe(topic);
            _subscribedTopic = topic;
        }
    }
}

void ChatController::onReady() {}

void ChatController::onClose() {
    _closed = true;
    _round.advance();
    if (_requestMessages)
        _requestMessages->stop();
    _quoteRetryTimer.stop();
    _composerTranslation.stopDebounce();
    _sending.stopTimers();
    _aiHost.drop(true);
    if (auto hub = _hubRef.lock())
        hub->setOpenConversationKey(std::nullopt);
    QObject::disconnect(_pulseConnection);
    QObject::disconnect(_revisionConnection);
    QObject::disconnect(_reconnectedConnection);
    if (_context.broker) {
        if (_mqttHandlerId)
            _context.broker->removeHandler(*_mqttHandlerId);
        if (_subscribedTopic)
            _context.broker->unsubscribe(*_subscribedTopic);
    }
    _mqttHandlerId.reset();
    _subscribedTopic.reset();
    _statusCache->flush();
    Q_EMIT conversationChanged();
    Q_EMIT aiHostChanged();
}

// ----- Guards and shared look-ups -----

std::optional<QString> ChatController::userId() {
    const auto user = StorageService::userInfoOrNone();
    return user && nonEmpty(user->id) ? user->id : std::nullopt;
}

std::optional<QString> ChatController::_imUserId() {
    return StorageService::stringOrNone(QString::fromLatin1(StorageService::kImUserId));
}

std::optional<QString> ChatController::_selectedProjectId() {
    const auto project = StorageService::selectedProjectOrNone();
    if (project && project->idProject && project->idProject->id)
        return project->idProject->id;
    return std::nullopt;
}

std::optional<QString> ChatController::_senderFullName() {
    const auto user = StorageService::userInfoOrNone();
    if (!user || !user->firstname)
        return std::nullopt;
    return (*user->firstname + QLatin1Char(' ') + user->lastname.value_or(QString())).trimmed();
}

std::shared_ptr<MainController> ChatController::_hub() const {
    if (auto hub = _hubRef.lock())
        return hub;
    return _context.hub ? _context.hub() : nullptr;
}

QString ChatController::_clientAddedTopic(const QString& recipient) const {
    const auto im = _imUserId();
    // A segment from outside data must not add topic levels or wildcards.
    if (!nonEmpty(im) || !MqttService::isSafeTopicSegment(*im))
        return {};
    if (!recipient.isEmpty() && !MqttService::isSafeTopicSegment(recipient))
        return {};
    return QStringLiteral("apps/didoduvu/users/") + *im + QStringLiteral("/messages/") + recipient +
           QStringLiteral("/clientadded");
}

bool ChatController::_isWaitingRequest(const ContactsModel* contact) {
    return contact && contact->requestStatus && *contact->requestStatus == ContactsModel::kRequestWaiting;
}

bool ChatController::isOwnMessage(const MessageModel& message) const {
    const QString own = _messages.ownSenderId();
    return !own.isEmpty() && message.sender && *message.sender == own;
}

void ChatController::setLeadId(std::optional<QString> leadId) {
    if (leadId == _leadId)
        return;
    _leadId = std::move(leadId);
    Q_EMIT conversationChanged();
}

void ChatController::setLeadIdText(const QString& leadId) {
    setLeadId(leadId.isEmpty() ? std::nullopt : std::optional<QString>(leadId));
}

// ----- Composer document -----

void ChatController::_setComposerText(const QString& text) {
    if (_composer->toPlainText() == text)
        return;
    _composerSync = true;
    _composer->setPlainText(text);
    _composerSync = false;
}

void ChatController::_onComposerChanged() {
    if (_composerSync || isControllerClosed())
        return;
    const QString text = _composer->toPlainText();
    if (text != _inputText)
        changeInputText(text);
}

// ----- Conversation -----

bool ChatController::canSendMessages() const {
    if (isControllerClosed() || !_contact)
        return false;
    const auto& status = _contact->requestStatus;
    if (status && *status == ContactsModel::kRequestWaiting)
        return false;
    if (!status || *status != ContactsModel::kRequestServed)
        return true;
    const auto im = _imUserId();
    return nonEmpty(im) && _contact->participants.contains(*im);
}

QCoro::Task<void> ChatController::loadForContact(ContactsModelPtr contact, std::optional<QString> projectId) {
    if (isControllerClosed() || !contact)
        co_return;
    auto self = selfAs<ChatController>();
    const WaitGuard alive = WaitGuard::of(this);
    const std::optional<QString> project = projectId ? projectId : _selectedProjectId();
    QString keptText;
    if (project == _projectId && contact->requestId() == _requestId && _guardHolds())
        keptText = _composer->toPlainText();
    clearCurrentConversation();
    _contact = contact;
    _projectId = project;
    _requestId = contact->requestId();
    _recipient = contact->recipient;
    _leadId = contact->leadId;
    Q_EMIT conversationChanged();
    _composerTranslation.loadTargets();
    spawn(loadAiHostStatus());
    if (!alive || isControllerClosed())
        co_return;
    if (!_projectId) {
        Logger::e(kChat, QStringLiteral("❌ loadForContact 失败: projectId 为空"));
        co_return;
    }
    if (!_isWaiting() && !nonEmpty(_recipient)) {
        Logger::e(kChat, QStringLiteral("❌ loadForContact 失败: recipient 为空"));
        co_return;
    }
    _messages.setOwnSenderId(_imUserId().value_or(QString()));
    auto hub = _hub();
    if (hub)
        hub->setOpenConversationKey(_recipient);
    _history.open();
    clearQuoteMessage();
    _inputText = keptText;
    _setComposerText(keptText);
    Q_EMIT inputTextChanged();
    _messages.clear();
    const QString recipient = _recipient.value_or(QString());
    if (hub)
        hub->unreadCounts()->remove(recipient);
    if (!recipient.isEmpty()) {
        try {
            StorageService::clearUnreadCount(*_projectId, recipient);
        } catch (...) {
            Logger::e(kChat, QStringLiteral("清除未读数失败"), std::current_exception());
        }
    }
    if (hub && _context.updateBadge)
        _context.updateBadge(hub->unreadCounts()->total());
    auto fetching = fetchMessages(_projectId, _requestId);
    co_await fetching;
}

void ChatController::clearCurrentConversation() {
    if (isControllerClosed())
        return;
    _round.advance();
    if (_requestMessages)
        _requestMessages->stop();
    _scopeGuard.reset();
    _quoteRetryTimer.stop();
    _pendingQuoteIds.clear();
    _quoteRetryAttempts = 0;
    _composerTranslation.stopDebounce();
    _sending.forget();
    _contact.reset();
    _projectId.reset();
    _requestId.reset();
    _recipient.reset();
    _leadId.reset();
    if (auto hub = _hub())
        hub->setOpenConversationKey(std::nullopt);
    _messages.clear();
    _history.reset();
    _sending.setSending(false);
    clearQuoteMessage();
    _set(_inputText, QString(), &ChatController::inputTextChanged);
    _setComposerText(QString());
    clearTranslation();
    _aiHost.drop(false);
    Q_EMIT conversationChanged();
}

// ----- History -----

QCoro::Task<void> ChatController::fetchMessages(std::optional<QString> projectId,
                                                std::optional<QString> requestId) {
    return _history.fetch(std::move(projectId), std::move(requestId));
}

QCoro::Task<void> ChatController::retryMessages() {
    auto fetching = fetchMessages(_projectId, _requestId);
    co_await fetching;
}

QCoro::Task<void> ChatController::pullHistoryMessage() {
    return _history.pullOlder();
}

QCoro::Task<void> ChatController::onEndScroll() {
    return _history.onEndScroll();
}

void ChatController::requestOlderMessages() {
    spawn(onEndScroll());
}

void ChatController::requestRetryLoad() {
    spawn(retryMessages());
}

// ----- Live messages -----

void ChatController::_handleBrokerEvent(const QJsonValue& payload, const MqttTopicInfo& topic) {
    if (_isWaiting() || !_guardHolds())
        return;
    QJsonArray items;
    if (payload.isObject() && payload.toObject().value(QLatin1String("messages")).isArray())
        items = payload.toObject().value(QLatin1String("messages")).toArray();
    else if (!payload.isUndefined() && !payload.isNull())
        items.append(payload);
    for (const QJsonValue& item : std::as_const(items)) {
        if (!item.isObject())
            continue;
        MessageModelPtr message;
        try {
            message = MessageModel::fromJson(item.toObject());
        } catch (const std::exception& error) {
            // One malformed message is skipped; the others of the event still count.
            Logger::e(kChat, QStringLiteral("会话级 MQTT 新消息处理异常"), error);
            continue;
        }
        if (!message)
            continue;
        if (_context.broker) {
            const QString id = message->messageId.value_or(message->id.value_or(QString()));
            _context.broker->ackReceivedMessage(topic.conversWith, id, message->sender);
        }
        _handleNewMessage(message);
        if (isControllerClosed())
            return;
    }
}

void ChatController::_handleNewMessage(const MessageModelPtr& message) {
    if (!message || _isWaiting() || !_guardHolds())
        return;
    std::optional<QString> project = message->attributes ? message->attributes->projectId : std::nullopt;
    if (!project && ConversationProjectIds::isObjectId(_projectId)) {
        project = ConversationProjectIds::extractTicketProjectId(message->recipient);
        if (!project)
            project = ConversationProjectIds::extractTicketProjectId(message->conversWith);
    }
    if (project && project != _projectId)
        return;
    if (message->isSystemMessage())
        return;
    if (message->recipient != _recipient)
        return;

    const MessageModelPtr known =
        message->messageId && !message->messageId->isEmpty() ? _messages.find(*message->messageId) : nullptr;
    if (!known) {
        if (_sending.confirm(message))
            return;
        _statusCache->record(*message);
        _processNewMessage(message);
        return;
    }
    if (known == message)
        return;
    if (!_applyUpdate(*known, *message))
        return;
    _history.noteLiveChange(message);
    _messages.messageChanged(known.get());
    _statusCache->record(*known);
    _history.storeLive({known});
}

bool ChatController::_applyUpdate(MessageModel& known, const MessageModel& incoming) {
    bool changed = false;
    const OptInt status = MessageUtils::progressedStatus(known.status, incoming.status);
    if (status != known.status) {
        known.status = status;
        changed = true;
    }
    if (incoming.metadata && incoming.metadata->messageResource) {
        const auto& record = incoming.metadata->messageResource;
        // Compared by content: a repeat is a new object with the same record.
        const bool same =
            known.metadata && known.metadata->messageResource && *known.metadata->messageResource == *record;
        if (!same) {
            if (!known.metadata)
                known.metadata = incoming.metadata;
            else
                known.metadata->messageResource = record;
            changed = true;
        }
    }
    return changed;
}

void ChatController::_processNewMessage(const MessageModelPtr& message) {
    _messages.prepend(message);
    if (!_isWaiting())
        _history.storeLive({message});
    tryAutoTranslate(message);
    const QString quoted = message->metadata && message->metadata->context
                               ? message->metadata->context->messageId.value_or(QString())
                               : QString();
    if (!quoted.isEmpty() && !_messages.contains(quoted)) {
        _pendingQuoteIds.insert(quoted);
        _scheduleQuoteRetry();
    }
}

void ChatController::_prunePendingQuotes() {
    for (auto it = _pendingQuoteIds.begin(); it != _pendingQuoteIds.end();)
        it = _messages.contains(*it) ? _pendingQuoteIds.erase(it) : std::next(it);
    if (_pendingQuoteIds.isEmpty())
        _quoteRetryAttempts = 0;
}

void ChatController::_scheduleQuoteRetry() {
    _quoteRetryTimer.start(_context.timing.quoteRetry, this, [this] { spawn(_tryResolveQuotedMessages()); });
}

QCoro::Task<void> ChatController::_tryResolveQuotedMessages() {
    if (_pendingQuoteIds.isEmpty() || isControllerClosed())
        co_return;
    auto self = selfAs<ChatController>();
    const WaitGuard guard = _guard();
    ++_quoteRetryAttempts;
    auto giveUp = [this] {
        _pendingQuoteIds.clear();
        _quoteRetryAttempts = 0;
    };
    _prunePendingQuotes();
    if (_pendingQuoteIds.isEmpty())
        co_return;
    if (_quoteRetryAttempts > _context.timing.quoteRetryAttempts || !_history.hasMore()) {
        giveUp();
        co_return;
    }
    if (_history.isLoadingMore()) {
        _scheduleQuoteRetry();
        co_return;
    }
    auto pulling = pullHistoryMessage();
    co_await pulling;
    if (!guard)
        co_return;
    _prunePendingQuotes();
    if (_pendingQuoteIds.isEmpty())
        co_return;
    if (_history.hasMore())
        _scheduleQuoteRetry();
    else
        giveUp();
}

} // namespace korva
