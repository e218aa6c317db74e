#include "controllers/chat_controller.h"
#include "controllers/chat_log_tag.h"

#include "controllers/main_controller.h"
#include "controllers/message_utils.h"
#include "l10n/app_translations.h"
#include "live/message_cache_service.h"
#include "live/mqtt_service.h"
#include "models/conversation_utils.h"
#include "models/project_info_model.h"
#include "models/user_info_model.h"
#include "storage/storage_service.h"
#include "utils/async.h"
#include "utils/iso_date_time.h"
#include "utils/logger.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QPlainTextDocumentLayout>
#include <QPointer>

#include <algorithm>
#include <deque>

namespace korva {

namespace {

bool nonEmpty(const std::optional<QString>& text) {
    return text && !text->isEmpty();
}

std::optional<QString> storedLoginToken() {
    try {
        return StorageService::loginToken();
    } catch (...) {
        return std::nullopt;
    }
}
} // namespace

// The controller's cache writes, one after another in the order they were queued. Shared
// with the running drain, so a controller that goes while a write runs leaves it intact.
// A write belongs to the session it was queued in: once that session is wiped (logout, a
// new sign-in) it is dropped, so nothing of it comes back after the wipe.
struct ChatController::CacheQueue {
    struct Job {
        QString scopeId;
        QString conversationId;
        MessageList messages;
        bool replace = false; // the messages become the conversation's whole cached run
        std::optional<QString> session;
        std::shared_ptr<Completion> done = std::make_shared<Completion>();
        std::optional<MessageList> result;
    };
    std::shared_ptr<MessageCacheService> cache;
    std::deque<std::shared_ptr<Job>> jobs;
    bool draining = false;

    static QCoro::Task<void> drain(std::shared_ptr<CacheQueue> queue) {
        queue->draining = true;
        while (!queue->jobs.empty()) {
            const std::shared_ptr<Job> job = queue->jobs.front();
            queue->jobs.pop_front();
            if (storedLoginToken() != job->session) {
                job->done->finish();
                continue;
            }
            try {
                auto merging = job->replace
                                   ? queue->cache->replace(job->scopeId, job->conversationId, job->messages)
                                   : queue->cache->merge(job->scopeId, job->conversationId, job->messages);
                job->result = co_await merging;
            } catch (const std::exception& error) {
                Logger::e(kChat, QStringLiteral("消息缓存写入失败"), error);
            } catch (...) {
                Logger::e(kChat, QStringLiteral("消息缓存写入失败"));
            }
            job->done->finish();
        }
        queue->draining = false;
    }

