/*
 * Runs one chat conversation by wiring four parts (history, sending, composer translation and AI
 * hosting) to shared state through ports made of closures. loadForContact clears the old
 * conversation, fills _conversation and then fetches the history. Live messages come from the
 * hub's signal and from a broker handler; both paths end in _handleNewMessage, which confirms a
 * pending send, merges into a shown message or adds a new row. Changing the conversation or
 * closing advances _round, so a coroutine that resumes later finds its guard broken and stops.
 * onInit must run before live messages can be accepted, and onClose releases what it connected.
 */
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

// An absent text and an empty one count the same here, so callers need only one test before using
// the value.
bool nonEmpty(const std::optional<QString>& text) {
    return text && !text->isEmpty();
}

// AI hosting's view of the conversation hub.
class HubAiHosting final : public ChatAiHostHub {
public:
    explicit HubAiHosting(std::shared_ptr<MainController> hub)
        : _hub(std::move(hub)) {}

    qint64 sessionVersion() const override { return _hub->aiHostSessionVersion(); }
    bool isSessionCurrent(qint64 version) override { return _hub->isAiHostSessionCurrent(version); }
    std::optional<bool> confirmedStatus(const std::optional<QString>& leadId,
                                        const QString& projectId) override {
        return _hub->confirmedAiHostStatus(leadId, projectId);
    }
    bool isStatusLoading(const QString& projectId) const override {
        return _hub->isAiHostStatusLoading(projectId);
    }
    bool hasStatusLoadFailed(const QString& projectId) const override {
        return _hub->hasAiHostStatusLoadFailed(projectId);
    }
    std::optional<QString> statusError(const QString& projectId) const override {
        return _hub->aiHostStatusError(projectId);
    }
    QCoro::Task<void> refreshStatus(std::optional<QString> projectId) override {
        return _hub->refreshAiHostStatus(std::move(projectId), false);
    }
    void syncFlag(const std::optional<QString>& conversationKey, bool enabled, const QString& leadId,
                  const QString& projectId, qint64 version) override {
        _hub->syncAiHostFlag(conversationKey, enabled, leadId, projectId, version);
    }

private:
    // Shared ownership keeps the hub alive for as long as a part holds this adapter, even across a
    // wait.
    std::shared_ptr<MainController> _hub;
};
} // namespace

// ----- Construction and hooks -----

ChatController::ChatController(ChatContext context, QObject* parent)
    : _context(std::move(context))
    , _composer(new QTextDocument(this))
    , _statusCache(new MessageStatusCache(this))
    , _history(_historyPort(), _context.cacheFolder,
               _context.makeRequestFeed ? _context.makeRequestFeed() : nullptr) {
    // The base class is built without a parent, so the parent is attached here.
    if (parent)
        setParent(parent);
    // A plain-text input field (QPlainTextEdit) takes only a document with this layout.
    _composer->setDocumentLayout(new QPlainTextDocumentLayout(_composer));
    _composer->setUndoRedoEnabled(true);
    QObject::connect(_composer, &QTextDocument::contentsChanged, this, &ChatController::_onComposerChanged);
    // The parts announce their own changes; the façade's properties and signals show them.
    QObject::connect(&_aiHost, &ChatAiHosting::changed, this, &ChatController::aiHostChanged);
    QObject::connect(&_history, &ChatHistory::loadingChanged, this, &ChatController::isLoadingChanged);
    QObject::connect(&_history, &ChatHistory::loadingMoreChanged, this,
                     &ChatController::isLoadingMoreChanged);
    QObject::connect(&_history, &ChatHistory::hasMoreChanged, this, &ChatController::hasMoreHistoryChanged);
    QObject::connect(&_history, &ChatHistory::emptyChanged, this,
                     &ChatController::isEmptyConversationChanged);
    QObject::connect(&_history, &ChatHistory::loadErrorChanged, this, &ChatController::loadErrorChanged);
    QObject::connect(&_sending, &ChatSending::sendingChanged, this, &ChatController::isSendingChanged);
    QObject::connect(&_sending, &ChatSending::quoteChanged, this, &ChatController::quoteMessageChanged);
    QObject::connect(&_sending, &ChatSending::sentCountChanged, this, &ChatController::sentCountChanged);
    QObject::connect(&_sending, &ChatSending::jumpToNewestRequested, this,
                     &ChatController::jumpToNewestRequested);
    QObject::connect(&_composerTranslation, &ChatComposerTranslation::modeChanged, this,
                     &ChatController::translateModeChanged);
    QObject::connect(&_composerTranslation, &ChatComposerTranslation::translationChanged, this,
                     &ChatController::inputTranslationChanged);
    QObject::connect(&_composerTranslation, &ChatComposerTranslation::targetsChanged, this,
                     &ChatController::conversationTranslateTargetsChanged);
}

