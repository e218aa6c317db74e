#pragma once

// The conversation-list store of the main window: the agent's active conversations, the
// project's support requests and the favourites of the selected project, their categories,
// the channel look-ups and the reaction to the hub's message pulse.

#include "controllers/channel_lookups.h"
#include "controllers/lifecycle_aware_controller.h"
#include "controllers/workspace_ports.h"
#include "models/contacts_model.h"
#include "models/conversation_utils.h"
#include "models/message_model.h"
#include "utils/front_order_index.h"
#include "utils/generation.h"
#include "utils/observable_list.h"

#include <QCoroTask>
#include <QHash>
#include <QMetaObject>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <chrono>
#include <memory>
#include <optional>
#include <vector>

namespace korva {

class MainController;

// The list pane's categories, in this order.
enum class DesktopConversationCategory { mine = 0, waiting = 1, assigned = 2, favorites = 3 };

class ContactsController : public LifecycleAwareController {
    Q_OBJECT
    Q_PROPERTY(korva::ObservableListBase* activeConversations READ activeConversationList CONSTANT)
    Q_PROPERTY(korva::ObservableListBase* requests READ requestList CONSTANT)
    Q_PROPERTY(korva::ObservableListBase* favorites READ favoriteList CONSTANT)
    Q_PROPERTY(bool activeLoading READ activeLoading NOTIFY flagsChanged)
    Q_PROPERTY(bool activeError READ activeError NOTIFY flagsChanged)
    Q_PROPERTY(bool requestsLoading READ requestsLoading NOTIFY flagsChanged)
    Q_PROPERTY(bool requestsError READ requestsError NOTIFY flagsChanged)
    Q_PROPERTY(bool favoritesLoading READ favoritesLoading NOTIFY flagsChanged)
    Q_PROPERTY(bool favoritesError READ favoritesError NOTIFY flagsChanged)
    Q_PROPERTY(QStringList favoriteBusyIds READ favoriteBusyIdList NOTIFY favoriteBusyIdsChanged)
    Q_PROPERTY(int scopeGeneration READ scopeGeneration NOTIFY scopeGenerationChanged)
    Q_PROPERTY(QString projectId READ projectIdText NOTIFY projectIdChanged)

public:
    static constexpr int kLookupBudget = ChannelLookups::kBudget;
    static constexpr int kLookupBatch = ChannelLookups::kBatch;
    // From this many fetched rows on, the list is made ready on a worker (see fetchConversation):
    // some 250 rows cost the UI thread a frame or more.
    static constexpr int kPrepareOffThreadRows = 250;
    // How long the first fetch waits for the hub's first subscription before it asks anyway.
    static constexpr std::chrono::milliseconds kFirstAskWait{500};

    explicit ContactsController(WorkspaceContext context = WorkspaceContext::instance());
    ~ContactsController() override;

    ObservableList<ContactsModel>& activeConversations() { return _activeConversations; }
    ObservableList<ContactsModel>& requests() { return _requests; }
    ObservableList<ContactsModel>& favorites() { return _favorites; }
    ObservableListBase* activeConversationList() { return &_activeConversations; }
    ObservableListBase* requestList() { return &_requests; }
    ObservableListBase* favoriteList() { return &_favorites; }
    bool activeLoading() const { return _activeLoading; }
    bool activeError() const { return _activeError; }
    // The active list failed because its answer passed the client's list cap: no retry mends it.
    bool activeListTooLarge() const { return _activeError && _activeListTooLarge; }
    bool requestsLoading() const { return _requestsLoading; }
    bool requestsError() const { return _requestsError; }
    bool favoritesLoading() const { return _favoritesLoading; }
    bool favoritesError() const { return _favoritesError; }
    const QSet<QString>& favoriteBusyIds() const { return _favoriteBusyIds; }
    QStringList favoriteBusyIdList() const {
        return QStringList(_favoriteBusyIds.begin(), _favoriteBusyIds.end());
    }
    int scopeGeneration() const { return int(_scope.current()); }
    const std::optional<QString>& projectId() const { return _projectId; }
    QString projectIdText() const { return _projectId.value_or(QString()); }
    // A different value resets the scope first; an equal one does nothing.
    void setProjectId(const std::optional<QString>& projectId);
    const std::optional<QString>& userId() const { return _userId; }
    // The remembered channel answers, by trimmed recipient.
    const QHash<QString, QString>& resolvedChannels() const { return _channels.resolved(); }
    int activeLookupCount() const { return _channels.activeCount(); }
    bool isListeningToPulse() const { return bool(_pulseConnection); }
    bool isStarted() const { return _started; }
    // How many times the active list was asked of the server (fetches and catch-ups).
    quint64 listAsks() const { return _listAsks; }
    // Not started yet, but taking the hub's pulse during its first fetch.
    bool takesPulseDuringFirstFetch() const { return bool(_firstFetchPulses); }

