// AI hosting of the open conversation, mirrored from the hub's confirmed state.

#include "controllers/chat_controller.h"
#include "controllers/chat_log_tag.h"

#include "controllers/main_controller.h"
#include "core/business_exception.h"
#include "core/loading_indicator.h"
#include "core/network_exception.h"
#include "l10n/app_translations.h"
#include "models/conversation_utils.h"
#include "models/project_info_model.h"
#include "utils/async.h"
#include "utils/logger.h"

#include <QPointer>

namespace korva {

namespace {

// Missing text and text made only of whitespace count the same, so a project or request id of
// spaces does not pass as a real one.
bool isBlank(const std::optional<QString>& text) {
    return !text || text->trimmed().isEmpty();
}

void toast(const QString& text) {
    LoadingIndicator::instance().showToast(text);
}
} // namespace

// Compares all six values at once and emits aiHostChanged a single time after the last is written,
// so a listener reads a complete set. A caller that changes one value passes the current ones for
// the rest.
void ChatController::_setAiHost(bool enabled, bool known, bool loading, bool failed,
                                std::optional<QString> error, bool toggling) {
    if (enabled == _aiHostEnabled && known == _aiHostStatusKnown && loading == _aiHostLoading &&
        failed == _aiHostLoadFailed && error == _aiHostError && toggling == _aiHostToggling)
        return;
    _aiHostEnabled = enabled;
    _aiHostStatusKnown = known;
    _aiHostLoading = loading;
    _aiHostLoadFailed = failed;
    _aiHostError = std::move(error);
    _aiHostToggling = toggling;
    Q_EMIT aiHostChanged();
}

std::optional<QString> ChatController::_aiHostLeadId() const {
    return resolveLeadId(_contact.get(), LeadIdOverrides{_leadId, _recipient, _requestId});
}

// Settles on one project id from the selected project, the conversation's own id and the one
// extracted from the request id or recipient. A contradiction gives none, which makes
// aiHostAvailable() false: selected A with own B gives nothing, while no selection with own B
// gives B.
std::optional<QString> ChatController::_currentAiHostProjectId() const {
    const auto selected = _selectedProjectId();
    std::optional<QString> own = _projectId;
    if (!own && _contact && _contact->attributes)
        own = _contact->attributes->projectId;
    std::optional<QString> ticketSource;
    // The first candidate that is set wins, even if it holds an empty string. The controller's own
    // ids come before the contact's.
    for (const auto& candidate : {_requestId, _recipient, _contact ? _contact->requestId() : std::nullopt,
                                  _contact ? _contact->recipient : std::nullopt}) {
        if (candidate) {
            ticketSource = candidate;
            break;
        }
    }
    const auto ticket = ConversationProjectIds::extractTicketProjectId(ticketSource);
    // The extracted id stands in for a missing own id only when the selected one has the object id
    // form; otherwise own stays empty and the selection decides alone.
    if (!own)
        own = ConversationProjectIds::isObjectId(selected) ? ticket : std::nullopt;
    if (selected && own && selected != own)
        return std::nullopt;
    // An own id of another form cannot be compared with the extracted one, so only an object id
    // can contradict it.
    if (ticket && ConversationProjectIds::isObjectId(own) && ticket != own)
        return std::nullopt;
    return selected ? selected : own;
}

bool ChatController::aiHostAvailable() const {
    if (isControllerClosed())
        return false;
    const auto hub = _hub();
    if (!hub)
        return false;
    // Once loadAiHostStatus() has recorded a session, that one must still be current, until the
    // next load records a newer one. Before that the hub's present version is asked about.
    if (!hub->isAiHostSessionCurrent(_aiHostSession.value_or(hub->aiHostSessionVersion())))
        return false;
    if (!_aiHostLeadId())
        return false;
    return !isBlank(_currentAiHostProjectId());
}

// Compares ids captured before a wait with those of the conversation open now. The request id
// counts too, so the same lead and project under another request is a different conversation.
bool ChatController::_isCurrentAiHostConversation(const AiHostKey& key) const {
    return aiHostAvailable() && _aiHostLeadId() == key.leadId && _currentAiHostProjectId() == key.projectId &&
           _requestId == key.requestId;
}

void ChatController::_syncConfirmedAiHostStatus() {
    if (isControllerClosed())
        return;
    if (!aiHostAvailable()) {
        // The last enabled value stays, but known turns false, and that alone blocks
        // canToggleAiHost(). The toggling mark is dropped here as well.
        _setAiHost(_aiHostEnabled, false, false, false, std::nullopt, false);
        return;
    }
    const auto hub = _hub();
    const QString project = _currentAiHostProjectId().value_or(QString());
    const std::optional<bool> state = hub->confirmedAiHostStatus(_aiHostLeadId(), project);
    const bool loading = hub->isAiHostStatusLoading(project);
    // A failed load counts only while the hub has no confirmed state; with one, the value is shown
    // and the error is left out.
    const bool failed = hub->hasAiHostStatusLoadFailed(project) && !state;
    std::optional<QString> error = failed ? hub->aiHostStatusError(project) : std::nullopt;
    bool enabled = _aiHostEnabled;
    if (state) {
        enabled = *state;
        // loadAiHostStatus() takes its starting value from the contact when the conversation
        // changes, so the contact has to follow the confirmed state.
        if (_contact)
            _contact->autoEnableAiChatbot = *state;
    }
    _setAiHost(enabled, state.has_value(), loading, failed, std::move(error), _aiHostToggling);
}

QCoro::Task<void> ChatController::loadAiHostStatus() {
    if (isControllerClosed())
        co_return;
    auto self = selfAs<ChatController>();
    QPointer<ChatController> alive(this);
    const AiHostKey key{_aiHostLeadId(), _currentAiHostProjectId(), _requestId};
    // A reload here would raise the generation under the running toggle, whose current() would
    // then be false, and its answer would not reach the view.
    if (_aiHostToggling && _aiHostKey && key == *_aiHostKey)
        co_return;
    // Each load that gets this far takes a new number. If loads 5 and 6 overlap, 5 resumes, finds
    // 6 and leaves the state to the later one.
    const qint64 generation = ++_aiHostGeneration;
    const auto hub = _hub();
    _aiHostSession = hub ? std::optional<qint64>(hub->aiHostSessionVersion()) : std::nullopt;
    const qint64 session = _aiHostSession.value_or(0);
    bool enabled = _aiHostEnabled;
    // Only another conversation starts from the contact's flag, with unset read as off; a reload
    // of the same one keeps the value on display.
    if (!_aiHostKey || key != *_aiHostKey)
        enabled = _contact && _contact->autoEnableAiChatbot.value_or(false);
    _aiHostKey = key;
    _setAiHost(enabled, _aiHostStatusKnown, _aiHostLoading, _aiHostLoadFailed, _aiHostError, false);
    // Shows what the hub already holds, so the view does not wait for the refresh below.
    _syncConfirmedAiHostStatus();
    if (!aiHostAvailable() || !hub)
        co_return;
    auto refreshing = hub->refreshAiHostStatus(key.projectId, false);
    co_await refreshing;
    if (!alive || isControllerClosed() || generation != _aiHostGeneration)
        co_return;
    // A toggle begun during the refresh owns the state now and does its own sync when it ends.
    if (!hub->isAiHostSessionCurrent(session) || !_isCurrentAiHostConversation(key) || _aiHostToggling)
        co_return;
    _syncConfirmedAiHostStatus();
}

void ChatController::_onAiHostRevision() {
    if (isControllerClosed())
        return;
    // toggleAiHost() syncs at its end, so a revision in between is passed over. If hosting became
    // unavailable the sync still runs and clears the toggling mark.
    if (_aiHostToggling && aiHostAvailable())
        return;
    _syncConfirmedAiHostStatus();
}

// The status must be known because a toggle sends the opposite of the shown value; from an
// unconfirmed one it could ask for what is already set.
bool ChatController::canToggleAiHost() const {
    return aiHostAvailable() && !isBlank(_requestId) && _aiHostStatusKnown && !_aiHostToggling;
}

QCoro::Task<void> ChatController::toggleAiHost() {
    if (!canToggleAiHost() || !_context.api)
        co_return;
    auto self = selfAs<ChatController>();
    QPointer<ChatController> controller(this);
    const auto hub = _hub();
    const AiHostKey key{_aiHostLeadId(), _currentAiHostProjectId(), _requestId};
    const bool wanted = !_aiHostEnabled;
    // Read, not raised: the toggle belongs to the load that is current now, and a later load makes
    // it stale.
    const qint64 generation = _aiHostGeneration;
    const qint64 version = hub->aiHostSessionVersion();
    // The weaker of two checks: it lets the result reach the hub even if another conversation has
    // been opened. The QPointer is tested first, since the next test uses this.
    auto alive = [this, controller, hub, version] {
        return controller && !isControllerClosed() && hub->isAiHostSessionCurrent(version);
    };
    // The stronger check, needed before a toast or a change to the shown state: the same
    // generation and the same conversation as at the start.
    auto current = [this, alive, generation, key] {
        return alive() && generation == _aiHostGeneration && _isCurrentAiHostConversation(key);
    };
    // Set before the first wait, so a second request made meanwhile fails canToggleAiHost().
    _setAiHost(_aiHostEnabled, _aiHostStatusKnown, _aiHostLoading, _aiHostLoadFailed, _aiHostError, true);

    std::exception_ptr failure;
    try {
        auto calling = _context.api->setFullManaged(wanted, key.leadId, key.projectId.value_or(QString()),
                                                    key.requestId.value_or(QString()));
        const AiHostToggleResult result = co_await calling;
        if (alive()) {
            if (result.notReady) {
                if (current())
                    toast(AppTranslations::tr(QStringLiteral("aiHostNotReady")));
            } else if (!result.success) {
                Logger::e(kChat, QStringLiteral("❌ toggleAiHost 未知结果状态"));
            } else {
                const std::optional<bool> enabled =
                    result.data ? result.data->autoEnableAiChatbot : std::nullopt;
                const auto echoedLead = result.data ? result.data->leadId : std::nullopt;
                // An answer without the flag, or one that names another lead, is handled as a
                // failure before anything is stored. An answer that names no lead is accepted.
                if (!enabled || (echoedLead && echoedLead != key.leadId))
                    throw std::runtime_error("Invalid AI host echo");
                const bool isCurrent = current();
                // Filled only while the conversation is still open, because _contact may belong to
                // another one by now; the hub then gets just the lead and project ids.
                std::optional<QString> conversationKey;
                if (isCurrent && _contact)
                    conversationKey = _contact->conversWith ? _contact->conversWith : _contact->recipient;
                hub->syncAiHostFlag(conversationKey, *enabled, key.leadId.value_or(QString()),
                                    key.projectId.value_or(QString()), version);
                if (isCurrent) {
                    if (_contact)
                        _contact->autoEnableAiChatbot = *enabled;
                    _setAiHost(*enabled, true, false, false, _aiHostError, _aiHostToggling);
                }
            }
        }
    } catch (...) {
        failure = std::current_exception();
    }
    // A failure for a conversation that is no longer open gives no toast.
    if (failure && current()) {
        try {
            std::rethrow_exception(failure);
        } catch (const BusinessException& error) {
            const QString message = error.message();
            toast(message.isEmpty() ? AppTranslations::tr(error.key()) : message);
        } catch (const NetworkException& error) {
            toast(AppTranslations::tr(error.key()));
        } catch (const std::exception& error) {
            Logger::e(kChat, QStringLiteral("toggleAiHost 未知异常"), error);
            toast(AppTranslations::tr(QStringLiteral("error_server")));
        } catch (...) {
            Logger::e(kChat, QStringLiteral("toggleAiHost 未知异常"));
            toast(AppTranslations::tr(QStringLiteral("error_server")));
        }
    }
    if (current()) {
        // The mark is cleared before the sync, because the sync passes the toggling field on
        // unchanged.
        _setAiHost(_aiHostEnabled, _aiHostStatusKnown, _aiHostLoading, _aiHostLoadFailed, _aiHostError,
                   false);
        _syncConfirmedAiHostStatus();
    }
}

void ChatController::requestAiHostReload() {
    spawn(loadAiHostStatus());
}

void ChatController::requestAiHostToggle() {
    spawn(toggleAiHost());
}

} // namespace korva