// Closing here covers an owner that never called close(). A controller that was never initialised
// has connected nothing, so it is left alone.
ChatController::~ChatController() {
    if (_initialised && !_closed)
        onClose();
}

// A second call does nothing, so handlers and topics are not registered twice.
void ChatController::init() {
    if (!_initialised)
        onInit();
}

// Unlike the destructor, this also closes a controller that was never initialised; init() does not
// look at _closed, so call it first.
void ChatController::close() {
    if (!_closed)
        onClose();
}

// Either flag is enough: _closed is set at the start of onClose(), while isClosed() is the base
// class's own state.
bool ChatController::isControllerClosed() const {
    return _closed || isClosed();
}

void ChatController::onInit() {
    _initialised = true;
    // Message handling requires _guardHolds(), which is false while _scopeGuard is empty. Setting
    // it before the hub and broker are connected lets their first message through.
    _scopeGuard = _guard();
    _composerTranslation.loadTargets();
    spawn(loadAiHostStatus());
    _statusCache->load();
    _messages.setOwnSenderId(_imUserId().value_or(QString()));
    if (auto hub = _hub()) {
        // Kept weak so that this controller does not prolong the hub's life. _hub() prefers it, so
        // later calls reach the same hub whose signals are connected here.
        _hubRef = hub;
        _pulseConnection = QObject::connect(hub.get(), &MainController::messagePulse, this,
                                            [this](const MessageModelPtr& m) { _handleNewMessage(m); });
        _revisionConnection = QObject::connect(hub.get(), &MainController::aiHostRevisionChanged, this,
                                               [this](qint64) { _aiHost.onRevision(); });
        _reconnectedConnection = QObject::connect(hub.get(), &MainController::liveConnected, this,
                                                  [this] { _history.onLiveConnected(); });
    }
    // The handler and the topic are registered once and stay until onClose(). loadForContact()
    // does not renew them, so _handleNewMessage() has to compare each message with the open
    // conversation.
    if (_context.broker) {
        const QString recipient = _conversation.recipient.value_or(QString());
        _mqttHandlerId = _context.broker->onMessageAddedInConversation(
            recipient,
            [this](const QJsonValue& payload, const MqttTopicInfo& topic) {
                _handleBrokerEvent(payload, topic);
            },
            this);
        // The topic that is subscribed is the one released at close.
        const QString topic = _clientAddedTopic(recipient);
        // An empty topic means that the user id or the recipient could not be used as a topic
        // segment; nothing is subscribed then, and onClose() has nothing to release.
        if (!topic.isEmpty()) {
            _context.broker->subscribe(topic);
            _subscribedTopic = topic;
        }
    }
}

void ChatController::onReady() {}