    QCoro::Task<void> fetchConversation(QString projectId, QString userId);
    QCoro::Task<void> refresh();
    // After the live connection came back: the list fetched again and merged into the rows
    // (no reset), the favourites and the archive too; unread counts stay as they are.
    QCoro::Task<void> catchUp();
    QCoro::Task<void> retryRequests();
    QCoro::Task<void> loadFavorites();
    QCoro::Task<void> toggleFavorite(ContactsModelPtr row);
    QCoro::Task<void> retryFavorites();
    QList<ContactsModelPtr> conversationsFor(DesktopConversationCategory category) const;
    QCoro::Task<void> fillArchivedUnknownChannels(QList<ContactsModelPtr> rows);
    // A message the agent sent failed (the chat engine says so; the broker never does): its
    // conversation's row is marked as a failed pulse marks it, without moving or counting.
    void markSendFailed(const MessageModelPtr& message);
    // Writes the pulse's stored unread counts that are still held back (see _handleNewMessage).
    void flushStoredUnreadCounts();
    // Makes the worker's preparation of a long list fail, as running out of memory would.
    static void failLongListPreparationsForTesting(bool fail);

    // Two of the project-id rules of ConversationProjectIds, where the chat page and the list
    // fetch read them; the hub and the chat engine call ConversationProjectIds themselves.
    static bool isObjectId(const std::optional<QString>& text) {
        return ConversationProjectIds::isObjectId(text);
    }
    static bool belongsToProject(const ContactsModel& row, const std::optional<QString>& projectId) {
        return ConversationProjectIds::belongsToProject(row, projectId);
    }

Q_SIGNALS:
    void flagsChanged();
    void favoriteBusyIdsChanged();
    void scopeGenerationChanged(int generation);
    void projectIdChanged();
    void startedChanged();

protected:
    void onInit() override;
    void onClose() override;

private:
    QCoro::Task<void> _start();
    void _resetScope();
    // Holds while the controller is open and the list scope (project, user, sign-in) unchanged.
    WaitGuard _scopeGuard() const {
        WaitGuard guard = openGuard().round(_scope);
        if (_scopeSignIn)
            guard.signIn(*_scopeSignIn);
        return guard;
    }
    // `activeMerged`: the active rows have the requests' details already.
    void _mergeRequests(bool activeMerged = false);
    QHash<QString, ContactsModel> _requestCopies() const;
    std::size_t _beginPreparation();
    std::vector<MessageModelPtr> _endPreparation(std::size_t from);
    // The pulses from when a list request goes out until its answer is shown.
    class PulseRecording {
    public:
        explicit PulseRecording(ContactsController& store);
        ~PulseRecording();
        PulseRecording(const PulseRecording&) = delete;
        PulseRecording& operator=(const PulseRecording&) = delete;
        // The recipients of the pulses so far.
        QSet<QString> recipients() const;
        // How many came so far, for end().
        std::size_t mark() const;
        // The pulses that came after `mark`; the recording ends.
        std::vector<MessageModelPtr> end(std::size_t mark);

    private:
        ContactsController& _store;
        std::size_t _from;
        bool _ended = false;
    };
    enum class AnswerTaken { shown, stale, failed };
    // A list answer shown: in place of the rows (a fetch) or merged into them (a catch-up).
    QCoro::Task<AnswerTaken> _takeAnswer(QList<ContactsModelPtr> fetched, bool mergeIntoShown,
                                         PulseRecording& recording, WaitGuard current, QString projectId,
                                         QString userId);
    // The archive fetched again and its unknown channels looked up (after a refresh or a
    // catch-up of the active list); a failure leaves the archive as it was.
    QCoro::Task<void> _refreshArchive(QString projectId, QString userId, WaitGuard inScope);
    // What a catch-up found the drop hid, added to the counts as live messages would have.
    void _countCaughtUp(const QHash<QString, qint64>& counts);
    // The hub's counts of conversations no list shows any more, dropped.
    void _dropCountsOfUnlisted();
    // The pulse's row, at `index` in the active list.
    void _mergeRequestsInto(const ContactsModelPtr& row, qsizetype index);
    std::shared_ptr<MainController> _hub() const;
    // What the channel look-ups read and change of the lists.
    ChannelLookups::Lists _channelLists();
    void _setFlag(bool& flag, bool value);

