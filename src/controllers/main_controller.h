#pragma once

// The conversation hub of the main window: the broker's events, the message pulse, the unread
// counts with the badge, the in-app banner, the archive and the confirmed AI-hosting state.

#include "controllers/ai_host_status_cache.h"
#include "controllers/conversation_archive.h"
#include "controllers/lifecycle_aware_controller.h"
#include "controllers/workspace_ports.h"
#include "models/contacts_model.h"
#include "models/message_model.h"
#include "utils/generation.h"
#include "utils/observable_list.h"
#include "utils/shared_call.h"

#include <QCoroTask>
#include <QHash>
#include <QJsonValue>
#include <QSet>
#include <QString>
#include <QTimer>

#include <array>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace korva {

using ConversationList = ObservableList<ContactsModel>;

class MainController : public LifecycleAwareController {
    Q_OBJECT
    Q_PROPERTY(QString openConversationKey READ openConversationKeyText WRITE setOpenConversationKeyText
                   NOTIFY openConversationKeyChanged)
    Q_PROPERTY(korva::ObservableCountMap* unreadCounts READ unreadCounts CONSTANT)
    Q_PROPERTY(korva::ObservableListBase* liveConversations READ liveConversationList CONSTANT)
    Q_PROPERTY(korva::ObservableListBase* archivedConversations READ archivedConversationList CONSTANT)
    Q_PROPERTY(qint64 aiHostRevision READ aiHostRevision NOTIFY aiHostRevisionChanged)
    Q_PROPERTY(bool started READ isStarted NOTIFY startedChanged)
    // The live connection has been down for longer than reconnectingNoticeDelay().
    Q_PROPERTY(bool reconnecting READ isReconnecting NOTIFY reconnectingChanged)

public:
    explicit MainController(WorkspaceContext context = WorkspaceContext::instance());
    ~MainController() override;

    // Set by the sign-in right before it opens the main window; one start of the hub reads it.
    static bool freshLoginFlag();
    static void setFreshLoginFlag(bool on);

    // The message pulse: the message being published, none between events.
    const MessageModelPtr& lastMessageEvent() const { return _lastMessageEvent; }

    const std::optional<QString>& openConversationKey() const { return _openConversationKey; }
    void setOpenConversationKey(std::optional<QString> key);
    QString openConversationKeyText() const { return _openConversationKey.value_or(QString()); }
    void setOpenConversationKeyText(const QString& key);

    ObservableCountMap* unreadCounts() { return &_unreadCounts; }
    // While a pulse is delivered: whether it is a new message from someone other than the
    // agent in the selected project (status updates and the agent's own messages are not).
    bool pulseCountsAsUnread() const { return _pulseCountsAsUnread; }
    // Whether a message's sender is the signed-in agent: the stored user's id, or the IM user
    // id under which the broker carries the agent's own copies.
    static bool isAgentSender(const std::optional<QString>& sender);
    ConversationList& liveConversations() { return _liveConversations; }
    ConversationList& archivedConversations() { return _archive->rows(); }
    ObservableListBase* liveConversationList() { return &_liveConversations; }
    ObservableListBase* archivedConversationList() { return &_archive->rows(); }
    bool isStarted() const { return _started; }
    bool isHubClosed() const { return _hubClosed; }
    // The ids of the ten broker callbacks, in kind order; none while not registered.
    const std::array<std::optional<int>, kMqttCallbackTypeCount>& mqttHandlerIds() const {
        return _mqttHandlerIds;
    }

    // The live connection: up, and down for long enough that the window says so.
    bool isLiveConnected() const { return _liveConnected; }
    // The hub's first connection is being made, or its subscription is on its way: a list
    // asked for now may miss what comes before the subscription takes.
    bool firstSubscriptionPending() const {
        return !_hubClosed && !_firstSubscriptionTaken && (_firstConnectRunning || _liveConnected);
    }
    bool isReconnecting() const { return _reconnecting; }
    // When the live connection last went down (ms since the epoch); 0 before any drop.
    qint64 lastLiveLossAt() const { return _lastLiveLossAt; }
    static std::chrono::milliseconds reconnectingNoticeDelay();
    static void setReconnectingNoticeDelayForTesting(std::chrono::milliseconds delay);

    void clearConversations();
    // Messages of others that came while the live connection was down, found by the list's
    // catch-up: counted as if they had come live (the badge too), by recipient.
    void addUnreadCounts(const QHash<QString, qint64>& counts);
    // The counts of conversations that no list shows any more, gone from here, from the stored
    // counts of the project and from the badge.
    void dropUnreadCounts(const QStringList& keys, const QString& projectId);
    // Makes the conversation on screen the open one again (after a page above cleared the key):
    // the key, its unread count gone (also the stored one) and the badge. Nothing while another
    // conversation is open or the recipient is empty.
    void reopenConversation(const QString& recipient, const std::optional<QString>& projectId);

    // Archive.
    QCoro::Task<bool> refreshArchivedConversations(std::optional<QString> projectId = std::nullopt,
                                                   std::optional<QString> userId = std::nullopt);
    bool isArchiveFetchRunning() const { return _archive->isFetchRunning(); }