void ChatController::onClose() {
    // Set first, so that callbacks triggered by the steps below already see a closed controller
    // and return early.
    _closed = true;
    // Ends the guards given out so far; coroutines still waiting stop at their next check instead
    // of changing a closed controller.
    _round.advance();
    _history.stopRequestFeed();
    _quoteRetryTimer.stop();
    _composerTranslation.stopDebounce();
    _sending.stopTimers();
    _aiHost.drop(true);
    // Uses the stored reference and not _hub(), which could ask the context for a hub when the
    // first one is already gone.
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
    // With both emptied, a repeated onClose() does not remove the handler or release the topic a
    // second time.
    _mqttHandlerId.reset();
    _subscribedTopic.reset();
    _statusCache->flush();
    // canSendMessages() turns false on closing although the contact stays set, so the view has to
    // read the properties again.
    Q_EMIT conversationChanged();
    Q_EMIT aiHostChanged();
}

// ----- The parts' ports -----

ChatAiHosting::Port ChatController::_aiHostPort() {
    return {
        .conversation = _conversation,
        .api = _context.api,
        .closed = [this] { return isControllerClosed(); },
        .hub = [this]() -> std::shared_ptr<ChatAiHostHub> {
            // A new adapter is made for each request. The part gets null when there is no hub and
            // must handle that case.
            auto hub = _hub();
            return hub ? std::make_shared<HubAiHosting>(std::move(hub)) : nullptr;
        },
        .selectedProjectId = &ChatController::_selectedProjectId,
        .keepAlive = [this] { return _keepAlive(); },
        .setContactFlag =
            [this](bool enabled) {
                // Writes to the contact object that loadForContact() received, so other holders of
                // the same pointer see the new flag too.
                if (_conversation.contact)
                    _conversation.contact->autoEnableAiChatbot = enabled;
            },
    };
}

ChatComposerTranslation::Port ChatController::_composerTranslationPort() {
    // The guard given here tests the open state and the round, but not the session as _guard()
    // does.
    return {
        .conversation = _conversation,
        .api = _context.api,
        .debounce = _context.timing.translateDebounce,
        .closed = [this] { return isControllerClosed(); },
        .inputText = [this] { return _inputText; },
        .guard = [this] { return openGuard().round(_round); },
        .keepAlive = [this] { return _keepAlive(); },
    };
}

ChatHistory::Port ChatController::_historyPort() {
    // This runs while _history is being constructed, before _sending, _composerTranslation and
    // _aiHost exist. The closures may mention those members but must not be called until
    // construction has finished; _context, _messages and _conversation are declared earlier and
    // are ready.
    return {
        .conversation = _conversation,
        .messages = _messages,
        .api = _context.api,
        .closed = [this] { return isControllerClosed(); },
        .isWaiting = [this] { return _isWaiting(); },
        .guard = [this] { return _guard(); },
        .guardHolds = [this] { return _guardHolds(); },
        .newRound =
            [this] {
                // The order matters: a guard taken before the advance would belong to the round
                // that just ended and fail its first check. Storing it in _scopeGuard is also what
                // lets live messages in again after clearCurrentConversation().
                _round.advance();
                _scopeGuard = _guard();
                return *_scopeGuard;
            },
        .keepAlive = [this] { return _keepAlive(); },
        .userId = &ChatController::userId,
        .senderId = &ChatController::_imUserId,
        .recordStatus = [this](const MessageModel& message) { _statusCache->record(message); },
        .storedStatus = [this](const QString& id) { return _statusCache->value(id); },
        .confirmSend = [this](const MessageModelPtr& message) { return _sending.confirm(message); },
        .expireSends = [this] { _sending.expire(); },
        .autoTranslate = [this](const MessageModelPtr& message) { tryAutoTranslate(message); },
        .rowsAdded = [this] { _prunePendingQuotes(); },
        .lastLiveLossAt = [this]() -> qint64 {
            // Without a hub the answer is 0, the same as for no known loss.
            const auto hub = _hub();
            return hub ? hub->lastLiveLossAt() : 0;
        },
    };
}