    // Channel look-ups and the pulse.
    void _takePulseDuringFirstFetch();
    QCoro::Task<void> _waitForFirstSubscription();
    void _subscribeToGlobalMessages();
    void _handleNewMessage(const MessageModelPtr& message);
    // The pulse's change of the active rows; false when it only marked a failed send.
    bool _applyPulseToRows(const MessageModel& message);
    static void _mergeChannelFields(ContactsModel& row, const MessageModel& message);
    // A row the pulse made knows only what its message told: its lead, name and phone come
    // from the conversation's detail, asked once per conversation and scope.
    void _completeNewRow(const ContactsModelPtr& row);
    QCoro::Task<void> _fetchNewRowDetail(ContactsModelPtr row, QString projectId, QString requestId);
    qsizetype _activeIndexOf(const std::optional<QString>& recipient);
    void _rebuildActiveIndex();
    bool _isMine(const ContactsModel& row) const { return !row.timelineOf || row.timelineOf == _userId; }
    void _followOthersRows();
    // Rows first..last came or changed, or (leaving) are about to go.
    void _noteOthersRows(int first, int last, bool leaving);

    WorkspaceContext _context;
    ObservableList<ContactsModel> _activeConversations;
    ObservableList<ContactsModel> _requests;
    ObservableList<ContactsModel> _favorites;
    bool _activeLoading = false;
    bool _activeError = false;
    bool _activeListTooLarge = false; // read only while _activeError is set
    bool _requestsLoading = false;
    bool _requestsError = false;
    bool _favoritesLoading = false;
    bool _favoritesError = false;
    QSet<QString> _favoriteBusyIds;
    Generation _scope;
    std::optional<QString> _projectId;
    bool _started = false;

    std::optional<QString> _userId;
    // The sign-in of the scope (SessionGeneration::signIn()), set by its first fetch.
    std::optional<Generation::Ticket> _scopeSignIn;
    Generation _fetch;
    Generation _favoritesFetch;
    ContactsModelPtr _pendingFavoriteToggle;
    std::unique_ptr<RequestListFeed> _requestSubscription;
    // Request rows by request id, as the last merge saw them.
    QHash<QString, ContactsModelPtr> _requestsById;

    QMetaObject::Connection _pulseConnection;
    QMetaObject::Connection _firstFetchPulses; // until _pulseConnection is made
    quint64 _listAsks = 0;
    std::weak_ptr<MainController> _pulseHub;
    // The first active row of each recipient and the rows' positions, for the pulse; kept up
    // to date by the pulse's own moves, rebuilt when anything else changes the rows or their order.
    QHash<QString, ContactsModel*> _activeByRecipient;
    FrontOrderIndex _activePositions;
    quint64 _activeIndexRevision = ~quint64(0);
    // The active rows that are another agent's, for "mine": followed by the list's row signals
    // (a pulse names its one row), found again by a walk after a change of many rows or of the
    // agent. "Mine" is then the list itself, or a copy without these, with no walk over many
    // thousands of rows at each change.
    static constexpr int kFewRows = 64;
    mutable QSet<const ContactsModel*> _othersRows;
    mutable bool _othersKnown = false;
    // Stored unread counts of the pulses, held back in the store until it is next read,
    // changed or written to disk.
    static constexpr qsizetype kMostHeldCounts = 64; // conversations
    QHash<QString, int> _pendingUnread;
    QHash<QString, int> _spareUnread; // emptied, kept with its storage
    std::optional<QString> _pendingUnreadProject;
    // The pulses that came while a fetched list was being made ready, for the new list.
    std::vector<MessageModelPtr> _pulsesWhilePreparing;
    QSet<QString> _newRowDetailsAsked; // request ids, in this scope
    int _preparations = 0;
    ChannelLookups _channels{_context.api, _channelLists()};
};

} // namespace korva
