/*
 * Decides what stands at the bottom of the chat pane and keeps that answer in step with the
 * conversation shown. A new selection takes a ticket from _query and is put off to the next turn
 * of the event loop, where the history is loaded into the engine and _check starts. _check asks
 * the queries one after another and hands its result to _finish, which stores it only while ticket
 * and identity still match. panel() then derives the panel, or none, from the stored state on each
 * call. Request details fetched on the way are merged into the shared conversation, so _identity
 * must be taken again after each merge.
 */
#include "controllers/chat_pane_controller.h"

#include "business/conversation_service.h"
#include "controllers/contacts_controller.h"
#include "core/business_exception.h"
#include "core/network_exception.h"
#include "framework/dependency_registry.h"
#include "storage/storage_service.h"
#include "utils/async.h"
#include "utils/wait_guard.h"

#include <QTimer>

namespace korva {

namespace {

QString trimmedOrEmpty(const std::optional<QString>& text) {
    return text ? text->trimmed() : QString();
}

// Asks the source for the service at each question instead of keeping one. Each coroutine holds
// its service in a local, so the service outlives the wait even if the source hands out another
// meanwhile. The ids come by value for the same reason: a reference could dangle once the caller's
// expression has ended.
class ServiceQueries : public ReplyWindowQueries {
public:
    explicit ServiceQueries(ConversationServiceSource source)
        : _source(std::move(source)) {}
    std::shared_ptr<ConversationService> service() const { return serviceOf(_source); }
    QCoro::Task<ContactsModelPtr> conversationDetail(QString projectId, QString requestId) override {
        auto s = service();
        co_return co_await s->getConversationDetail(std::move(projectId), std::move(requestId));
    }
    QCoro::Task<ConversationChannelInfo> channelInfo(QString conversationId) override {
        auto s = service();
        co_return co_await s->getChannelInfo(std::move(conversationId));
    }
    QCoro::Task<QString> contactPhoneByLead(QString leadId, QString projectId) override {
        auto s = service();
        co_return co_await s->getContactPhoneByLead(std::move(leadId), std::move(projectId));
    }
    QCoro::Task<MessageWindowCheckResult> checkMessageWindow(QString phone, QString wabaPhone) override {
        auto s = service();
        co_return co_await s->checkMessageWindowSingle(std::move(phone), std::move(wabaPhone));
    }

private:
    ConversationServiceSource _source;
};

} // namespace

// Without a conversation only the project id is set. The recipient stands in when there is no
// request id, so a conversation without a request can still be told from another one.
ConversationIdentity ConversationIdentity::of(const ContactsModel* conversation,
                                              const std::optional<QString>& projectId) {
    ConversationIdentity id;
    id.projectId = projectId;
    if (conversation) {
        id.conversationId = conversation->requestId();
        if (!id.conversationId)
            id.conversationId = conversation->recipient;
        id.leadId = conversation->leadId;
    }
    return id;
}

std::optional<QString> storedImUserId() {
    return StorageService::stringOrNone(QString::fromLatin1(StorageService::kImUserId));
}

std::shared_ptr<ReplyWindowQueries> conversationServiceQueries(ConversationServiceSource service) {
    return std::make_shared<ServiceQueries>(std::move(service));
}

ChatPaneController::ChatPaneController(std::shared_ptr<ChatPaneEngine> engine,
                                       std::shared_ptr<ReplyWindowQueries> queries, QObject* parent)
    : QObject(parent)
    , _engine(std::move(engine))
    , _queries(std::move(queries)) {
    _imUserIdSource = &storedImUserId;
    // Runs in the middle of the coroutines that merge details. An exception let out here would end
    // _ensureLeadId early, or make _check report a failed window check, so a list that cannot
    // refresh is passed over.
    _notifyList = [] {
        auto& registry = DependencyRegistry::instance();
        if (!registry.isRegistered<ContactsController>())
            return;
        try {
            registry.find<ContactsController>()->activeConversations().refresh();
        } catch (...) {
        }
    };
}

ChatPaneController::~ChatPaneController() = default;

void ChatPaneController::setImUserIdSource(std::function<std::optional<QString>()> source) {
    _imUserIdSource = std::move(source);
}

void ChatPaneController::setActiveListNotifier(std::function<void()> notify) {
    _notifyList = std::move(notify);
}

void ChatPaneController::start(ContactsModelPtr conversation, std::optional<QString> projectId) {
    _conversation = std::move(conversation);
    _projectId = std::move(projectId);
    Q_EMIT conversationChanged();
    _scheduleContactSwitch(true);
}

void ChatPaneController::setArguments(ContactsModelPtr conversation, std::optional<QString> projectId) {
    if (_detached)
        return;
    // Compared before the move below, which replaces _conversation.
    const bool sameObject = conversation == _conversation;
    _conversation = std::move(conversation);
    _projectId = std::move(projectId);
    const ConversationIdentity now = currentIdentity();
    // The status is no part of the identity, so it is compared apart. With no conversation it
    // counts as unchanged only if none was recorded before.
    const bool sameStatus =
        _conversation ? _conversation->requestStatus == _lastRequestStatus : !_lastRequestStatus.has_value();
    if (!sameObject)
        Q_EMIT conversationChanged();
    // _identity is a recorded copy, so the same object handed in again with changed fields is
    // still noticed here.
    if (now == _identity && sameStatus)
        return;
    // Example: project and conversation stay the same and the lead id goes from none to "7".
    // leadOnly is true, so the window is checked again and the history stays. If the status
    // changed too, leadOnly is false and the history is loaded again.
    const bool leadOnly =
        now.projectId == _identity.projectId && now.conversationId == _identity.conversationId && sameStatus;
    _scheduleContactSwitch(!leadOnly);
}

void ChatPaneController::_scheduleContactSwitch(bool loadMessages) {
    _identity = currentIdentity();
    _lastRequestStatus = _conversation ? _conversation->requestStatus : std::nullopt;
    // The new ticket makes a check still waiting for an answer stale. Because such a check then
    // leaves without calling _finish, _checking has to be cleared here, or refreshWindow would
    // refuse to start the next one.
    const Generation::Ticket g = _query.advance();
    _state = ReplyWindowState::loading;
    _detailKey = kPausedDesc;
    _checking = false;
    Q_EMIT windowChanged();
    // Two selections in one turn queue two callbacks; the first finds its ticket replaced and does
    // nothing. With this as context object, Qt drops the callback if the controller is destroyed
    // first.
    QTimer::singleShot(0, this, [this, g, loadMessages] {
        if (_detached || !_query.isCurrent(g))
            return;
        if (!_conversation) {
            _engine->clearCurrentConversation();
            return;
        }
        if (loadMessages)
            _switchContact();
        refreshWindow(false);
    });
}

void ChatPaneController::_switchContact() {
    if (!_engine || !_conversation)
        return;
    _engine->loadForContact(_conversation, _projectId);
    // Here only a missing name is completed. A missing lead id is left to _check, which needs it
    // before it can go on.
    if (!trimmedOrEmpty(_conversation->leadId).isEmpty() && _conversation->displayName().isEmpty())
        spawn(_ensureLeadId(_conversation));
}

// Fetches the request detail when the lead id or the name is missing, and needs a request id and a
// project for it. It takes no ticket: a newer check does not cancel it, but another conversation
// or project does.
QCoro::Task<void> ChatPaneController::_ensureLeadId(ContactsModelPtr conversation) {
    const WaitGuard alive = WaitGuard::of(this);
    const auto requestId = conversation->requestId();
    const QString project = trimmedOrEmpty(_projectId);
    if (!((trimmedOrEmpty(conversation->leadId).isEmpty() || conversation->displayName().isEmpty()) &&
          requestId && !project.isEmpty()))
        co_return;
    // A copy of the pointer keeps the queries alive should the controller go during the wait.
    auto queries = _queries;
    ContactsModelPtr detail;
    try {
        detail = co_await queries->conversationDetail(project, *requestId);
    } catch (...) {
        co_return; // dropped without a word, as a completion that may simply come later
    }
    // alive is tested first, since the other conditions read members of a controller that may be
    // gone.
    if (!alive || _detached || trimmedOrEmpty(_projectId) != project || _conversation != conversation ||
        !detail)
        co_return;
    conversation->mergeRequestDetails(*detail);
    Q_EMIT conversationChanged();
    const ConversationIdentity before = _identity;
    _identity = currentIdentity();
    // The new status is recorded before the reload, so a detail with the same status does not load
    // the history a second time.
    if (conversation->requestStatus != _lastRequestStatus) {
        _lastRequestStatus = conversation->requestStatus;
        _switchContact();
    }
    _engine->setLeadId(conversation->leadId);
    _notifyActiveList();
    _engine->loadAiHostStatus();
    // A check that runs for the identity just replaced can never finish (it is no longer
    // current) and would leave the pane checking for good: check again for the new identity.
    if (alive && _checking && !(before == _identity)) {
        _checking = false;
        refreshWindow(false);
    }
}

void ChatPaneController::refreshWindow(bool refreshRequest) {
    if (_detached || !_conversation || _checking)
        return;
    spawn(_check(refreshRequest));
}

// Compares with both identities: _identity is what was last recorded, while currentIdentity()
// reads the conversation's fields now. The second catches a change made to the shared object
// without passing through this controller.
bool ChatPaneController::_isCurrent(Generation::Ticket g, const ConversationIdentity& i) const {
    return !_detached && _query.isCurrent(g) && i == _identity && i == currentIdentity();
}

// Moves _identity on, so a check that calls this must copy it into its own i before it tests
// current() again.
void ChatPaneController::_mergeDetail(const ContactsModelPtr& conversation, const ContactsModel& detail) {
    conversation->mergeRequestDetails(detail);
    Q_EMIT conversationChanged();
    _identity = currentIdentity();
    if (conversation->requestStatus != _lastRequestStatus) {
        _lastRequestStatus = conversation->requestStatus;
        _switchContact();
    }
}

// Each wait is followed by a test of current(), and a stale run leaves without touching the state,
// which by then belongs to a newer run. The steps go from the request detail, if asked for, to the
// channel, the lead id, the phone and last the window.
QCoro::Task<void> ChatPaneController::_check(bool refreshRequest) {
    const WaitGuard alive = WaitGuard::of(this);
    ConversationIdentity i = currentIdentity();
    const Generation::Ticket g = _query.advance();
    _checking = true;
    _state = ReplyWindowState::loading;
    _detailKey = kPausedDesc;
    Q_EMIT windowChanged();
    const ContactsModelPtr conversation = _conversation;
    auto queries = _queries;
    // Captures i by reference, so it follows the identity taken again after a merge.
    const auto current = [&] { return alive && _isCurrent(g, i); };
    try {
        const QString id = trimmedOrEmpty(i.conversationId);
        if (id.isEmpty()) {
            _finish(g, i, ReplyWindowState::unknown, kMissingData);
            co_return;
        }
        const QString project = i.projectId.value_or(QString());
        // Comes before the channel question because the merge can change the request status, and
        // with it readOnly() and the loaded history.
        if (refreshRequest && conversation->requestStatus && !project.isEmpty()) {
            const ContactsModelPtr detail = co_await queries->conversationDetail(project, id);
            if (!current())
                co_return;
            if (detail)
                _mergeDetail(conversation, *detail);
            i = _identity;
        }
        const ConversationChannelInfo info = co_await queries->channelInfo(id);
        if (!current())
            co_return;
        if (info.isLine()) {
            // _finish clears _checking before _ensureLeadId is started, so a merge there does not
            // take this ended check for a running one and start another.
            _finish(g, i, ReplyWindowState::normal);
            spawn(_ensureLeadId(conversation));
            co_return;
        }
        if (info.isUnknown()) {
            _finish(g, i, ReplyWindowState::unknown);
            co_return;
        }
        const QString waba = trimmedOrEmpty(info.wabaPhone);
        QString lead = trimmedOrEmpty(i.leadId);
        const auto requestId = conversation->requestId();
        // Asks with the real request id; a recipient that stands in for it in the identity is not
        // enough.
        if (lead.isEmpty() && requestId && !project.isEmpty()) {
            const ContactsModelPtr detail = co_await queries->conversationDetail(project, *requestId);
            if (!current())
                co_return;
            if (detail)
                _mergeDetail(conversation, *detail);
            // Example: i had no lead id and the merge brought "42". With the old i the next
            // current() would be false, and the run would stop with _checking still set.
            i = _identity;
            lead = trimmedOrEmpty(conversation->leadId);
            _engine->setLeadId(conversation->leadId);
            _engine->loadAiHostStatus();
            _notifyActiveList();
        }
        // Reached with an empty lead when the detail was missing, brought none, or could not be
        // asked for.
        if (waba.isEmpty() || lead.isEmpty()) {
            _finish(g, i, ReplyWindowState::unknown, kMissingData);
            co_return;
        }
        const QString phone = co_await queries->contactPhoneByLead(lead, project);
        if (!current())
            co_return;
        const MessageWindowCheckResult result = co_await queries->checkMessageWindow(phone, waba);
        if (!current())
            co_return;
        // A result that is both timed out and closed shows as expired.
        if (result.timedOut)
            _finish(g, i, ReplyWindowState::expired);
        else if (result.conversationClosed)
            _finish(g, i, ReplyWindowState::closed);
        else
            _finish(g, i, ReplyWindowState::normal);
    } catch (...) {
        // _finish tests the ticket and identity itself, so a failure of a replaced check is
        // dropped as well.
        if (alive)
            _finish(g, i, ReplyWindowState::error, failureKey(std::current_exception()));
    }
}

// Leaves _checking alone for a stale caller, since the flag then belongs to the newer run. State,
// detail and flag are set together before the signal, so a listener calling panel() sees them
// agree.
void ChatPaneController::_finish(Generation::Ticket g, const ConversationIdentity& i, ReplyWindowState state,
                                 const QString& detailKey) {
    if (!_isCurrent(g, i))
        return;
    if (state == ReplyWindowState::expired && _engine)
        _engine->releaseInputFocus();
    _state = state;
    _detailKey = detailKey;
    _checking = false;
    Q_EMIT windowChanged();
}

// The error must not be null, as rethrow_exception requires. Handlers are tried in order, so the
// four typed failures get their fixed keys before the general network error is asked for its own.
QString ChatPaneController::failureKey(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const TokenExpiredException&) {
        return QStringLiteral("error_token_expired");
    } catch (const DeviceConflictException&) {
        return QStringLiteral("error_device_conflict");
    } catch (const ForbiddenException&) {
        return QStringLiteral("error_forbidden");
    } catch (const NotFoundException&) {
        return QStringLiteral("error_not_found");
    } catch (const NetworkException& e) {
        return e.key();
    } catch (...) {
        return kPausedDesc;
    }
}