ChatSending::Port ChatController::_sendingPort() {
    // _sending is declared after _history, so the history it calls for storing and look-ups
    // already exists. An outgoing message is shown through _processNewMessage(), the same path a
    // live one takes to the top of the list.
    return {
        .conversation = _conversation,
        .messages = _messages,
        .api = _context.api,
        .broker = _context.broker,
        .timing = _context.timing,
        .closed = [this] { return isControllerClosed(); },
        .canSend = [this] { return canSendMessages(); },
        .guard = [this] { return _guard(); },
        .keepAlive = [this] { return _keepAlive(); },
        .userId = &ChatController::userId,
        .senderId = &ChatController::_imUserId,
        .senderFullName = &ChatController::_senderFullName,
        .inputText = [this] { return _inputText; },
        .clearComposer =
            [this] {
                // _inputText is emptied before the document, and _setComposerText() mutes the
                // document's signal, so clearing does not come back as typed input.
                _set(_inputText, QString(), &ChatController::inputTextChanged);
                _setComposerText(QString());
            },
        .clearTranslation = [this] { clearTranslation(); },
        .show = [this](const MessageModelPtr& message) { _processNewMessage(message); },
        .recordStatus = [this](const MessageModel& message) { _statusCache->record(message); },
        .store = [this](const MessageList& messages) { _history.storeLive(messages); },
        .reportFailed = _context.sendFailed,
        .awaitsCatchUp = [this](const MessageModel& pending) { return _history.awaitsCatchUp(pending); },
        .lookedUpSince = [this](qint64 at) { return _history.lookedUpSince(at); },
        .lookUp = [this] { _history.lookUpOverdueSends(); },
    };
}

// ----- Guards and shared look-ups -----

std::optional<QString> ChatController::userId() {
    // A stored user with an empty id is treated like no user at all.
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
    // The first name is required and the last name is optional. "Ann" with no last name gives "Ann
    // " and is trimmed to "Ann"; a last name alone gives none.
    if (!user || !user->firstname)
        return std::nullopt;
    return (*user->firstname + QLatin1Char(' ') + user->lastname.value_or(QString())).trimmed();
}

std::shared_ptr<MainController> ChatController::_hub() const {
    // The hub connected in onInit() wins while it lives; otherwise the context is asked, and the
    // result may be null, so callers must test it.
    if (auto hub = _hubRef.lock())
        return hub;
    return _context.hub ? _context.hub() : nullptr;
}

// Returns "" when the user id is missing or either segment is unfit for a topic. For user u1 and
// recipient r1 the result ends in users/u1/messages/r1/clientadded. An empty recipient is let
// through the check.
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

// No contact, or a contact without a status, counts as not waiting.
bool ChatController::_isWaitingRequest(const ContactsModel* contact) {
    return contact && contact->requestStatus && *contact->requestStatus == ContactsModel::kRequestWaiting;
}

bool ChatController::isOwnMessage(const MessageModel& message) const {
    // While the own id is unknown it is "", and without the first test a message with an empty
    // sender would pass as the agent's own.
    const QString own = _messages.ownSenderId();
    return !own.isEmpty() && message.sender && *message.sender == own;
}

void ChatController::setLeadId(std::optional<QString> leadId) {
    if (leadId == _conversation.leadId)
        return;
    _conversation.leadId = std::move(leadId);
    Q_EMIT conversationChanged();
}

// The text property cannot express "none", so "" stands for it, matching what leadIdText() returns
// for an absent id.
void ChatController::setLeadIdText(const QString& leadId) {
    setLeadId(leadId.isEmpty() ? std::nullopt : std::optional<QString>(leadId));
}

// ----- Composer document -----

void ChatController::_setComposerText(const QString& text) {
    // Replacing the text resets the undo history and the caret, so an equal text is left
    // untouched.
    if (_composer->toPlainText() == text)
        return;
    // setPlainText() emits contentsChanged before it returns. The flag makes _onComposerChanged()
    // ignore that signal; otherwise text set by the program would be handled as if the user had
    // typed it.
    _composerSync = true;
    _composer->setPlainText(text);
    _composerSync = false;
}

void ChatController::_onComposerChanged() {
    if (_composerSync || isControllerClosed())
        return;
    // contentsChanged is also emitted for formatting changes, so only a real difference in the
    // text is passed on.
    const QString text = _composer->toPlainText();
    if (text != _inputText)
        changeInputText(text);
}

