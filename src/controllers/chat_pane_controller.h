#pragma once

// The chat pane's own state: which conversation it shows, loading it into the chat engine,
// completing its lead id and name, and the reply-window check that decides whether the
// composer or a status panel stands at the bottom. No widget here: the pane draws this.

#include "business/conversation_service_source.h"
#include "models/contacts_model.h"
#include "models/conversation_channel_info.h"
#include "utils/generation.h"

#include <QCoroTask>
#include <QObject>
#include <QString>

#include <exception>
#include <functional>
#include <memory>
#include <optional>

namespace korva {

enum class ReplyWindowState { loading, normal, expired, closed, unknown, error };

// Who the pane shows, compared field by field: the project id (untrimmed), the request id
// (else the recipient) and the lead id.
struct ConversationIdentity {
    std::optional<QString> projectId;
    std::optional<QString> conversationId;
    std::optional<QString> leadId;

    static ConversationIdentity of(const ContactsModel* conversation,
                                   const std::optional<QString>& projectId);
    bool operator==(const ConversationIdentity&) const = default;
};

// The server questions of the check. Every id goes into a path through the client's
// path-segment encoding (the conversation service's targets).
class ReplyWindowQueries {
public:
    virtual ~ReplyWindowQueries() = default;
    virtual QCoro::Task<ContactsModelPtr> conversationDetail(QString projectId, QString requestId) = 0;
    virtual QCoro::Task<ConversationChannelInfo> channelInfo(QString conversationId) = 0;
    virtual QCoro::Task<QString> contactPhoneByLead(QString leadId, QString projectId) = 0;
    virtual QCoro::Task<MessageWindowCheckResult> checkMessageWindow(QString phone, QString wabaPhone) = 0;
};

// The stored "im_user_id" (the agent's IM id), none when absent or unreadable.
std::optional<QString> storedImUserId();

// The questions put to the service the source gives at each question (none: the question fails).
std::shared_ptr<ReplyWindowQueries> conversationServiceQueries(ConversationServiceSource service);

// What the pane asks of the chat engine of the open conversation.
class ChatPaneEngine {
public:
    virtual ~ChatPaneEngine() = default;
    virtual void loadForContact(const ContactsModelPtr& conversation,
                                const std::optional<QString>& projectId) = 0;
    virtual void clearCurrentConversation() = 0;
    virtual void fetchMessages(const std::optional<QString>& projectId,
                               const std::optional<QString>& requestId) = 0;
    virtual void loadAiHostStatus() = 0;
    virtual void setLeadId(const std::optional<QString>& leadId) = 0;
    // The composer gives up the keyboard focus (the window expired).
    virtual void releaseInputFocus() = 0;
};

// The panel that stands in place of the composer.
struct WindowStatusPanel {
    enum class Action { none, checkAgain, refreshRequest };
    QString titleKey;
    QString detailKey; // a text that is no key shows unchanged
    QString actionLabelKey;
    bool emphasis = false;
    Action action = Action::none;
    bool operator==(const WindowStatusPanel&) const = default;
};

class ChatPaneController : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool checking READ checking NOTIFY windowChanged)
    Q_PROPERTY(bool composerShown READ composerShown NOTIFY windowChanged)

public:
    static inline const QString kPausedDesc = QStringLiteral("desktopWindowPausedDesc");
    static inline const QString kMissingData = QStringLiteral("desktopWindowMissingData");

    ChatPaneController(std::shared_ptr<ChatPaneEngine> engine, std::shared_ptr<ReplyWindowQueries> queries,
                       QObject* parent = nullptr);
    ~ChatPaneController() override;

    // The stored "im_user_id" (read at each use); the store by default.
    void setImUserIdSource(std::function<std::optional<QString>()> source);
    // Tells the conversation list to redraw merged rows; the list store's active list by default.
    void setActiveListNotifier(std::function<void()> notify);

    // The first arguments: loads the conversation after the next turn of the event loop.
    void start(ContactsModelPtr conversation, std::optional<QString> projectId);
    // New arguments (a new selection): a new conversation is loaded; a changed lead id alone
    // checks the window again without reloading the history; the same identity does nothing.
    void setArguments(ContactsModelPtr conversation, std::optional<QString> projectId);
    // The reply-window check; nothing while one runs. refreshRequest fetches the request again.
    void refreshWindow(bool refreshRequest = false);
    // Loads the history of a waiting request again (the load-failure panel's retry).
    void retryMessages();
    // Runs the panel's action.
    void runPanelAction();
    // The pane goes: every pending result is dropped and the engine's conversation cleared.
    void detach();

    const ContactsModelPtr& conversation() const { return _conversation; }
    const std::optional<QString>& projectId() const { return _projectId; }
    ReplyWindowState windowState() const { return _state; }
    const QString& detailKey() const { return _detailKey; }
    bool checking() const { return _checking; }
    ConversationIdentity identity() const { return _identity; }
    ConversationIdentity currentIdentity() const {
        return ConversationIdentity::of(_conversation.get(), _projectId);
    }
    // Waiting (100), or served (200) without the agent among the participants.
    bool readOnly() const;
    // The panel now standing in place of the composer; none: the composer shows.
    std::optional<WindowStatusPanel> panel() const;
    bool composerShown() const { return !panel().has_value(); }
    static std::optional<WindowStatusPanel> panelFor(bool readOnly, ReplyWindowState state,
                                                     const QString& detailKey, bool checking);
    // The detail key of a failed check.
    static QString failureKey(const std::exception_ptr& error);

Q_SIGNALS:
    // The window state, the detail or the checking flag changed.
    void windowChanged();
    // The conversation or its fields changed (a new selection, a merged detail).
    void conversationChanged();

private:
    void _scheduleContactSwitch(bool loadMessages);
    void _switchContact();
    QCoro::Task<void> _ensureLeadId(ContactsModelPtr conversation);
    QCoro::Task<void> _check(bool refreshRequest);
    // Merges a request detail fetched by the check; reloads when the request status moved.
    void _mergeDetail(const ContactsModelPtr& conversation, const ContactsModel& detail);
    bool _isCurrent(Generation::Ticket g, const ConversationIdentity& i) const;
    void _finish(Generation::Ticket g, const ConversationIdentity& i, ReplyWindowState state,
                 const QString& detailKey = kPausedDesc);
    std::optional<QString> _imUserId() const;
    void _notifyActiveList();

    std::shared_ptr<ChatPaneEngine> _engine;
    std::shared_ptr<ReplyWindowQueries> _queries;
    std::function<std::optional<QString>()> _imUserIdSource;
    std::function<void()> _notifyList;
    ContactsModelPtr _conversation;
    std::optional<QString> _projectId;
    Generation _query;
    ReplyWindowState _state = ReplyWindowState::loading;
    QString _detailKey = kPausedDesc;
    bool _checking = false;
    ConversationIdentity _identity;
    std::optional<qint64> _lastRequestStatus;
    bool _detached = false;
};

} // namespace korva