void ChatPaneController::retryMessages() {
    if (_detached || !_conversation || !_engine)
        return;
    _engine->fetchMessages(_projectId, _conversation->requestId());
}

void ChatPaneController::runPanelAction() {
    // The panel is worked out afresh, so a click on one drawn earlier does nothing if a check has
    // started since or the composer is back.
    const auto p = panel();
    if (!p)
        return;
    switch (p->action) {
    case WindowStatusPanel::Action::none:
        return;
    case WindowStatusPanel::Action::checkAgain:
        refreshWindow(false);
        return;
    case WindowStatusPanel::Action::refreshRequest:
        refreshWindow(true);
        return;
    }
}

void ChatPaneController::detach() {
    if (_detached)
        return;
    // Both marks are set before the engine is cleared, so a call that comes back in from there
    // finds the pane already detached.
    _query.advance();
    _detached = true;
    if (_engine)
        _engine->clearCurrentConversation();
}

std::optional<QString> ChatPaneController::_imUserId() const {
    return _imUserIdSource ? _imUserIdSource() : std::nullopt;
}

void ChatPaneController::_notifyActiveList() {
    if (_notifyList)
        _notifyList();
}

// A conversation without a status is writable. A served one is read-only when the agent's id is
// unknown, since membership cannot be shown then.
bool ChatPaneController::readOnly() const {
    if (!_conversation || !_conversation->requestStatus)
        return false;
    const qint64 status = *_conversation->requestStatus;
    if (status == ContactsModel::kRequestWaiting)
        return true;
    if (status == ContactsModel::kRequestServed) {
        const auto me = _imUserId();
        return !me || !_conversation->participants.contains(*me);
    }
    return false;
}