// ----- Conversation -----

bool ChatController::canSendMessages() const {
    if (isControllerClosed() || !_conversation.contact)
        return false;
    // A waiting request cannot be answered, and a served one only by its participants: with
    // participants u1 and u2, user u3 gets false. Any other status, or none, allows sending.
    const auto& status = _conversation.contact->requestStatus;
    if (status && *status == ContactsModel::kRequestWaiting)
        return false;
    if (!status || *status != ContactsModel::kRequestServed)
        return true;
    const auto im = _imUserId();
    return nonEmpty(im) && _conversation.contact->participants.contains(*im);
}

QCoro::Task<void> ChatController::loadForContact(ContactsModelPtr contact, std::optional<QString> projectId) {
    if (isControllerClosed() || !contact)
        co_return;
    // The coroutine holds a reference to its own controller, so members stay valid when it
    // resumes.
    auto self = selfAs<ChatController>();
    const WaitGuard alive = WaitGuard::of(this);
    const std::optional<QString> project = projectId ? projectId : _selectedProjectId();
    // A draft survives only when the same project and request are opened again and the old guard
    // still holds, which includes an unchanged session. It must be read before
    // clearCurrentConversation(), which empties the composer and drops that guard.
    QString keptText;
    if (project == _conversation.projectId && contact->requestId() == _conversation.requestId &&
        _guardHolds())
        keptText = _composer->toPlainText();
    clearCurrentConversation();
    _conversation.contact = contact;
    _conversation.projectId = project;
    _conversation.requestId = contact->requestId();
    _conversation.recipient = contact->recipient;
    _conversation.leadId = contact->leadId;
    Q_EMIT conversationChanged();
    _composerTranslation.loadTargets();
    spawn(loadAiHostStatus());
    // conversationChanged runs the connected slots at once, and one of them may have closed the
    // controller.
    if (!alive || isControllerClosed())
        co_return;
    // Returning here leaves the contact set but _scopeGuard empty, so nothing is fetched and live
    // messages are ignored until a load succeeds in starting a round.
    if (!_conversation.projectId) {
        Logger::e(kChat, QStringLiteral("❌ loadForContact 失败: projectId 为空"));
        co_return;
    }
    // A waiting request may have no recipient yet; any other conversation needs one to match its
    // live messages.
    if (!_isWaiting() && !nonEmpty(_conversation.recipient)) {
        Logger::e(kChat, QStringLiteral("❌ loadForContact 失败: recipient 为空"));
        co_return;
    }
    // Read again for each conversation, since the stored id may have changed after onInit().
    _messages.setOwnSenderId(_imUserId().value_or(QString()));
    auto hub = _hub();
    if (hub)
        hub->setOpenConversationKey(_conversation.recipient);
    _history.open();
    clearQuoteMessage();
    // Assigned directly and not through _set(), so that inputTextChanged is emitted even when the
    // text is the same as before.
    _inputText = keptText;
    _setComposerText(keptText);
    Q_EMIT inputTextChanged();
    _messages.clear();
    const QString recipient = _conversation.recipient.value_or(QString());
    if (hub)
        hub->unreadCounts()->remove(recipient);
    // The stored count is cleared separately from the hub's count in memory. A storage failure is
    // only logged, so it cannot keep the conversation from opening.
    if (!recipient.isEmpty()) {
        try {
            StorageService::clearUnreadCount(*_conversation.projectId, recipient);
        } catch (...) {
            Logger::e(kChat, QStringLiteral("清除未读数失败"), std::current_exception());
        }
    }
    // Must follow the removal above, or the badge would still include the messages of the
    // conversation just opened.
    if (hub && _context.updateBadge)
        _context.updateBadge(hub->unreadCounts()->total());
    auto fetching = fetchMessages(_conversation.projectId, _conversation.requestId);
    co_await fetching;
}