    std::shared_ptr<Job> push(QString scopeId, QString conversationId, MessageList messages,
                              const std::shared_ptr<CacheQueue>& self, bool replace = false) {
        auto job = std::make_shared<Job>();
        job->scopeId = std::move(scopeId);
        job->conversationId = std::move(conversationId);
        job->messages = std::move(messages);
        job->replace = replace;
        job->session = storedLoginToken();
        jobs.push_back(job);
        if (!draining)
            spawn(drain(self));
        return job;
    }
};

// ----- Construction and hooks -----

ChatController::ChatController(ChatContext context, QObject* parent)
    : _context(std::move(context))
    , _composer(new QTextDocument(this))
    , _cacheQueue(std::make_shared<CacheQueue>())
    , _statusCache(new MessageStatusCache(this)) {
    if (parent)
        setParent(parent);
    _cacheQueue->cache = std::make_shared<MessageCacheService>(_context.cacheFolder);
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
    _scopeGuard = _makeGuard();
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
        _reconnectedConnection = QObject::connect(hub.get(), &MainController::liveReconnected, this,
                                                  [this] { _onLiveReconnected(); });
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
    ++_generation;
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
    try {
        const auto user = StorageService::userInfo();
        if (user && nonEmpty(user->id))
            return user->id;
    } catch (...) {
    }
    return std::nullopt;
}

std::optional<QString> ChatController::_imUserId() {
    try {
        return StorageService::readString(QLatin1String(StorageService::kImUserId));
    } catch (...) {
        return std::nullopt;
    }
}

std::optional<QString> ChatController::_selectedProjectId() {
    try {
        const auto project = StorageService::selectedProject();
        if (project && project->idProject && project->idProject->id)
            return project->idProject->id;
    } catch (...) {
    }
    return std::nullopt;
}

std::optional<QString> ChatController::_senderFullName() {
    std::optional<UserInfoModel> user;
    try {
        user = StorageService::userInfo();
    } catch (...) {
    }
    if (!user || !user->firstname)
        return std::nullopt;
    return (*user->firstname + QLatin1Char(' ') + user->lastname.value_or(QString())).trimmed();
}

ChatController::ScopeGuard ChatController::_makeGuard() const {
    ScopeGuard guard;
    guard.generation = _generation;
    guard.userId = userId();
    try {
        guard.authToken = StorageService::loginToken();
    } catch (...) {
    }
    guard.imUserId = _imUserId();
    guard.projectId = _projectId;
    guard.requestId = _requestId;
    guard.selectedProjectId = _selectedProjectId();
    return guard;
}

bool ChatController::_holds(const ScopeGuard& guard) const {
    if (isControllerClosed() || guard.generation != _generation)
        return false;
    if (guard.projectId != _projectId || guard.requestId != _requestId)
        return false;
    std::optional<QString> token;
    try {
        token = StorageService::loginToken();
    } catch (...) {
    }
    return guard.userId == userId() && guard.authToken == token && guard.imUserId == _imUserId() &&
           guard.selectedProjectId == _selectedProjectId();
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
    return contact && contact->requestStatus && *contact->requestStatus == 100;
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
    if (status && *status == 100)
        return false;
    if (!status || *status != 200)
        return true;
    const auto im = _imUserId();
    return nonEmpty(im) && _contact->participants.contains(*im);
}

QCoro::Task<void> ChatController::loadForContact(ContactsModelPtr contact, std::optional<QString> projectId) {
    if (isControllerClosed() || !contact)
        co_return;
    auto self = selfAs<ChatController>();
    QPointer<ChatController> alive(this);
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
    _set(_hasMoreHistory, true, &ChatController::hasMoreHistoryChanged);
    _set(_isEmptyConversation, false, &ChatController::isEmptyConversationChanged);
    clearQuoteMessage();
    _inputText = keptText;
    _setComposerText(keptText);
    Q_EMIT inputTextChanged();
    _messages.clear();
    const QString recipient = _recipient.value_or(QString());
    if (hub) {
        hub->unreadCounts()->remove(recipient);
        if (!recipient.isEmpty()) {
            try {
                StorageService::clearUnreadCount(*_projectId, recipient);
            } catch (const std::exception& error) {
                Logger::e(kChat, QStringLiteral("清除未读数失败"), error);
            }
        }
        if (_context.updateBadge)
            _context.updateBadge(hub->unreadCounts()->total());
    } else if (!recipient.isEmpty()) {
        try {
            StorageService::clearUnreadCount(*_projectId, recipient);
        } catch (...) {
        }
    }
    auto fetching = fetchMessages(_projectId, _requestId);
    co_await fetching;
}

void ChatController::clearCurrentConversation() {
    if (isControllerClosed())
        return;
    ++_generation;
    if (_requestMessages)
        _requestMessages->stop();
    _scopeGuard.reset();
    _set(_loadError, std::optional<QString>(), &ChatController::loadErrorChanged);
    _quoteRetryTimer.stop();
    _pendingQuoteIds.clear();
    _quoteRetryAttempts = 0;
    _composerTranslation.stopDebounce();
    _sending.forget();
    _loadUpdates.clear();
    _loadUpdatesActive = false;
    _heldCacheWrites.reset();
    _cacheJoined = false;
    _contact.reset();
    _projectId.reset();
    _requestId.reset();
    _recipient.reset();
    _leadId.reset();
    if (auto hub = _hub())
        hub->setOpenConversationKey(std::nullopt);
    _messages.clear();
    _set(_isLoading, false, &ChatController::isLoadingChanged);
    _set(_isLoadingMore, false, &ChatController::isLoadingMoreChanged);
    _sending.setSending(false);
    _set(_hasMoreHistory, false, &ChatController::hasMoreHistoryChanged);
    _set(_isEmptyConversation, false, &ChatController::isEmptyConversationChanged);
    _endScrollRunning = false;
    clearQuoteMessage();
    _set(_inputText, QString(), &ChatController::inputTextChanged);
    _setComposerText(QString());
    clearTranslation();
    _aiHost.drop(false);
    Q_EMIT conversationChanged();
}

// ----- History -----

std::optional<QString> ChatController::_cacheScopeId() const {
    if (auto user = userId())
        return user;
    const auto im = _imUserId();
    return nonEmpty(im) ? im : std::nullopt;
}

std::optional<QString> ChatController::_cacheConversationId() const {
    QString key;
    if (nonEmpty(_recipient))
        key = *_recipient;
    else if (nonEmpty(_requestId))
        key = *_requestId;
    else
        return std::nullopt;
    if (nonEmpty(_projectId))
        return *_projectId + QLatin1Char('_') + key;
    return key;
}

bool ChatController::_isCacheable(const MessageModel& message) {
    if (message.isSystemMessage())
        return false;
    if (message.id && message.id->startsWith(QLatin1String("temp_")))
        return false;
    return !message.identityIds().isEmpty() ||
           (message.clientMessageId && !message.clientMessageId->isEmpty());
}

void ChatController::_enqueueCacheWrite(const std::optional<QString>& scopeId,
                                        const std::optional<QString>& conversationId,
                                        const MessageList& messages) {
    if (!nonEmpty(scopeId) || !nonEmpty(conversationId))
        return;
    MessageList kept;
    for (const auto& m : messages)
        if (m && _isCacheable(*m))
            kept.append(m);
    if (kept.isEmpty())
        return;
    _cacheQueue->push(*scopeId, *conversationId, std::move(kept), _cacheQueue);
}

void ChatController::_storeLive(const MessageList& messages) {
    if (_heldCacheWrites) {
        for (const auto& m : messages)
            if (m && _isCacheable(*m))
                _heldCacheWrites->append(m);
        return;
    }
    // Stored above a cached run that may end long before them, they would leave a hole.
    if (_cacheJoined)
        _enqueueCacheWrite(_cacheScopeId(), _cacheConversationId(), messages);
}

void ChatController::_reapplyLoadUpdates() {
    for (const auto& update : std::as_const(_loadUpdates)) {
        const MessageModelPtr known =
            update->messageId && !update->messageId->isEmpty() ? _messages.find(*update->messageId) : nullptr;
        if (known && known != update && _applyUpdate(*known, *update))
            _messages.messageChanged(known.get());
    }
    _loadUpdates.clear();
}

QCoro::Task<std::optional<ChatController::MessageList>>
ChatController::_queuedMerge(QString scopeId, QString conversationId, MessageList messages, bool replace) {
    const auto queue = _cacheQueue;
    const auto job =
        queue->push(std::move(scopeId), std::move(conversationId), std::move(messages), queue, replace);
    auto waiting = job->done->wait();
    co_await waiting;
    co_return job->result;
}

void ChatController::_backfillHistoryStatus(const MessageList& messages) {
    const auto im = _imUserId();
    if (!nonEmpty(im))
        return;
    for (const auto& m : messages) {
        if (!m || m->status || !m->sender || *m->sender != *im)
            continue;
        const OptText& id = m->messageId ? m->messageId : m->id;
        if (!id)
            continue;
        if (const auto status = _statusCache->value(*id))
            m->status = status;
    }
}

QList<ChatController::TransientEntry> ChatController::_snapshotTransientFields() const {
    QList<TransientEntry> snapshot;
    for (const auto& m : _messages.items()) {
        if (!m->translatedText && !m->translatedFrom && !m->translatedTo && !m->isTranslating.value_or(false))
            continue;
        snapshot.append({m->identityIds(), m->clientMessageId, m->translatedText, m->translatedFrom,
                         m->translatedTo, m->isTranslating});
    }
    return snapshot;
}

void ChatController::_restoreTransientFields(const QList<TransientEntry>& snapshot) {
    if (snapshot.isEmpty())
        return;
    QHash<QString, MessageModel*> byClientId;
    for (const auto& m : _messages.items())
        if (m->clientMessageId && !m->clientMessageId->isEmpty() && !byClientId.contains(*m->clientMessageId))
            byClientId.insert(*m->clientMessageId, m.get());
    for (const TransientEntry& entry : snapshot) {
        MessageModel* target = nullptr;
        int bestRow = -1;
        for (const QString& id : entry.ids) {
            const auto found = _messages.find(id);
            const int row = _messages.rowOf(found.get());
            if (found && (bestRow < 0 || row < bestRow)) {
                target = found.get();
                bestRow = row;
            }
        }
        if (!target && entry.clientMessageId && !entry.clientMessageId->isEmpty())
            target = byClientId.value(*entry.clientMessageId);
        if (!target)
            continue;
        bool changed = false;
        auto fill = [&changed](auto& field, const auto& value) {
            if (!field && value) {
                field = value;
                changed = true;
            }
        };
        fill(target->translatedText, entry.translatedText);
        fill(target->translatedFrom, entry.translatedFrom);
        fill(target->translatedTo, entry.translatedTo);
        fill(target->isTranslating, entry.isTranslating);
        if (changed)
            _messages.messageChanged(target);
    }
}

QSet<const MessageModel*> ChatController::_rowSnapshot() const {
    QSet<const MessageModel*> rows;
    rows.reserve(_messages.count());
    for (const auto& m : _messages.items())
        rows.insert(m.get());
    return rows;
}

void ChatController::_replaceMessages(MessageList messages, const QSet<const MessageModel*>& before,
                                      bool keepOlder) {
    // Rows that came in while the new list was being made stay unless the new list has them:
    // those above the old rows (live messages, own and failed sends) on top, those below
    // them (a page of older history) at the end.
    MessageList above;
    MessageList below;
    bool pastOld = false;
    for (const auto& m : _messages.items()) {
        if (before.contains(m.get())) {
            pastOld = true;
            continue;
        }
        (pastOld ? below : above).append(m);
    }
    if (!above.isEmpty() || !below.isEmpty()) {
        QSet<QString> ids;
        for (const auto& other : std::as_const(messages))
            for (const QString& id : other->identityIds())
                ids.insert(id);
        const auto missing = [&ids](const MessageModelPtr& m) {
            const QStringList own = m->identityIds();
            return std::none_of(own.cbegin(), own.cend(),
                                [&ids](const QString& id) { return ids.contains(id); });
        };
        MessageList top;
        for (const auto& m : std::as_const(above))
            if (missing(m))
                top.append(m);
        if (keepOlder)
            for (const auto& m : std::as_const(below))
                if (missing(m))
                    messages.append(m);
        messages = top + messages;
    }
    _messages.replaceAll(std::move(messages));
}

void ChatController::_prunePendingQuotes() {
    for (auto it = _pendingQuoteIds.begin(); it != _pendingQuoteIds.end();)
        it = _messages.contains(*it) ? _pendingQuoteIds.erase(it) : std::next(it);
    if (_pendingQuoteIds.isEmpty())
        _quoteRetryAttempts = 0;
}

void ChatController::_processHistoryMessage(const MessageList& messages) {
    if (messages.isEmpty())
        return;
    MessageList collected;
    QSet<QString> seen;
    for (const auto& m : messages) {
        if (!m || m->isSystemMessage())
            continue;
        const QString id = m->messageId.value_or(QString());
        if (!id.isEmpty() && (_messages.contains(id) || seen.contains(id)))
            continue;
        if (!id.isEmpty())
            seen.insert(id);
        collected.append(m);
    }
    if (collected.isEmpty())
        return;
    MessageUtils::reverseSortMessages(collected);
    _backfillHistoryStatus(collected);
    _messages.appendPage(collected);
    _prunePendingQuotes();
}

namespace {

// The result of work started now and awaited later (or never).
template <typename T> struct Started {
    std::shared_ptr<Completion> done = std::make_shared<Completion>();
    std::optional<T> value;
    std::exception_ptr error;
};

template <typename T> QCoro::Task<void> runInto(std::shared_ptr<Started<T>> started, QCoro::Task<T> task) {
    try {
        started->value = co_await std::move(task);
    } catch (...) {
        started->error = std::current_exception();
    }
    started->done->finish();
}

// One history page through the safe call without error display; a failure after the load
// stopped mattering gives an empty page and reaches nobody.
QCoro::Task<std::optional<QList<MessageModelPtr>>> safePage(std::shared_ptr<ChatApi> api,
                                                            std::function<bool()> stillWanted,
                                                            QString conversationId, qint64 time,
                                                            QString user) {
    auto action = [api, stillWanted, conversationId, time, user]() -> QCoro::Task<QList<MessageModelPtr>> {
        std::exception_ptr failure;
        QList<MessageModelPtr> page;
        try {
            auto call = api->getMessages(conversationId, time, user);
            page = co_await call;
        } catch (...) {
            failure = std::current_exception();
        }
        if (failure) {
            if (!stillWanted())
                co_return QList<MessageModelPtr>{};
            std::rethrow_exception(failure);
        }
        co_return page;
    };
    auto calling = runSafeCall(action, std::nullopt, false);
    co_return co_await calling;
}

} // namespace

QCoro::Task<void> ChatController::fetchMessages(std::optional<QString> projectId,
                                                std::optional<QString> requestId) {
    if (isControllerClosed())
        co_return;
    auto self = selfAs<ChatController>();
    auto fetching = _runFetch(std::move(projectId), std::move(requestId));
    co_await fetching;
}

QCoro::Task<void> ChatController::_runFetch(std::optional<QString> projectId,
                                            std::optional<QString> requestId) {
    QPointer<ChatController> alive(this);
    ++_generation;
    if (_requestMessages)
        _requestMessages->stop();
    const ScopeGuard guard = _makeGuard();
    _scopeGuard = guard;
    _set(_loadError, std::optional<QString>(), &ChatController::loadErrorChanged);
    _set(_isLoading, true, &ChatController::isLoadingChanged);
    _set(_isLoadingMore, false, &ChatController::isLoadingMoreChanged);
    auto holds = [this, alive, guard] { return alive && _holds(guard); };

    if (_isWaiting()) {
        _set(_hasMoreHistory, false, &ChatController::hasMoreHistoryChanged);
        _set(_isEmptyConversation, false, &ChatController::isEmptyConversationChanged);
        const auto onWaiting = [this, holds] {
            if (!holds())
                return;
            _set(_loadError, std::optional<QString>(), &ChatController::loadErrorChanged);
            _set(_isLoading, true, &ChatController::isLoadingChanged);
            _set(_isEmptyConversation, false, &ChatController::isEmptyConversationChanged);
        };
        const auto onFail = [this, holds] {
            if (!holds())
                return;
            _set(_loadError, std::optional<QString>(AppTranslations::tr(QStringLiteral("networkError"))),
                 &ChatController::loadErrorChanged);
            _set(_isLoading, false, &ChatController::isLoadingChanged);
            _set(_isEmptyConversation, false, &ChatController::isEmptyConversationChanged);
        };
        const auto onSnapshot = [this, holds](const MessageList& list) {
            if (!holds())
                return;
            const auto snapshot = _snapshotTransientFields();
            _messages.clear();
            _processHistoryMessage(list);
            _restoreTransientFields(snapshot);
            _set(_loadError, std::optional<QString>(), &ChatController::loadErrorChanged);
            _set(_isLoading, false, &ChatController::isLoadingChanged);
            _set(_isEmptyConversation, _messages.isEmpty(), &ChatController::isEmptyConversationChanged);
        };
        if (!_requestMessages) {
            onFail();
            co_return;
        }
        std::optional<QString> token;
        try {
            token = StorageService::loginToken();
        } catch (...) {
        }
        auto starting = _requestMessages->start(onFail, onWaiting, onSnapshot, projectId.value_or(QString()),
                                                requestId.value_or(QString()), token.value_or(QString()));
        co_await starting;
        co_return;
    }

    const auto user = userId();
    if (!requestId || !user || !_context.api) {
        _set(_isLoading, false, &ChatController::isLoadingChanged);
        co_return;
    }
    _set(_hasMoreHistory, true, &ChatController::hasMoreHistoryChanged);
    _loadUpdates.clear();
    _loadUpdatesActive = true;
    _heldCacheWrites = MessageList{};
    _cacheJoined = false;

    try {
        // The server page and the cache read run together.
        auto page = std::make_shared<Started<std::optional<MessageList>>>();
        spawn(runInto(page,
                      safePage(_context.api, holds, *requestId, QDateTime::currentMSecsSinceEpoch(), *user)));

        QSet<const MessageModel*> before = _rowSnapshot();
        bool cacheShown = false;
        bool cacheRead = false;
        MessageList cachedRun;
        const auto scope = _cacheScopeId();
        const auto conversation = _cacheConversationId();
        if (scope && conversation) {
            const auto cache = _cacheQueue->cache;
            MessageList cached;
            try {
                auto loading = cache->load(*scope, *conversation, kCacheLoadLimit);
                cached = co_await loading;
                cacheRead = true;
            } catch (const std::exception& error) {
                Logger::e(kChat, QStringLiteral("读取消息缓存失败"), error);
            }
            if (!holds())
                co_return;
            if (!cached.isEmpty()) {
                _backfillHistoryStatus(cached);
                cachedRun = cached;
                _replaceMessages(std::move(cached), before);
                before = _rowSnapshot();
                _set(_isLoading, false, &ChatController::isLoadingChanged);
                _set(_isEmptyConversation, false, &ChatController::isEmptyConversationChanged);
                cacheShown = true;
            }
        }

        auto answering = page->done->wait();
        co_await answering;
        if (!holds())
            co_return;
        if (page->error)
            std::rethrow_exception(page->error);
        const std::optional<MessageList> answer = page->value ? *page->value : std::nullopt;
        if (!answer) {
            // Live messages go into the cache only on top of a run that reaches them.
            _heldCacheWrites.reset();
            _cacheJoined = cacheRead && !cacheShown;
            _loadUpdates.clear();
            _loadUpdatesActive = false;
            if (cacheShown)
                _set(_isEmptyConversation, _messages.isEmpty(), &ChatController::isEmptyConversationChanged);
            else if (_messages.isEmpty())
                _set(_loadError, std::optional<QString>(AppTranslations::tr(QStringLiteral("networkError"))),
                     &ChatController::loadErrorChanged);
        } else {
            MessageList kept;
            for (const auto& m : *answer)
                if (m && !m->isSystemMessage())
                    kept.append(m);
            _backfillHistoryStatus(kept);
            // A newest page that does not reach the cached run would leave a hole between
            // them: it starts a new run, and paging goes on from its oldest message.
            const bool gap = cacheShown && !MessageUtils::joinsOlderRun(kept, cachedRun);
            MessageList toStore = kept;
            if (_heldCacheWrites)
                toStore += *_heldCacheWrites;
            _heldCacheWrites.reset();
            std::optional<MessageList> merged;
            if (scope && conversation) {
                _cacheJoined = true;
                auto merging = _queuedMerge(*scope, *conversation, toStore, gap);
                merged = co_await merging;
                if (!holds())
                    co_return;
                _cacheJoined = bool(merged);
            }
            // Taken now, not before the merge: a translation that ended meanwhile counts.
            const auto snapshot = _snapshotTransientFields();
            if (merged) {
                if (!merged->isEmpty() || !cacheShown)
                    _replaceMessages(std::move(*merged), before, !gap);
                if (gap)
                    ++_runEpoch;
                _reapplyLoadUpdates();
                _restoreTransientFields(snapshot);
                for (const auto& m : _messages.items())
                    _statusCache->record(*m);
                _prunePendingQuotes();
            } else {
                // No cache, or its merge failed: the server's page as it came.
                MessageList shown;
                QSet<QString> seen;
                for (const auto& m : kept) {
                    const QString id = m->messageId.value_or(QString());
                    if (!id.isEmpty() && seen.contains(id))
                        continue;
                    seen.insert(id);
                    shown.append(m);
                }
                MessageUtils::reverseSortMessages(shown);
                _replaceMessages(std::move(shown), before);
                _reapplyLoadUpdates();
                _restoreTransientFields(snapshot);
                _prunePendingQuotes();
            }
            _set(_isEmptyConversation, _messages.isEmpty(), &ChatController::isEmptyConversationChanged);
        }
    } catch (const std::exception& error) {
        Logger::e(kChat, QStringLiteral("加载消息失败"), error);
    } catch (...) {
        Logger::e(kChat, QStringLiteral("加载消息失败"));
    }
    if (holds()) {
        if (_heldCacheWrites) {
            _heldCacheWrites.reset();
            _cacheJoined = false;
        }
        _loadUpdates.clear();
        _loadUpdatesActive = false;
        _set(_isLoading, false, &ChatController::isLoadingChanged);
    }
}

QCoro::Task<void> ChatController::retryMessages() {
    auto fetching = fetchMessages(_projectId, _requestId);
    co_await fetching;
}

QCoro::Task<void> ChatController::pullHistoryMessage() {
    if (isControllerClosed() || _isWaiting())
        co_return;
    if (_isLoading || _isLoadingMore || !_hasMoreHistory || _messages.isEmpty())
        co_return;
    auto self = selfAs<ChatController>();
    QPointer<ChatController> alive(this);
    const ScopeGuard guard = _makeGuard();
    auto holds = [this, alive, guard] { return alive && _holds(guard); };
    const quint64 run = _runEpoch;
    _set(_isLoadingMore, true, &ChatController::isLoadingMoreChanged);
    try {
        const auto user = userId();
        if (!user || !_context.api) {
            Logger::e(kChat, QStringLiteral("用户ID为空，无法加载历史消息"));
        } else {
            const MessageModelPtr oldest = _messages.items().last();
            std::optional<qint64> time = oldest->timestamp;
            if (!time && oldest->createdAt) {
                time = parseIso8601ToMs(*oldest->createdAt);
                if (!time)
                    Logger::e(kChat, QStringLiteral("解析 createdAt 失败: ") + *oldest->createdAt);
            }
            if (!time) {
                _set(_hasMoreHistory, false, &ChatController::hasMoreHistoryChanged);
            } else {
                auto paging = safePage(_context.api, holds, _requestId.value_or(QString()), *time, *user);
                const std::optional<MessageList> page = co_await paging;
                if (!holds())
                    co_return;
                if (page && run != _runEpoch) {
                    // Older than a run that is no longer shown: the next scroll asks again.
                } else if (page) {
                    if (page->isEmpty()) {
                        _set(_hasMoreHistory, false, &ChatController::hasMoreHistoryChanged);
                    } else {
                        _processHistoryMessage(*page);
                        // Before the newest page is in, it is not known to join it.
                        if (!_loadUpdatesActive)
                            _enqueueCacheWrite(_cacheScopeId(), _cacheConversationId(), *page);
                    }
                }
            }
        }
    } catch (const std::exception& error) {
        Logger::e(kChat, QStringLiteral("加载历史消息失败"), error);
    } catch (...) {
        Logger::e(kChat, QStringLiteral("加载历史消息失败"));
    }
    if (holds())
        _set(_isLoadingMore, false, &ChatController::isLoadingMoreChanged);
}

QCoro::Task<void> ChatController::onEndScroll() {
    if (_endScrollRunning)
        co_return;
    auto self = selfAs<ChatController>();
    QPointer<ChatController> alive(this);
    _endScrollRunning = true;
    auto pulling = pullHistoryMessage();
    co_await pulling;
    if (alive)
        _endScrollRunning = false;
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
    if (_loadUpdatesActive)
        _loadUpdates.append(message);
    _messages.messageChanged(known.get());
    _statusCache->record(*known);
    _storeLive({known});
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
        _storeLive({message});
    tryAutoTranslate(message);
    const QString quoted = message->metadata && message->metadata->context
                               ? message->metadata->context->messageId.value_or(QString())
                               : QString();
    if (!quoted.isEmpty() && !_messages.contains(quoted)) {
        _pendingQuoteIds.insert(quoted);
        _scheduleQuoteRetry();
    }
}

void ChatController::_scheduleQuoteRetry() {
    _quoteRetryTimer.start(_context.timing.quoteRetry, this, [this] { spawn(_tryResolveQuotedMessages()); });
}

QCoro::Task<void> ChatController::_tryResolveQuotedMessages() {
    if (_pendingQuoteIds.isEmpty() || isControllerClosed())
        co_return;
    auto self = selfAs<ChatController>();
    QPointer<ChatController> alive(this);
    const ScopeGuard guard = _makeGuard();
    ++_quoteRetryAttempts;
    auto giveUp = [this] {
        _pendingQuoteIds.clear();
        _quoteRetryAttempts = 0;
    };
    _prunePendingQuotes();
    if (_pendingQuoteIds.isEmpty())
        co_return;
    if (_quoteRetryAttempts > _context.timing.quoteRetryAttempts || !_hasMoreHistory) {
        giveUp();
        co_return;
    }
    if (_isLoadingMore) {
        _scheduleQuoteRetry();
        co_return;
    }
    auto pulling = pullHistoryMessage();
    co_await pulling;
    if (!alive || !_holds(guard))
        co_return;
    _prunePendingQuotes();
    if (_pendingQuoteIds.isEmpty())
        co_return;
    if (_hasMoreHistory)
        _scheduleQuoteRetry();
    else
        giveUp();
}

} // namespace korva