    // AI hosting.
    // The AI-hosting statuses of a project as a value (see AiHostStatusCache::Statuses).
    AiHostStatusCache::Statuses aiHostStatusesOf(const std::optional<QString>& projectId) {
        return _aiHost->statusesOf(projectId);
    }
    qint64 aiHostRevision() const { return _aiHost->revision(); }
    qint64 aiHostSessionVersion() const { return _aiHost->sessionVersion(); }
    bool isAiHostSessionCurrent(qint64 generation);
    QCoro::Task<void> refreshAiHostStatus(std::optional<QString> projectId = std::nullopt,
                                          bool shareInFlight = true);
    std::optional<bool> confirmedAiHostStatus(const std::optional<QString>& leadId,
                                              std::optional<QString> projectId = std::nullopt);
    bool hasConfirmedAiHostStatus(const std::optional<QString>& projectId);
    void applyConfirmedAiHostStatus(const ContactsModelPtr& row,
                                    std::optional<QString> projectId = std::nullopt);
    void applyConfirmedAiHostStatuses(const QList<ContactsModelPtr>& rows,
                                      const std::optional<QString>& projectId);
    bool isAiHostStatusLoading(const QString& projectId) const { return _aiHost->isLoading(projectId); }
    bool hasAiHostStatusLoadFailed(const QString& projectId) const {
        return _aiHost->hasLoadFailed(projectId);
    }
    std::optional<QString> aiHostStatusError(const QString& projectId) const;
    void syncAiHostFlag(const std::optional<QString>& conversationId, bool enabled, const QString& leadId,
                        const QString& projectId, qint64 generation);

Q_SIGNALS:
    // Delivered synchronously to every listener, one message at a time.
    void messagePulse(const korva::MessageModelPtr& message);
    void openConversationKeyChanged();
    void aiHostRevisionChanged(qint64 revision);
    void startedChanged();
    void reconnectingChanged();
    // Every connection, the first of a run too, once its subscriptions are in place: what
    // came before them (while down, or before the first one) has to be fetched.
    void liveConnected();
    // The first subscription took, or the first connection attempt ended without it.
    void firstSubscriptionSettled();

protected:
    void onInit() override;
    void onReady() override;
    void onClose() override;
    void didChangeAppLifecycleState(AppLifecycleState state) override;

private:
    QCoro::Task<void> _start();
    void _loadUnreadMap();
    QCoro::Task<void> probeLoginSessionOnStartup();
    QCoro::Task<void> _initMqtt();
    void _onMqttConnected();
    void _registerCallbacks();
    void _removeCallbacks();
    void _subscribeAllConversations();
    // The live connection's state and the catch-up at each connection.
    void _onLiveUp();
    void _onLiveDown();
    void _setReconnecting(bool on);
    void _catchUpAfterConnect();
    QCoro::Task<void> _connectBroker();

    void _onMessageAdded(const QJsonValue& payload, const QString& conversWith);
    void _onMessageUpdated(const QJsonValue& payload, const QString& conversWith);
    void _onConversationAdded(const QJsonValue& payload, const QString& conversWith);
    void _onConversationUpdated(const QJsonValue& payload, const QString& conversWith);
    void _onConversationDeleted(const QJsonValue& payload, const QString& conversWith);
    void _onArchivedConversationAdded(const QJsonValue& payload, const QString& conversWith);
    void _onArchivedConversationDeleted(const QJsonValue& payload, const QString& conversWith);

    void _publish(const MessageModelPtr& message);
    void _syncConversationRowFromMessage(const MessageModel& message, const QString& conversWith);
    void _maybeShowBanner(const MessageModel& message);
    void _addOrUpdateConversation(const ContactsModelPtr& row);
    void _removeConversation(const QString& conversWith);
    bool _belongsToVisibleProject(const ContactsModel& row) const;
    void _onAppPaused();
    void _onAppResumed();

    void _clearAiHostStatus();
    std::optional<QString> _aiHostVisibleProjectId() const;
    void _raiseAiHostRevision();
    // The rows that show the AI-hosting state: the live list, the archive, the list store's.
    QList<QList<ContactsModelPtr>> _aiHostRows() const;

    static std::optional<QString> _selectedProjectId();
    static std::optional<QString> _selectedProjectUserId();
    static std::optional<QString> _imUserId();

    WorkspaceContext _context;
    MessageModelPtr _lastMessageEvent;
    std::optional<QString> _openConversationKey;
    ObservableCountMap _unreadCounts;
    bool _pulseCountsAsUnread = false;
    std::array<std::optional<int>, kMqttCallbackTypeCount> _mqttHandlerIds{};
    ConversationList _liveConversations;
    bool _started = false;
    bool _hubClosed = false;
    bool _liveConnected = false;
    bool _firstConnectRunning = false;
    bool _firstSubscriptionTaken = false;
    bool _reconnecting = false;
    quint64 _connectionSerial = 0;
    // The list's catch-up waiting for the end of its first fetch.
    QMetaObject::Connection _listStartConnection;
    qint64 _lastLiveLossAt = 0;
    QTimer _reconnectingNotice;

    // Both outlive the hub while a refresh of theirs runs; the hub closes them when it goes.
    std::shared_ptr<AiHostStatusCache> _aiHost;
    std::shared_ptr<ConversationArchive> _archive;
};

} // namespace korva