void ChatController::clearCurrentConversation() {
    if (isControllerClosed())
        return;
    // Comes first so that work waiting for the old conversation is already invalid while its state
    // is taken apart.
    _round.advance();
    _history.stopRequestFeed();
    // From here until the next round starts, _guardHolds() is false and live messages are dropped,
    // so none can land in a list that belongs to no conversation.
    _scopeGuard.reset();
    _quoteRetryTimer.stop();
    _pendingQuoteIds.clear();
    _quoteRetryAttempts = 0;
    _composerTranslation.stopDebounce();
    _sending.forget();
    // The fields are emptied before the signals further down, so a slot that reads the contact or
    // the ids finds none and not a half-cleared mixture.
    _conversation.contact.reset();
    _conversation.projectId.reset();
    _conversation.requestId.reset();
    _conversation.recipient.reset();
    _conversation.leadId.reset();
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
    // Emitted last, when the list, the composer and the parts have all been reset.
    Q_EMIT conversationChanged();
}

// ----- Composer and sending -----

void ChatController::clearQuoteMessage() {
    _sending.setQuote(nullptr);
}

void ChatController::composerFocusChanged(bool focused) {
    // Only gaining the focus brings the newest message into view; losing it changes nothing.
    if (focused && !isControllerClosed())
        _sending.jumpToNewestLater();
}

void ChatController::unfocusComposer() {
    Q_EMIT composerUnfocusRequested();
}

void ChatController::scrollToMessage(const QString& messageId) {
    const int row = _messages.rowOfId(messageId);
    if (row < 0)
        return;
    // With an alignment of 0.3 the row's top lies 30% of the viewport from the newest edge, which
    // is 180 pixels in a viewport of 600.
    Q_EMIT scrollToRowRequested(row, 0.3, int(_context.timing.scrollDuration.count()));
}

// The request slots start a task and return at once. Nobody receives the task's result, so the
// view learns the outcome from the properties and signals.
void ChatController::requestImageUpload(const QString& filePath) {
    spawn(uploadImage(filePath));
}

void ChatController::requestVideoUpload(const QString& filePath) {
    spawn(uploadVideo(filePath));
}

void ChatController::requestAiHostReload() {
    spawn(loadAiHostStatus());
}

void ChatController::requestAiHostToggle() {
    spawn(toggleAiHost());
}

// ----- History -----

QCoro::Task<void> ChatController::fetchMessages(std::optional<QString> projectId,
                                                std::optional<QString> requestId) {
    return _history.fetch(std::move(projectId), std::move(requestId));
}

QCoro::Task<void> ChatController::retryMessages() {
    // Repeats the load with the ids of the conversation open now, so there is no need to remember
    // those of the failed attempt.
    auto fetching = fetchMessages(_conversation.projectId, _conversation.requestId);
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
    // Two shapes are accepted: an object with a "messages" array gives one item per element, and
    // any other value is taken as a single item. Null or undefined gives no items, and items that
    // are not objects are skipped in the loop.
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
        // The receipt is sent before the message is filtered, so a message that is a duplicate or
        // belongs to another conversation is acknowledged as well. The id falls back from
        // messageId to id, then to "".
        if (_context.broker) {
            const QString id = message->messageId.value_or(message->id.value_or(QString()));
            _context.broker->ackReceivedMessage(topic.conversWith, id, message->sender);
        }
        _handleNewMessage(message);
        // Handling a message emits signals, and a slot may close the controller; the remaining
        // items are then dropped.
        if (isControllerClosed())
            return;
    }
}