std::optional<WindowStatusPanel> ChatPaneController::panel() const {
    if (!_conversation)
        return std::nullopt;
    return panelFor(readOnly(), _state, _detailKey, _checking);
}

// Read-only wins over the window state: with state normal a read-only request still gets a panel,
// while a writable one gets none and the composer shows. Of the state, the read-only panel takes
// only whether the check failed. While checking, the action is none, so the button cannot start a
// second run.
std::optional<WindowStatusPanel> ChatPaneController::panelFor(bool readOnly, ReplyWindowState state,
                                                              const QString& detailKey, bool checking) {
    using Action = WindowStatusPanel::Action;
    const bool failed = state == ReplyWindowState::error;
    if (readOnly)
        return WindowStatusPanel{QStringLiteral("desktopRequestReadOnly"),
                                 failed ? detailKey : QStringLiteral("desktopRequestReadOnlyDesc"),
                                 QStringLiteral("retry"), failed,
                                 checking ? Action::none : Action::refreshRequest};
    WindowStatusPanel p;
    p.actionLabelKey = QStringLiteral("desktopWindowRefresh");
    p.action = checking ? Action::none : Action::checkAgain;
    switch (state) {
    case ReplyWindowState::normal:
        return std::nullopt;
    case ReplyWindowState::loading:
        p.titleKey = QStringLiteral("desktopWindowChecking");
        p.detailKey = detailKey;
        break;
    case ReplyWindowState::expired:
        p.titleKey = QStringLiteral("desktopWaWindowClosedTitle");
        p.detailKey = QStringLiteral("desktopWaWindowClosedDesc");
        p.emphasis = true;
        break;
    case ReplyWindowState::closed:
        p.titleKey = QStringLiteral("desktopConversationClosedTitle");
        p.detailKey = QStringLiteral("desktopConversationClosedDesc");
        p.emphasis = true;
        break;
    case ReplyWindowState::unknown:
        p.titleKey = QStringLiteral("desktopWindowUnknown");
        p.detailKey = detailKey;
        break;
    case ReplyWindowState::error:
        p.titleKey = QStringLiteral("desktopWindowCheckFailed");
        p.detailKey = detailKey;
        p.emphasis = true;
        break;
    }
    return p;
}

} // namespace korva
