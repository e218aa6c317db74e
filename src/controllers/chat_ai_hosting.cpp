/*
 * Mirrors the hub's confirmed AI-hosting state for the open conversation and carries out the
 * user's switch of it. load(), toggle() and onRevision() end in _syncConfirmedStatus(), which
 * reads the hub and hands the result to _set(), the one place where the shown state is written and
 * announced. Both coroutines copy the conversation's ids into a Key before they wait and compare
 * them afterwards, so a late answer can't land on another conversation. _generation ties them
 * together: load() and drop() advance it, while toggle() joins the round it finds.
 */
#include "controllers/chat_ai_hosting.h"
#include "controllers/chat_log_tag.h"

#include "core/business_exception.h"
#include "core/loading_indicator.h"
#include "core/network_exception.h"
#include "l10n/app_translations.h"
#include "models/conversation_utils.h"
#include "models/project_info_model.h"
#include "utils/async.h"
#include "utils/logger.h"
#include "utils/wait_guard.h"

namespace korva {

namespace {

// An absent text, an empty one and one of spaces alone all count as blank.
bool isBlankAiHostText(const std::optional<QString>& text) {
    return !text || text->trimmed().isEmpty();
}

void toastAiHost(const QString& text) {
    LoadingIndicator::instance().showToast(text);
}
} // namespace

// Callers pass the current field for whatever should stay as it is. `error` comes by value, so
// handing in _error itself is fine. The fields are all written before changed() goes out, so a
// listener reads one consistent state, and an identical state sends no signal.
void ChatAiHosting::_set(bool enabled, bool known, bool loading, bool failed, std::optional<QString> error,
                         bool toggling) {
    if (enabled == _enabled && known == _statusKnown && loading == _loading && failed == _loadFailed &&
        error == _error && toggling == _toggling)
        return;
    _enabled = enabled;
    _statusKnown = known;
    _loading = loading;
    _loadFailed = failed;
    _error = std::move(error);
    _toggling = toggling;
    Q_EMIT changed();
}

std::optional<QString> ChatAiHosting::_leadId() const {
    return resolveLeadId(_conv().contact.get(),
                         LeadIdOverrides{_conv().leadId, _conv().recipient, _conv().requestId});
}

// Reconciles up to three sources: the selected project, the conversation's own id (or its
// contact's) and the id within a ticket. A contradiction gives none, which makes available()
// false: with "A" selected and "B" as the own id, nothing is returned instead of a guess.
std::optional<QString> ChatAiHosting::_currentProjectId() const {
    const auto selected = _port.selectedProjectId();
    std::optional<QString> own = _conv().projectId;
    if (!own && _conv().contact && _conv().contact->attributes)
        own = _conv().contact->attributes->projectId;
    // The first id present decides, even when no ticket project can be taken from it; the later
    // candidates are then not tried.
    std::optional<QString> ticketSource;
    for (const auto& candidate :
         {_conv().requestId, _conv().recipient, _conv().contact ? _conv().contact->requestId() : std::nullopt,
          _conv().contact ? _conv().contact->recipient : std::nullopt}) {
        if (candidate) {
            ticketSource = candidate;
            break;
        }
    }
    const auto ticket = ConversationProjectIds::extractTicketProjectId(ticketSource);
    // The ticket's project fills in for a missing own id just when the selected one has object id
    // form.
    if (!own)
        own = ConversationProjectIds::isObjectId(selected) ? ticket : std::nullopt;
    if (selected && own && selected != own)
        return std::nullopt;
    // Ticket and own id are compared only if the own id has object id form; an own id of another
    // form is let through here.
    if (ticket && ConversationProjectIds::isObjectId(own) && ticket != own)
        return std::nullopt;
    return selected ? selected : own;
}

// Before the first load() no session is stored, so the hub is asked about its own present version.
// Once stored, an outdated version keeps hosting unavailable until load() records the new one.
bool ChatAiHosting::available() const {
    if (_port.closed())
        return false;
    const auto hub = _port.hub();
    if (!hub)
        return false;
    if (!hub->isSessionCurrent(_session.value_or(hub->sessionVersion())))
        return false;
    if (!_leadId())
        return false;
    return !isBlankAiHostText(_currentProjectId());
}

bool ChatAiHosting::_isCurrentConversation(const Key& key) const {
    return available() && _leadId() == key.leadId && _currentProjectId() == key.projectId &&
           _conv().requestId == key.requestId;
}

// Without availability the enabled flag stays as last shown, but it is no longer known, and
// loading, failure and a running switch are cleared.
void ChatAiHosting::_syncConfirmedStatus() {
    if (_port.closed())
        return;
    if (!available()) {
        _set(_enabled, false, false, false, std::nullopt, false);
        return;
    }
    const auto hub = _port.hub();
    const QString project = _currentProjectId().value_or(QString());
    const std::optional<bool> state = hub->confirmedStatus(_leadId(), project);
    const bool loading = hub->isStatusLoading(project);
    // A failed load counts only while there is no confirmed state: if a refresh fails after the
    // hub confirmed "on", the banner goes on showing "on" without an error.
    const bool failed = hub->hasStatusLoadFailed(project) && !state;
    std::optional<QString> error = failed ? hub->statusError(project) : std::nullopt;
    bool enabled = _enabled;
    // With no confirmed state the previous value is kept and reported as not known. The contact's
    // flag is written before _set(), so listeners of changed() find it up to date.
    if (state) {
        enabled = *state;
        if (_port.setContactFlag)
            _port.setContactFlag(*state);
    }
    _set(enabled, state.has_value(), loading, failed, std::move(error), _toggling);
}

QCoro::Task<void> ChatAiHosting::load() {
    if (_port.closed())
        co_return;
    const auto self = _port.keepAlive();
    const Key key{_leadId(), _currentProjectId(), _conv().requestId};
    // Going on would advance the generation and so end the round of the switch running for this
    // same conversation. For a different conversation that is wanted, and the _set() below then
    // clears the toggling flag.
    if (_toggling && _key && key == *_key)
        co_return;
    // Dropping the state (the conversation goes, the controller closes) ends the round.
    const WaitGuard current = WaitGuard::of(this).round(_generation, _generation.advance());
    const auto hub = _port.hub();
    _session = hub ? std::optional<qint64>(hub->sessionVersion()) : std::nullopt;
    const qint64 session = _session.value_or(0);
    // A newly opened conversation starts from its contact's flag, off when there is none, until
    // the hub's state is read. Reloading the same one keeps the value shown.
    bool enabled = _enabled;
    if (!_key || key != *_key)
        enabled = _conv().contact && _conv().contact->autoEnableAiChatbot.value_or(false);
    _key = key;
    _set(enabled, _statusKnown, _loading, _loadFailed, _error, false);
    _syncConfirmedStatus();
    if (!available() || !hub)
        co_return;
    auto refreshing = hub->refreshStatus(key.projectId);
    co_await refreshing;
    if (!current || _port.closed())
        co_return;
    // A switch doesn't advance the generation, so one begun during the refresh has to be checked
    // for separately; it syncs the state itself when it ends.
    if (!hub->isSessionCurrent(session) || !_isCurrentConversation(key) || _toggling)
        co_return;
    _syncConfirmedStatus();
}

void ChatAiHosting::onRevision() {
    if (_port.closed())
        return;
    // The mirror rests during a switch, since toggle() syncs at its end. If hosting became
    // unavailable meanwhile, the sync runs anyway and clears the toggling flag.
    if (_toggling && available())
        return;
    _syncConfirmedStatus();
}

// The state has to be known because toggle() asks for the opposite of _enabled, which would
// otherwise be the opposite of a guess.
bool ChatAiHosting::canToggle() const {
    return available() && !isBlankAiHostText(_conv().requestId) && _statusKnown && !_toggling;
}

QCoro::Task<void> ChatAiHosting::toggle() {
    if (!canToggle() || !_port.api)
        co_return;
    const auto self = _port.keepAlive();
    const auto hub = _port.hub();
    const Key key{_leadId(), _currentProjectId(), _conv().requestId};
    const bool wanted = !_enabled;
    // Joins the running round without advancing it, so a later load() for another conversation or
    // a drop() ends this switch's hold on the state.
    const WaitGuard round = WaitGuard::of(this).round(_generation);
    const qint64 version = hub->sessionVersion();
    // The hub's AI-hosting session is its own: a switch of it outdates the answer too.
    auto alive = [this, round, hub, version] {
        return round.ownerAlive() && !_port.closed() && hub->isSessionCurrent(version);
    };
    // Two degrees of validity: alive() suffices to tell the hub what the server confirmed, while
    // current() is also needed to touch this object's state or show a toast. Leaving the
    // conversation during the request thus still updates the hub.
    auto current = [this, alive, round, key] { return alive() && round && _isCurrentConversation(key); };
    _set(_enabled, _statusKnown, _loading, _loadFailed, _error, true);

    std::exception_ptr failure;
    try {
        auto calling = _port.api->setFullManaged(wanted, key.leadId, key.projectId.value_or(QString()),
                                                 key.requestId.value_or(QString()));
        const AiHostToggleResult result = co_await calling;
        if (alive()) {
            if (result.notReady) {
                if (current())
                    toastAiHost(AppTranslations::tr(QStringLiteral("aiHostNotReady")));
            } else if (!result.success) {
                Logger::e(kChat, QStringLiteral("❌ toggleAiHost 未知结果状态"));
            } else {
                // The server's echo is shown, not the wish: if "on" was asked and "off" comes
                // back, "off" is taken. A success without a flag, or one naming another lead, is
                // thrown into the failure path below; a missing lead is accepted.
                const std::optional<bool> enabled =
                    result.data ? result.data->autoEnableAiChatbot : std::nullopt;
                const auto echoedLead = result.data ? result.data->leadId : std::nullopt;
                if (!enabled || (echoedLead && echoedLead != key.leadId))
                    throw std::runtime_error("Invalid AI host echo");
                const bool isCurrent = current();
                // Stays empty once the conversation has changed, because the contact now open
                // would give the wrong key.
                std::optional<QString> conversationKey;
                if (isCurrent && _conv().contact)
                    conversationKey = _conv().contact->conversWith ? _conv().contact->conversWith
                                                                   : _conv().contact->recipient;
                hub->syncFlag(conversationKey, *enabled, key.leadId.value_or(QString()),
                              key.projectId.value_or(QString()), version);
                if (isCurrent) {
                    if (_port.setContactFlag)
                        _port.setContactFlag(*enabled);
                    _set(*enabled, true, false, false, _error, _toggling);
                }
            }
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure && current()) {
        try {
            std::rethrow_exception(failure);
        } catch (const BusinessException& error) {
            const QString message = error.message();
            toastAiHost(message.isEmpty() ? AppTranslations::tr(error.key()) : message);
        } catch (const NetworkException& error) {
            toastAiHost(AppTranslations::tr(error.key()));
        } catch (const std::exception& error) {
            Logger::e(kChat, QStringLiteral("toggleAiHost 未知异常"), error);
            toastAiHost(AppTranslations::tr(QStringLiteral("error_server")));
        } catch (...) {
            Logger::e(kChat, QStringLiteral("toggleAiHost 未知异常"));
            toastAiHost(AppTranslations::tr(QStringLiteral("error_server")));
        }
    }
    // After a failure _enabled still holds the old value, so ending the switch and syncing returns
    // the banner to the hub's state.
    if (current()) {
        _set(_enabled, _statusKnown, _loading, _loadFailed, _error, false);
        _syncConfirmedStatus();
    }
}

// Advancing the generation keeps the running load and switch from tidying up after themselves, so
// loading and toggling are cleared here.
void ChatAiHosting::drop(bool keepKnown) {
    _generation.advance();
    _set(_enabled, keepKnown && _statusKnown, false, _loadFailed, _error, false);
}

} // namespace korva