void ChatController::_handleNewMessage(const MessageModelPtr& message) {
    // The hub and the broker may deliver the same message. The first delivery adds a row, and the
    // second finds it by id below and is merged.
    if (!message || _isWaiting() || !_guardHolds())
        return;
    // The message's own project id comes first. Only when it is missing and the open project has
    // an object id is one extracted from the recipient, then from conversWith. If none is found,
    // the project test is passed over and the recipient decides alone.
    std::optional<QString> project = message->attributes ? message->attributes->projectId : std::nullopt;
    if (!project && ConversationProjectIds::isObjectId(_conversation.projectId)) {
        project = ConversationProjectIds::extractTicketProjectId(message->recipient);
        if (!project)
            project = ConversationProjectIds::extractTicketProjectId(message->conversWith);
    }
    if (project && project != _conversation.projectId)
        return;
    if (message->isSystemMessage())
        return;
    if (message->recipient != _conversation.recipient)
        return;

    // An empty id is never looked up, so such a message is treated as not yet shown.
    const MessageModelPtr known =
        message->messageId && !message->messageId->isEmpty() ? _messages.find(*message->messageId) : nullptr;
    if (!known) {
        // True means the message is the server's echo of a pending send. Its row is already in the
        // list, and going on would show it twice.
        if (_sending.confirm(message))
            return;
        _statusCache->record(*message);
        _processNewMessage(message);
        return;
    }
    // The shown object itself came back, so there is nothing to merge.
    if (known == message)
        return;
    // Updates the shown object in place, which keeps pointers to it valid. When nothing changed,
    // the redraw and the writes below are skipped.
    if (!MessageUtils::applyUpdate(*known, *message))
        return;
    _history.noteLiveChange(message);
    _messages.messageChanged(known.get());
    _statusCache->record(*known);
    _history.storeLive({known});
}

void ChatController::_processNewMessage(const MessageModelPtr& message) {
    // Row 0 is the newest. The row is added before the quote check below, which searches the list.
    _messages.prepend(message);
    _history.noteLiveArrival(message);
    if (!_isWaiting())
        _history.storeLive({message});
    tryAutoTranslate(message);
    const QString quoted = message->metadata && message->metadata->context
                               ? message->metadata->context->messageId.value_or(QString())
                               : QString();
    // The quoted message is probably older than the loaded pages. Its id is remembered, and older
    // pages are fetched until it appears or the attempts run out.
    if (!quoted.isEmpty() && !_messages.contains(quoted)) {
        _pendingQuoteIds.insert(quoted);
        _scheduleQuoteRetry();
    }
}

void ChatController::_prunePendingQuotes() {
    // erase() returns the next iterator, so the loop must not advance again after removing an id.
    for (auto it = _pendingQuoteIds.begin(); it != _pendingQuoteIds.end();)
        it = _messages.contains(*it) ? _pendingQuoteIds.erase(it) : std::next(it);
    // Once every quote is found the count starts over, so a later quote gets the full number of
    // attempts.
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
    // The count is shared by all pending quotes. With a limit of 3, attempts 1 to 3 may fetch a
    // page and the fourth gives up. An attempt that finds another page still loading is counted
    // too.
    ++_quoteRetryAttempts;
    auto giveUp = [this] {
        _pendingQuoteIds.clear();
        _quoteRetryAttempts = 0;
    };
    // The message may have arrived by another load since the timer was set, and then no page needs
    // fetching.
    _prunePendingQuotes();
    if (_pendingQuoteIds.isEmpty())
        co_return;
    if (_quoteRetryAttempts > _context.timing.quoteRetryAttempts || !_history.hasMore()) {
        giveUp();
        co_return;
    }
    // Another load of older messages is under way and may bring the quoted one, so this attempt
    // only sets the timer again.
    if (_history.isLoadingMore()) {
        _scheduleQuoteRetry();
        co_return;
    }
    auto pulling = pullHistoryMessage();
    co_await pulling;
    // If the conversation changed during the wait, the pending ids now belong to a different one
    // and must not be touched.
    if (!guard)
        co_return;
    _prunePendingQuotes();
    if (_pendingQuoteIds.isEmpty())
        co_return;
    // Another page is tried only after the delay. At the end of the history the ids are dropped,
    // because no older page could contain them.
    if (_history.hasMore())
        _scheduleQuoteRetry();
    else
        giveUp();
}

} // namespace korva
