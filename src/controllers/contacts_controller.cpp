#include "controllers/contacts_controller.h"

#include "controllers/main_controller.h"
#include "controllers/project_controller.h"
#include "core/network_exception.h"
#include "l10n/app_translations.h"
#include "models/project_info_model.h"
#include "models/user_info_model.h"
#include "storage/key_value_store.h"
#include "storage/storage_service.h"
#include "utils/async.h"
#include "utils/korva_channel.h"
#include "utils/logger.h"
#include "utils/signal_within.h"
#include "utils/worker_task.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThreadPool>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <utility>
#include <vector>

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace korva {

namespace {

using L1 = QLatin1String;

const LogTag kContactsTag{QStringLiteral("Contacts"), &lcControllersContacts};

bool blank(const std::optional<QString>& text) {
    return !text || text->trimmed().isEmpty();
}

KorvaChannel rowChannel(const ContactsModel& row) {
    return row.channel();
}

// Which of a row's and a message's channel texts to keep.
OptText mergeChannel(const OptText& current, const OptText& incoming, KorvaChannel rowChannelBefore) {
    if (resolveChannel(current) != KorvaChannel::unknown)
        return current;
    const KorvaChannel incomingChannel = resolveChannel(incoming);
    if (incomingChannel == KorvaChannel::unknown) {
        if (blank(current) && !blank(incoming))
            return incoming;
        return current;
    }
    if (rowChannelBefore == KorvaChannel::unknown || rowChannelBefore == incomingChannel)
        return incoming;
    return current;
}

// A shown row as a list answer made ready on a worker needs it, copied on the UI thread.
struct ShownRow {
    ContactsModelPtr row; // only its identity is used off the UI thread
    OptText recipient;
    OptText conversWith;
    decltype(ContactsModel::text) text;
    decltype(ContactsModel::lastMessageText) lastMessageText;
    decltype(ContactsModel::sender) sender;
    decltype(ContactsModel::timestamp) timestamp;
    decltype(ContactsModel::localSendStatus) localSendStatus;
    decltype(ContactsModel::channelType) channelType;
    // A message changed the row after the answer was asked for: a copy, kept when the answer
    // lacks the row.
    ContactsModelPtr changedCopy;
};

QList<ShownRow> shownRows(const QList<ContactsModelPtr>& shown, const QSet<QString>& changed) {
    QList<ShownRow> out;
    out.reserve(shown.size());
    for (const ContactsModelPtr& row : shown) {
        if (!row)
            continue;
        ShownRow copy{
            row,         row->recipient, row->conversWith,     row->text,        row->lastMessageText,
            row->sender, row->timestamp, row->localSendStatus, row->channelType, nullptr};
        if (row->recipient && changed.contains(*row->recipient))
            copy.changedCopy = std::make_shared<ContactsModel>(row->detachedCopy());
        out.append(std::move(copy));
    }
    return out;
}

// The rows of a list answer, where a message the broker brought while the answer was on its way
// made a shown row newer than the answer's: that row keeps its last message and goes on top, as
// the message's pulse left it (newest first). A row such a message changed or brought that the
// answer lacks (its first message came after the server made the answer) stays there too.
QList<ContactsModelPtr> keepNewerShownMessages(QList<ContactsModelPtr> fetched,
                                               const QList<ShownRow>& shown) {
    QHash<QString, qsizetype> at;
    for (qsizetype i = 0; i < fetched.size(); ++i)
        if (fetched.at(i)->recipient)
            at.insert(*fetched.at(i)->recipient, i);
    QList<ContactsModelPtr> newer;
    QSet<QString> kept;
    for (const ShownRow& row : shown) {
        if (!row.recipient)
            continue;
        const auto it = at.constFind(*row.recipient);
        if (it == at.cend()) {
            if (row.changedCopy && !kept.contains(*row.recipient)) {
                kept.insert(*row.recipient);
                newer.append(row.changedCopy);
            }
            continue;
        }
        ContactsModelPtr& answer = fetched[*it];
        if (!answer || !row.timestamp || (answer->timestamp && *answer->timestamp >= *row.timestamp))
            continue;
        answer->text = row.text;
        answer->lastMessageText = row.lastMessageText;
        answer->sender = row.sender;
        answer->timestamp = row.timestamp;
        answer->localSendStatus = row.localSendStatus;
        newer.append(std::exchange(answer, nullptr));
    }
    if (newer.isEmpty())
        return fetched;
    for (ContactsModelPtr& row : fetched)
        if (row)
            newer.append(std::move(row));
    return newer;
}

// A fetched list is decoded on a worker and its saved copy made on the store's writer: the
// allocator keeps what that work freed in those threads' arenas (at 10,000 rows some 20 MB,
// a sixth of the idle process) until told to hand it back. Once the writer is done with the
// list; on a pool thread, so that the walk over the arenas never holds up this one.
void releaseFreedMemoryLater() {
#ifdef __GLIBC__
    using namespace std::chrono_literals;
    static bool pending = false;
    if (pending || !QCoreApplication::instance())
        return;
    pending = true;
    QTimer::singleShot(3s, QCoreApplication::instance(), [] {
        pending = false;
        QThreadPool::globalInstance()->start([] { malloc_trim(0); });
    });
#endif
}

// The pulse's index: the first row of each recipient, and the rows' positions. `named` gives the
// recipient each row will have (the same list, or the answer's rows a catch-up merges in).
void buildActiveIndex(const QList<ContactsModelPtr>& rows, const QList<ContactsModelPtr>& named,
                      QHash<QString, ContactsModel*>& byRecipient, FrontOrderIndex& positions) {
    byRecipient.clear();
    byRecipient.reserve(rows.size());
    std::vector<const void*> order;
    order.reserve(std::size_t(rows.size()));
    for (qsizetype i = rows.size() - 1; i >= 0; --i)
        if (const auto& r = named.at(i)->recipient)
            byRecipient.insert(*r, rows.at(i).get());
    for (const auto& row : rows)
        order.push_back(row.get());
    positions.rebuild(order);
}

void buildActiveIndex(const QList<ContactsModelPtr>& rows, QHash<QString, ContactsModel*>& byRecipient,
                      FrontOrderIndex& positions) {
    buildActiveIndex(rows, rows, byRecipient, positions);
}

// What the store knew when a fetched list went to be made ready.
struct PreparationInputs {
    QString projectId;
    QHash<QString, QString> channels;
    QHash<QString, ContactsModel> requests; // copies, by request id
    std::optional<AiHostStatusCache::Statuses> aiHost;
    QList<ShownRow> shown; // the rows on screen when the list went to be made ready
    // A catch-up: the answer is merged into the rows on screen, and what the drop hid counted.
    bool mergeIntoShown = false;
    QSet<QString> agentIds; // the agent's user id and IM user id
    qint64 liveLossAt = 0;  // when the live connection dropped (ms since the epoch), 0: never
};

// A fetched list ready to be shown: the project's rows with the known channels and the
// requests' details, the pulse's index over them, the text of their save.
struct PreparedList {
    QList<ContactsModelPtr> rows;
    QStringList channelsKnown;
    QList<ContactsModelPtr> channelUnknown; // the rows still without a channel, in order
    QHash<QString, ContactsModel*> byRecipient;
    FrontOrderIndex positions;
    QByteArray savedText;
    // A catch-up's: the shown row each answer's row goes into, in the answer's order, and the
    // messages of others the drop hid, by recipient.
    std::vector<std::pair<ContactsModelPtr, ContactsModelPtr>> merges;
    QHash<QString, qint64> caughtUp;
};

// A catch-up's merge of the answer's row into the shown one, as updateConversationWithRow
// does it, with the values swapped rather than copied: the answer's row is not used again, and
// the shown row's old values go with it, freed off the UI thread.
void takeServerFields(ContactsModel& row, ContactsModel& answer) {
    using std::swap;
    row.isNew = answer.isNew;
    answer.lastMessageText = answer.text;
    swap(row.lastMessageText, answer.lastMessageText);
    swap(row.text, answer.text);
    swap(row.recipient, answer.recipient);
    swap(row.recipientFullname, answer.recipientFullname);
    swap(row.sender, answer.sender);
    swap(row.senderFullname, answer.senderFullname);
    if (answer.attributes)
        swap(row.attributes, answer.attributes);
    if (answer.timestamp)
        row.timestamp = answer.timestamp;
    row.status = answer.status;
    swap(row.type, answer.type);
    row.transferredToHuman = answer.transferredToHuman;
}

bool isOthersMessage(const OptText& sender, const QSet<QString>& agentIds) {
    return sender && !sender->isEmpty() && !agentIds.contains(*sender) && *sender != L1("system");
}

// A catch-up keeps the row objects on screen: each answer's row goes into the shown row of its
// conversation (the first one, as a search from the top finds it), which takes its place; a
// kept copy stands for its shown row. A row whose newest message the drop hid, and which is not
// the agent's, is counted once: the answer carries only the newest message.
void planMergeIntoShown(PreparedList& out, const PreparationInputs& in) {
    QHash<QString, qsizetype> byConversation;
    QHash<const ContactsModel*, qsizetype> byCopy;
    for (qsizetype i = 0; i < in.shown.size(); ++i) {
        const ShownRow& s = in.shown.at(i);
        if (s.conversWith && !byConversation.contains(*s.conversWith))
            byConversation.insert(*s.conversWith, i);
        if (s.changedCopy)
            byCopy.insert(s.changedCopy.get(), i);
    }
    const bool afterDrop = in.liveLossAt > 0;
    QList<ContactsModelPtr> rows;
    QList<ContactsModelPtr> named; // what each row of `rows` holds once merged, for the index and the save
    rows.reserve(out.rows.size());
    named.reserve(out.rows.size());
    QSet<const ContactsModel*> taken;
    const auto place = [&](const ShownRow& shown, const ContactsModelPtr& answer, bool channelUnknown) {
        if (taken.contains(shown.row.get()))
            return;
        taken.insert(shown.row.get());
        rows.append(shown.row);
        named.append(answer);
        if (channelUnknown)
            out.channelUnknown.append(shown.row);
    };
    for (const ContactsModelPtr& row : std::as_const(out.rows)) {
        if (const auto copy = byCopy.constFind(row.get()); copy != byCopy.cend()) {
            place(in.shown.at(*copy), row, row->channel() == KorvaChannel::unknown);
            continue;
        }
        const auto it =
            row->conversWith ? byConversation.constFind(*row->conversWith) : byConversation.cend();
        if (it == byConversation.cend()) {
            rows.append(row);
            named.append(row);
            if (row->channel() == KorvaChannel::unknown)
                out.channelUnknown.append(row);
            if (afterDrop && row->recipient && row->timestamp && *row->timestamp >= in.liveLossAt &&
                isOthersMessage(row->sender, in.agentIds))
                out.caughtUp[*row->recipient] = 1;
            continue;
        }
        const ShownRow& shown = in.shown.at(*it);
        out.merges.emplace_back(shown.row, row);
        const bool newer = row->timestamp && (!shown.timestamp || *row->timestamp > *shown.timestamp);
        if (afterDrop && newer && row->recipient && isOthersMessage(row->sender, in.agentIds))
            out.caughtUp[*row->recipient] = 1;
        // Merged, the row keeps its own channel type and takes the answer's attributes; without
        // them the look-up pass sees for itself.
        const auto& attrs = row->attributes;
        place(shown, row,
              !attrs || resolveChannel(shown.channelType, attrs->channel, attrs->requestChannel) ==
                            KorvaChannel::unknown);
    }
    buildActiveIndex(rows, named, out.byRecipient, out.positions);
    out.savedText = StorageService::cachedConversationsText(named);
    out.rows = std::move(rows);
}

// Touches nothing but the rows, which nothing else holds yet, and the inputs.
std::shared_ptr<PreparedList> prepareFetched(QList<ContactsModelPtr> fetched, const PreparationInputs& in) {
    auto out = std::make_shared<PreparedList>();
    const std::optional<QString> projectId = in.projectId;
    fetched.removeIf([&projectId](const ContactsModelPtr& row) {
        return !row || !ConversationProjectIds::belongsToProject(*row, projectId);
    });
    out->rows = keepNewerShownMessages(std::move(fetched), in.shown);
    out->channelsKnown = ChannelLookups::applyAnswers(out->rows, in.channels);
    if (in.aiHost)
        in.aiHost->applyTo(out->rows);
    if (!in.requests.isEmpty())
        for (const auto& row : std::as_const(out->rows))
            if (const auto id = row->requestId()) {
                const auto it = in.requests.constFind(*id);
                if (it != in.requests.constEnd())
                    row->mergeRequestDetails(*it);
            }
    if (in.mergeIntoShown) {
        planMergeIntoShown(*out, in);
        return out;
    }
    for (const auto& row : std::as_const(out->rows))
        if (row->channel() == KorvaChannel::unknown)
            out->channelUnknown.append(row);
    buildActiveIndex(out->rows, out->byRecipient, out->positions);
    out->savedText = StorageService::cachedConversationsText(out->rows);
    return out;
}

std::atomic<bool> gFailLongListPreparations{false};

// Many thousands of rows take tens of milliseconds to free: a worker lets go of them.
template <typename T> void releaseOffThread(T held) {
    QThreadPool::globalInstance()->start([held = std::move(held)]() mutable { held = T(); });
}

} // namespace

ContactsController::ContactsController(WorkspaceContext context)
    : _context(std::move(context)) {
    if (_context.makeRequestFeed)
        _requestSubscription = _context.makeRequestFeed();
    _followOthersRows();
}

void ContactsController::_followOthersRows() {
    ObservableList<ContactsModel>* list = &_activeConversations;
    connect(list, &ObservableListBase::rowsChanged, this,
            [this](int first, int last) { _noteOthersRows(first, last, false); });
    connect(list, &ObservableListBase::inserted, this,
            [this](int first, int last) { _noteOthersRows(first, last, false); });
    connect(list, &ObservableListBase::aboutToRemove, this,
            [this](int first, int last) { _noteOthersRows(first, last, true); });
    connect(list, &ObservableListBase::resetDone, this, [this] { _othersKnown = false; });
}

void ContactsController::_noteOthersRows(int first, int last, bool leaving) {
    if (!_othersKnown || (leaving && _othersRows.isEmpty()))
        return;
    if (last - first >= kFewRows) {
        _othersKnown = false;
        return;
    }
    for (int i = first; i <= last; ++i) {
        const ContactsModel* row = _activeConversations.at(i).get();
        if (leaving || _isMine(*row))
            _othersRows.remove(row);
        else
            _othersRows.insert(row);
    }
}

ContactsController::~ContactsController() {
    QObject::disconnect(_pulseConnection);
    QObject::disconnect(_firstFetchPulses);
    if (_requestSubscription)
        _requestSubscription->stop();
}

void ContactsController::_setFlag(bool& flag, bool value) {
    if (flag == value)
        return;
    flag = value;
    Q_EMIT flagsChanged();
}

std::shared_ptr<MainController> ContactsController::_hub() const {
    auto& registry = DependencyRegistry::instance();
    if (!registry.hasInstance<MainController>())
        return nullptr;
    return registry.find<MainController>();
}

ChannelLookups::Lists ContactsController::_channelLists() {
    ChannelLookups::Lists lists;
    lists.scopeGuard = [this] { return _scopeGuard(); };
    lists.active = &_activeConversations;
    lists.archived = [this]() -> std::shared_ptr<ObservableList<ContactsModel>> {
        const auto hub = _hub();
        return hub ? std::shared_ptr<ObservableList<ContactsModel>>(hub, &hub->archivedConversations())
                   : nullptr;
    };
    lists.activeLearnt = [this] {
        if (_projectId && _userId && !_activeConversations.isEmpty())
            StorageService::saveCachedConversations(*_projectId, *_userId, _activeConversations.items());
    };
    return lists;
}

void ContactsController::setProjectId(const std::optional<QString>& projectId) {
    if (projectId == _projectId)
        return;
    _resetScope();
    _projectId = projectId;
    Q_EMIT projectIdChanged();
}

void ContactsController::_resetScope() {
    // Closed: the session is being wiped, nothing goes back into the store.
    if (isClosed())
        _pendingUnread.clear();
    flushStoredUnreadCounts();
    if (!StorageService::hasLoginToken() ||
        (_scopeSignIn && !SessionGeneration::isSignInCurrent(*_scopeSignIn)))
        _channels.forgetAnswers();
    if (_requestSubscription)
        _requestSubscription->stop();
    _userId.reset();
    _scopeSignIn.reset();
    _fetch.advance();
    _favoritesFetch.advance();
    Q_EMIT scopeGenerationChanged(int(_scope.advance()));
    _activeConversations.clear();
    _requests.clear();
    _favorites.clear();
    _requestsById.clear();
    if (!_favoriteBusyIds.isEmpty()) {
        _favoriteBusyIds.clear();
        Q_EMIT favoriteBusyIdsChanged();
    }
    _pendingFavoriteToggle.reset();
    _newRowDetailsAsked.clear();
    const bool anySet = _activeLoading || _activeError || _requestsLoading || _requestsError ||
                        _favoritesLoading || _favoritesError;
    _activeLoading = _activeError = _requestsLoading = _requestsError = _favoritesLoading = _favoritesError =
        false;
    if (anySet)
        Q_EMIT flagsChanged();
    _channels.resetScope();
}

// ---- start and close ----

void ContactsController::onInit() {
    spawn(_start());
}

QCoro::Task<void> ContactsController::_start() {
    auto self = selfAs<ContactsController>();
    const WaitGuard open = openGuard();
    if (!StorageService::hasLoginToken())
        co_return;
    _takePulseDuringFirstFetch();
    std::optional<ProjectInfoModel> project;
    try {
        project = StorageService::selectedProject();
        if (!project && DependencyRegistry::instance().isRegistered<ProjectController>()) {
            auto projects = DependencyRegistry::instance().find<ProjectController>();
            co_await projects->fetchProject();
            if (!open)
                co_return;
            project = StorageService::selectedProject();
        }
    } catch (...) {
        Logger::e(kContactsTag, QStringLiteral("读取所选项目失败"), std::current_exception());
    }
    if (project) {
        setProjectId(project->projectId());
        co_await fetchConversation(project->projectId().value_or(QString()),
                                   project->idUser.value_or(QString()));
    }
    if (!open)
        co_return;
    _subscribeToGlobalMessages();
    _started = true;
    Q_EMIT startedChanged();
}

void ContactsController::onClose() {
    QObject::disconnect(_pulseConnection);
    _pulseConnection = {};
    QObject::disconnect(_firstFetchPulses);
    _firstFetchPulses = {};
    _resetScope();
}

// ---- the active list ----

QCoro::Task<void> ContactsController::fetchConversation(QString projectId, QString userId) {
    auto self = selfAs<ContactsController>();
    if (projectId.isEmpty() || userId.isEmpty() || isClosed())
        co_return;
    const bool scopeChanged = projectId != _projectId || userId != _userId || !_scopeSignIn ||
                              !SessionGeneration::isSignInCurrent(*_scopeSignIn);
    if (scopeChanged) {
        _resetScope();
        if (_projectId != projectId) {
            _projectId = projectId;
            Q_EMIT projectIdChanged();
        }
        _userId = userId;
        _othersKnown = false;
        _scopeSignIn = SessionGeneration::signIn();
    }
    _fetch.advance();
    const WaitGuard current = _scopeGuard().round(_fetch);
    _setFlag(_activeError, false);

    if (_activeConversations.isEmpty()) {
        // A long cached list is decoded on a worker; the answer is asked for after it, as before.
        StorageService::CachedRowsLoad loading = StorageService::cachedConversationsLoad(projectId, userId);
        QList<ContactsModelPtr> stored;
        if (loading.large) {
            auto decoding = onWorkerThread(std::move(loading.load));
            stored = co_await decoding;
            if (!current)
                co_return;
        } else {
            stored = loading.load();
        }
        QList<ContactsModelPtr> cached;
        for (const auto& row : std::as_const(stored))
            if (row && belongsToProject(*row, projectId))
                cached.append(row);
        if (!cached.isEmpty() && _activeConversations.isEmpty()) {
            _channels.applyResolved(cached);
            if (auto hub = _hub())
                hub->applyConfirmedAiHostStatuses(cached, projectId);
            _activeConversations.replace(std::move(cached));
        }
    }
    _setFlag(_activeLoading, _activeConversations.isEmpty());
    if (scopeChanged)
        spawn(retryRequests());
    spawn(loadFavorites());

    if (!_started) {
        auto waiting = _waitForFirstSubscription();
        co_await waiting;
        if (!current)
            co_return;
    }

    auto api = _context.api;
    // From here on, what the pulse changes is known: the answer was made before it.
    PulseRecording recording(*this);
    QList<ContactsModelPtr> fetched;
    bool ok = false;
    bool tooLarge = false;
    try {
        ++_listAsks;
        fetched = co_await api->getConversations(projectId, userId);
        ok = true;
    } catch (const NetworkException& e) {
        tooLarge = e.isAnswerTooLarge();
    } catch (...) {
    }
    if (!current)
        co_return;
    AnswerTaken taken = AnswerTaken::failed;
    if (ok) {
        auto taking = _takeAnswer(std::move(fetched), false, recording, current, projectId, userId);
        taken = co_await taking;
        if (taken == AnswerTaken::stale)
            co_return;
    }
    if (taken == AnswerTaken::failed)
        _activeListTooLarge = tooLarge;
    _setFlag(_activeError, taken == AnswerTaken::failed);
    _setFlag(_activeLoading, false);
}

QCoro::Task<void> ContactsController::_waitForFirstSubscription() {
    MainController* hub = nullptr;
    if (const auto held = _hub(); held && held->firstSubscriptionPending())
        hub = held.get();
    if (!hub)
        co_return;
    // Asked for once the broker routes to us, the first answer misses nothing and no
    // catch-up fetches a possibly very long list again; a slow broker holds it up only so long.
    co_await signalWithin(hub, &MainController::firstSubscriptionSettled, kFirstAskWait);
}

void ContactsController::failLongListPreparationsForTesting(bool fail) {
    gFailLongListPreparations = fail;
}

ContactsController::PulseRecording::PulseRecording(ContactsController& store)
    : _store(store)
    , _from(store._beginPreparation()) {}

ContactsController::PulseRecording::~PulseRecording() {
    if (!_ended)
        _store._endPreparation(_from);
}

QSet<QString> ContactsController::PulseRecording::recipients() const {
    QSet<QString> out;
    for (std::size_t i = _from; i < _store._pulsesWhilePreparing.size(); ++i)
        if (const auto& r = _store._pulsesWhilePreparing[i]->recipient)
            out.insert(*r);
    return out;
}

std::size_t ContactsController::PulseRecording::mark() const {
    return _store._pulsesWhilePreparing.size() - _from;
}

std::vector<MessageModelPtr> ContactsController::PulseRecording::end(std::size_t mark) {
    std::vector<MessageModelPtr> all = _store._endPreparation(_from);
    _ended = true;
    all.erase(all.begin(), all.begin() + qsizetype(std::min(mark, all.size())));
    return all;
}

QCoro::Task<ContactsController::AnswerTaken>
ContactsController::_takeAnswer(QList<ContactsModelPtr> fetched, bool mergeIntoShown,
                                PulseRecording& recording, WaitGuard current, QString projectId,
                                QString userId) {
    auto self = selfAs<ContactsController>();
    // The filter, the known channels, the requests' details, the pulse's index and the saved
    // text are made from the answer before it is shown: on a worker for a long list.
    PreparationInputs inputs;
    inputs.projectId = projectId;
    inputs.channels = _channels.resolved();
    inputs.requests = _requestCopies();
    inputs.shown = shownRows(_activeConversations.items(), recording.recipients());
    const auto hub = _hub();
    if (hub)
        inputs.aiHost = hub->aiHostStatusesOf(projectId);
    if (mergeIntoShown) {
        inputs.mergeIntoShown = true;
        if (const auto user = StorageService::userInfoOrNone(); user && user->id)
            inputs.agentIds.insert(*user->id);
        if (const auto im = StorageService::stringOrNone(QString::fromLatin1(StorageService::kImUserId)))
            inputs.agentIds.insert(*im);
        inputs.liveLossAt = hub ? hub->lastLiveLossAt() : 0;
    }
    // The pulses from here on reach the list on screen, and the new list once it is shown.
    const std::size_t replayFrom = recording.mark();
    const quint64 requestsRevision = _requests.membershipRevision();
    std::shared_ptr<PreparedList> prepared;
    if (fetched.size() < kPrepareOffThreadRows) {
        prepared = prepareFetched(std::move(fetched), inputs);
    } else {
        auto held = std::make_shared<QList<ContactsModelPtr>>(std::move(fetched));
        auto preparing = onWorkerThread([held, inputs] {
            if (gFailLongListPreparations)
                throw std::bad_alloc();
            return prepareFetched(std::exchange(*held, {}), inputs);
        });
        bool failed = false;
        try {
            prepared = co_await preparing;
        } catch (...) {
            Logger::e(kContactsTag, QStringLiteral("会话列表准备失败"), std::current_exception());
            failed = true;
        }
        if (!current) {
            releaseOffThread(std::move(prepared));
            co_return AnswerTaken::stale;
        }
        if (failed)
            co_return AnswerTaken::failed;
    }
    // Answers, requests or AI-hosting states that came meanwhile are applied here, over the
    // whole list.
    const bool inputsHeld =
        _channels.resolved() == inputs.channels && _requests.membershipRevision() == requestsRevision;
    const auto hubNow = _hub();
    const bool aiHostHeld =
        hubNow ? inputs.aiHost && hubNow->aiHostStatusesOf(projectId) == *inputs.aiHost : !inputs.aiHost;
    _channels.markAttempted(prepared->channelsKnown);
    if (mergeIntoShown) {
        // A row already shown takes the server's fields; what only this client knows of it (the
        // AI-hosting flag, a failed last send) stays.
        for (const auto& [shown, answer] : prepared->merges)
            takeServerFields(*shown, *answer);
        // One change for the lot (the requests' merge below): each announced move would have the
        // views filter the list again.
        _activeConversations.arrangeQuietly(prepared->rows);
    } else {
        // Moved, not shared: the worker's finished future can hold the prepared list a turn
        // longer, and the first pulse's move would then copy every row.
        QList<ContactsModelPtr> shownBefore = _activeConversations.replace(std::exchange(prepared->rows, {}));
        if (shownBefore.size() >= kPrepareOffThreadRows)
            releaseOffThread(std::move(shownBefore));
    }
    const QList<ContactsModelPtr>& rows = _activeConversations.items();
    if (!inputsHeld)
        _channels.applyResolved(rows);
    if (hubNow) {
        if (!aiHostHeld)
            hubNow->applyConfirmedAiHostStatuses(rows, projectId);
        if (!hubNow->hasConfirmedAiHostStatus(projectId))
            spawn(hubNow->refreshAiHostStatus(projectId));
    }
    // Built with the list, rather than by the first message that comes.
    releaseOffThread(std::exchange(_activeByRecipient, std::move(prepared->byRecipient)));
    releaseOffThread(std::exchange(_activePositions, std::move(prepared->positions)));
    _activeIndexRevision = _activeConversations.orderRevision();
    _mergeRequests(inputsHeld);
    if (inputsHeld)
        spawn(_channels.fillActiveUnknown(std::move(prepared->channelUnknown)));
    else
        spawn(_channels.fillActiveUnknown());
    if (inputsHeld)
        StorageService::saveCachedConversationsText(projectId, userId, std::move(prepared->savedText));
    else
        StorageService::saveCachedConversations(projectId, userId, rows);
    for (const auto& message : recording.end(replayFrom))
        _applyPulseToRows(*message);
    if (mergeIntoShown)
        _countCaughtUp(prepared->caughtUp);
    _dropCountsOfUnlisted();
    // What the answer and the snapshot held goes on a worker: many thousands of rows and values.
    releaseOffThread(std::move(prepared));
    releaseOffThread(std::exchange(inputs.shown, {}));
    releaseFreedMemoryLater();
    co_return AnswerTaken::shown;
}

QCoro::Task<void> ContactsController::refresh() {
    auto self = selfAs<ContactsController>();
    if (!_projectId || !_userId)
        co_return;
    const QString projectId = *_projectId;
    const QString userId = *_userId;
    const WaitGuard inScope = _scopeGuard();
    co_await fetchConversation(projectId, userId);
    if (!inScope)
        co_return;
    co_await _refreshArchive(projectId, userId, inScope);
}

QCoro::Task<void> ContactsController::_refreshArchive(QString projectId, QString userId, WaitGuard inScope) {
    auto self = selfAs<ContactsController>();
    auto hub = _hub();
    if (!hub)
        co_return;
    try {
        const bool replaced = co_await hub->refreshArchivedConversations(projectId, userId);
        if (replaced && inScope)
            co_await fillArchivedUnknownChannels(hub->archivedConversations().items());
    } catch (...) {
    }
}

// ---- support requests ----

QCoro::Task<void> ContactsController::retryRequests() {
    auto self = selfAs<ContactsController>();
    if (!_projectId || !_userId || !_requestSubscription)
        co_return;
    const WaitGuard live = _scopeGuard();
    RequestListFeed::Callbacks callbacks;
    callbacks.onWaiting = [this, live] {
        if (!live)
            return;
        _requests.clear();
        _requestsById.clear();
        _mergeRequests();
        _setFlag(_requestsLoading, true);
        _setFlag(_requestsError, false);
    };
    callbacks.onSnapshot = [this, live](const QList<ContactsModelPtr>& rows) {
        if (!live)
            return;
        _requests.replace(rows);
        _mergeRequests();
        _setFlag(_requestsLoading, false);
        _setFlag(_requestsError, false);
    };
    callbacks.onFail = [this, live] {
        if (!live)
            return;
        _setFlag(_requestsLoading, false);
        _setFlag(_requestsError, true);
    };
    co_await _requestSubscription->start(*_projectId, StorageService::loginToken().value_or(QString()),
                                         *_userId, std::move(callbacks));
}

QHash<QString, ContactsModel> ContactsController::_requestCopies() const {
    QHash<QString, ContactsModel> copies;
    for (const auto& request : _requests.items())
        if (const auto id = request->requestId())
            copies.insert(*id, request->detachedCopy());
    return copies;
}

std::size_t ContactsController::_beginPreparation() {
    if (_preparations++ == 0)
        _pulsesWhilePreparing.clear();
    return _pulsesWhilePreparing.size();
}

std::vector<MessageModelPtr> ContactsController::_endPreparation(std::size_t from) {
    std::vector<MessageModelPtr> pulses(_pulsesWhilePreparing.begin() + qsizetype(from),
                                        _pulsesWhilePreparing.end());
    if (--_preparations == 0)
        _pulsesWhilePreparing.clear();
    return pulses;
}

void ContactsController::_mergeRequests(bool activeMerged) {
    QSet<QString> favIds;
    for (const auto& row : _favorites.items())
        if (row->favorited)
            if (auto id = row->requestId())
                favIds.insert(*id);
    QHash<QString, ContactsModelPtr> byId;
    for (const auto& request : _requests.items()) {
        const auto id = request->requestId();
        request->favorited = id && favIds.contains(*id);
        if (id)
            byId.insert(*id, request);
    }
    for (const auto* list : {&_activeConversations.items(), &_favorites.items()}) {
        if (activeMerged && list == &_activeConversations.items())
            continue;
        for (const auto& row : *list) {
            const auto id = row->requestId();
            if (!id)
                continue;
            const auto it = byId.constFind(*id);
            if (it != byId.constEnd())
                row->mergeRequestDetails(**it);
        }
    }
    _requestsById = std::move(byId);
    _activeConversations.refresh();
    _favorites.refresh();
}

// After a pulse only its own row can lack the request's details: the last full merge covered
// the others, and a merge is idempotent.
void ContactsController::_mergeRequestsInto(const ContactsModelPtr& row, qsizetype index) {
    if (const auto id = row->requestId()) {
        const auto it = _requestsById.constFind(*id);
        if (it != _requestsById.constEnd())
            row->mergeRequestDetails(**it);
    }
    _activeConversations.refreshAt(int(index));
    _favorites.refresh();
}

namespace {

// The rows that pass. Mostly all of them: then the list itself, shared, for the list pane
// looks at its category at every change of the store, and a copy of many thousands of rows
// cost more than all else it did for one new row.
template <typename Keep> QList<ContactsModelPtr> rowsWhere(const QList<ContactsModelPtr>& rows, Keep keep) {
    const auto kept = [&keep](const ContactsModelPtr& row) { return keep(*row); };
    const auto first = std::find_if_not(rows.cbegin(), rows.cend(), kept);
    if (first == rows.cend())
        return rows;
    QList<ContactsModelPtr> out;
    // Sized once: a list of many thousands grown row by row cost more than the rows' walk.
    out.reserve(rows.size() - 1);
    std::copy(rows.cbegin(), first, std::back_inserter(out));
    std::copy_if(first + 1, rows.cend(), std::back_inserter(out), kept);
    return out;
}

} // namespace

QList<ContactsModelPtr> ContactsController::conversationsFor(DesktopConversationCategory category) const {
    QList<ContactsModelPtr> out;
    switch (category) {
    case DesktopConversationCategory::mine: {
        const QList<ContactsModelPtr>& rows = _activeConversations.items();
        if (!_othersKnown) {
            _othersRows.clear();
            for (const auto& row : rows)
                if (!_isMine(*row))
                    _othersRows.insert(row.get());
            _othersKnown = true;
        }
        if (_othersRows.isEmpty())
            return rows;
        return rowsWhere(rows, [this](const ContactsModel& row) { return !_othersRows.contains(&row); });
    }
    case DesktopConversationCategory::favorites:
        return rowsWhere(_favorites.items(), [](const ContactsModel& row) { return row.favorited; });
    case DesktopConversationCategory::waiting:
    case DesktopConversationCategory::assigned:
        out.reserve(_requests.count());
        break;
    }
    QHash<QString, ContactsModelPtr> activeById;
    for (const auto& row : _activeConversations.items())
        if (const auto id = row->requestId())
            activeById.insert(*id, row);
    for (const auto& request : _requests.items()) {
        const qint64 status = request->requestStatus.value_or(0);
        const bool wanted = category == DesktopConversationCategory::waiting
                                ? status == ContactsModel::kRequestWaiting
                                : status == ContactsModel::kRequestServed && _userId &&
                                      request->participants.contains(*_userId);
        if (!wanted)
            continue;
        const auto id = request->requestId();
        const auto active = id ? activeById.value(*id) : ContactsModelPtr();
        out.append(active ? active : request);
    }
    return out;
}

// ---- favourites ----

QCoro::Task<void> ContactsController::loadFavorites() {
    auto self = selfAs<ContactsController>();
    _pendingFavoriteToggle.reset();
    if (!_projectId || !_userId)
        co_return;
    _favoritesFetch.advance();
    const WaitGuard current = _scopeGuard().round(_favoritesFetch);
    _setFlag(_favoritesLoading, true);
    _setFlag(_favoritesError, false);
    auto api = _context.api;
    QList<ContactsModelPtr> rows;
    bool ok = false;
    try {
        rows = co_await api->getFavoriteConversations(*_projectId, *_userId);
        ok = true;
    } catch (...) {
    }
    if (!current)
        co_return;
    if (ok) {
        _favorites.replace(rows);
        QSet<QString> favIds;
        for (const auto& row : rows)
            if (row->favorited)
                if (auto id = row->requestId())
                    favIds.insert(*id);
        for (const auto& row : _activeConversations.items()) {
            const auto id = row->requestId();
            row->favorited = id && favIds.contains(*id);
        }
        _mergeRequests();
    } else {
        _setFlag(_favoritesError, true);
    }
    _setFlag(_favoritesLoading, false);
}

QCoro::Task<void> ContactsController::toggleFavorite(ContactsModelPtr row) {
    auto self = selfAs<ContactsController>();
    if (!row)
        co_return;
    const auto id = row->requestId();
    if (!id || !_userId || !_projectId || _favoriteBusyIds.contains(*id))
        co_return;
    const WaitGuard inScope = _scopeGuard();
    const bool newValue = !row->favorited;
    _favoriteBusyIds.insert(*id);
    Q_EMIT favoriteBusyIdsChanged();
    _pendingFavoriteToggle.reset();
    _setFlag(_favoritesError, false);
    auto api = _context.api;
    bool ok = false;
    try {
        co_await api->setConversationFavorite(*id, newValue, *_projectId, *_userId);
        ok = true;
    } catch (...) {
    }
    if (!inScope)
        co_return;
    if (ok) {
        for (const auto* list : {&_activeConversations.items(), &_requests.items(), &_favorites.items()})
            for (const auto& other : *list)
                if (other->requestId() == id)
                    other->favorited = newValue;
        row->favorited = newValue;
        _activeConversations.refresh();
        _requests.refresh();
        co_await loadFavorites();
        if (!inScope)
            co_return;
    } else {
        _pendingFavoriteToggle = row;
        _setFlag(_favoritesError, true);
    }
    if (_favoriteBusyIds.remove(*id))
        Q_EMIT favoriteBusyIdsChanged();
}

QCoro::Task<void> ContactsController::retryFavorites() {
    auto self = selfAs<ContactsController>();
    if (auto pending = _pendingFavoriteToggle)
        co_await toggleFavorite(pending);
    else
        co_await loadFavorites();
}

// ---- channel look-ups ----

QCoro::Task<void> ContactsController::fillArchivedUnknownChannels(QList<ContactsModelPtr> rows) {
    return _channels.fillArchivedUnknown(std::move(rows));
}

// ---- the message pulse ----

void ContactsController::_takePulseDuringFirstFetch() {
    auto& registry = DependencyRegistry::instance();
    if (!registry.hasInstance<MainController>())
        return;
    // The first fetch takes the pulse as every later one does (the rows shown and the answer
    // on its way), so that a connection made before the list was asked for needs no second
    // fetch (see MainController::_catchUpAfterConnect).
    auto hub = registry.find<MainController>();
    _pulseHub = hub;
    QObject::disconnect(_firstFetchPulses);
    _firstFetchPulses = QObject::connect(
        hub.get(), &MainController::messagePulse, this,
        [this](const MessageModelPtr& m) { _handleNewMessage(m); }, Qt::DirectConnection);
}

void ContactsController::_subscribeToGlobalMessages() {
    QObject::disconnect(_firstFetchPulses);
    _firstFetchPulses = {};
    try {
        auto hub = DependencyRegistry::instance().find<MainController>();
        QObject::disconnect(_pulseConnection);
        _pulseHub = hub;
        _pulseConnection = QObject::connect(
            hub.get(), &MainController::messagePulse, this,
            [this](const MessageModelPtr& m) { _handleNewMessage(m); }, Qt::DirectConnection);
    } catch (...) {
        Logger::e(kContactsTag, QStringLiteral("订阅全局消息事件失败"), std::current_exception());
    }
}

void ContactsController::markSendFailed(const MessageModelPtr& message) {
    if (!message)
        return;
    // A copy: the chat engine goes on changing its own message (a resend, a late server copy).
    auto failed = std::make_shared<MessageModel>(*message);
    failed->status = ContactsModel::kFailedSendStatus;
    if (isClosed() || ConversationProjectIds::isMessageOfOtherProject(*failed, _projectId))
        return;
    // A list being made ready on a worker replays it, as it replays the pulses.
    if (_preparations > 0)
        _pulsesWhilePreparing.push_back(failed);
    // The agent's own message: never an unread one.
    _applyPulseToRows(*failed);
}

void ContactsController::_handleNewMessage(const MessageModelPtr& message) {
    if (!message || isClosed())
        return;
    if (ConversationProjectIds::isMessageOfOtherProject(*message, _projectId))
        return;
    if (_preparations > 0)
        _pulsesWhilePreparing.push_back(message);
    if (!_applyPulseToRows(*message))
        return;

    const auto hub = _pulseHub.lock();
    if (hub && hub->openConversationKey() == message->recipient)
        return;
    if (hub && !hub->pulseCountsAsUnread())
        return;
    if (!_projectId || !message->recipient)
        return;
    // The counts are held back until the store is next read, changed or written to disk, which
    // the store sees to as if they had been written now: a message then costs one hash insert.
    // A few dozen at most, so that each write of them stays short.
    if (_pendingUnreadProject != _projectId)
        flushStoredUnreadCounts();
    _pendingUnreadProject = _projectId;
    _pendingUnread[*message->recipient] += 1;
    if (_pendingUnread.size() >= kMostHeldCounts)
        flushStoredUnreadCounts();
    else
        StorageService::box().hold(this, [this] { flushStoredUnreadCounts(); });
}

bool ContactsController::_applyPulseToRows(const MessageModel& message) {
    // By at(): items() would place the rows earlier pulses put on top, a pass over the list.
    const qsizetype index = _activeIndexOf(message.recipient);
    ContactsModelPtr row;
    qsizetype at = 0; // where the row is once changed
    if (index < 0) {
        row = std::make_shared<ContactsModel>();
        row->conversWith = message.recipient;
        row->key = message.recipient;
        row->recipient = message.recipient;
        row->timelineOf = _userId;
        row->isNew = true;
        row->favorited = false;
        row->messageId = message.messageId;
        row->recipientFullname =
            message.recipient == message.sender ? message.senderFullname : message.recipientFullname;
        row->sender = message.sender;
        row->senderFullname = message.senderFullname;
        row->status = message.status;
        row->localSendStatus = message.status;
        row->text = messagePreview(message).value_or(QString());
        row->lastMessageText = row->text;
        row->timestamp = message.timestamp;
        row->type = message.resolvedType();
        _mergeChannelFields(*row, message);
        if (auto hub = _pulseHub.lock())
            hub->applyConfirmedAiHostStatus(row, _projectId);
        // The index follows this change itself when it was current before it.
        const bool indexed = _activeIndexRevision == _activeConversations.orderRevision();
        _activeConversations.prependQuietly(row);
        if (indexed) {
            if (row->recipient)
                _activeByRecipient.insert(*row->recipient, row.get());
            _activePositions.pushFront(row.get());
            _activeIndexRevision = _activeConversations.orderRevision();
        }
        if (blank(row->leadId))
            _completeNewRow(row);
    } else {
        row = _activeConversations.at(index);
        _mergeChannelFields(*row, message);
        if (row->isNew == true && blank(row->leadId))
            _completeNewRow(row); // its first question failed
        if (message.status == ContactsModel::kFailedSendStatus) {
            row->localSendStatus = ContactsModel::kFailedSendStatus;
            _activeConversations.refresh();
            return false;
        }
        // An update carries its whole message, often older than the row's newest (the agent's
        // text read after the customer answered): the row stays on its newest message.
        const bool older = message.timestamp && row->timestamp && *message.timestamp < *row->timestamp;
        if (older) {
            at = index;
        } else {
            row->text = messagePreview(message).value_or(QString());
            // The list shows the last message text first: it must follow the live message too.
            row->lastMessageText = row->text;
            // And who wrote it, or the row's "Me: " would stay with whoever wrote before.
            if (message.sender && !message.sender->isEmpty())
                row->sender = message.sender;
            row->timestamp = message.timestamp;
            row->localSendStatus = message.status;
            const bool indexed = _activeIndexRevision == _activeConversations.orderRevision();
            _activeConversations.moveToTopQuietly(index);
            if (indexed) {
                _activePositions.moveToFront(row.get());
                _activeIndexRevision = _activeConversations.orderRevision();
            }
        }
    }
    _mergeRequestsInto(row, at);
    return true;
}

void ContactsController::_completeNewRow(const ContactsModelPtr& row) {
    const auto requestId = row->requestId();
    if (!requestId || blank(_projectId) || _newRowDetailsAsked.contains(*requestId))
        return;
    _newRowDetailsAsked.insert(*requestId);
    spawn(_fetchNewRowDetail(row, *_projectId, *requestId));
}

QCoro::Task<void> ContactsController::_fetchNewRowDetail(ContactsModelPtr row, QString projectId,
                                                         QString requestId) {
    auto self = selfAs<ContactsController>();
    const WaitGuard inScope = _scopeGuard();
    ContactsModelPtr detail;
    try {
        detail = co_await _context.api->getConversationDetail(projectId, requestId);
    } catch (...) {
        // The chat pane asks again when the conversation is opened; a later pulse may too.
        if (inScope)
            _newRowDetailsAsked.remove(requestId);
        co_return;
    }
    if (!inScope || !detail)
        co_return;
    // The row the pulse made, and the one listed now when a fetch has replaced it meanwhile.
    QList<ContactsModelPtr> targets{row};
    const qsizetype index = _activeIndexOf(row->recipient);
    if (index >= 0 && _activeConversations.at(index) != row && blank(_activeConversations.at(index)->leadId))
        targets.append(_activeConversations.at(index));
    const auto hub = _pulseHub.lock();
    for (const ContactsModelPtr& target : targets) {
        target->mergeRequestDetails(*detail);
        if (hub)
            hub->applyConfirmedAiHostStatus(target, _projectId);
    }
    _activeConversations.refresh();
}

void ContactsController::flushStoredUnreadCounts() {
    if (_pendingUnread.isEmpty())
        return;
    if (!_pendingUnreadProject) {
        _pendingUnread.clear();
        return;
    }
    // Swapped out first: the store's read below comes back here. The emptied hash is kept for
    // the next round, since a fresh one's storage is a large allocation each time.
    QHash<QString, int> pending = std::exchange(_pendingUnread, std::move(_spareUnread));
    try {
        StorageService::addUnreadCounts(*_pendingUnreadProject, pending);
    } catch (const std::exception& e) {
        Logger::e(kContactsTag, QStringLiteral("未读数保存失败"), e);
    }
    for (auto it = pending.begin(); it != pending.end();)
        it = pending.erase(it);
    _spareUnread = std::move(pending);
}

void ContactsController::_rebuildActiveIndex() {
    buildActiveIndex(_activeConversations.items(), _activeByRecipient, _activePositions);
    _activeIndexRevision = _activeConversations.orderRevision();
}

qsizetype ContactsController::_activeIndexOf(const std::optional<QString>& recipient) {
    const ObservableList<ContactsModel>& rows = _activeConversations;
    if (!recipient) {
        for (qsizetype i = 0; i < rows.count(); ++i)
            if (!rows.at(i)->recipient)
                return i;
        return -1;
    }
    if (_activeIndexRevision != _activeConversations.orderRevision())
        _rebuildActiveIndex();
    ContactsModel* candidate = _activeByRecipient.value(*recipient);
    // Rows are changed in place by others: trust the index only while the row still matches.
    if (candidate && candidate->recipient == recipient) {
        const qsizetype i = _activePositions.indexOf(candidate);
        if (i >= 0 && i < rows.count() && rows.at(i).get() == candidate)
            return i;
    }
    for (qsizetype i = 0; i < rows.count(); ++i)
        if (rows.at(i)->recipient == recipient)
            return i;
    return -1;
}

void ContactsController::_mergeChannelFields(ContactsModel& row, const MessageModel& message) {
    const KorvaChannel before = rowChannel(row);
    row.channelType = mergeChannel(row.channelType, message.channelType, before);
    if (blank(row.leadId) && !blank(message.leadId))
        row.leadId = message.leadId;
    if (!row.embeddedSignupType)
        row.embeddedSignupType = message.embeddedSignupType;
    const auto& attrs = message.attributes;
    if (!attrs || (blank(attrs->channel) && blank(attrs->requestChannel) && !attrs->embeddedSignupType &&
                   !attrs->conversationRequestEmbeddedSignupType))
        return;
    if (!row.attributes)
        row.attributes = std::make_shared<conv::Attributes>();
    conv::Attributes& target = *row.attributes;
    target.channel = mergeChannel(target.channel, attrs->channel, before);
    target.requestChannel = mergeChannel(target.requestChannel, attrs->requestChannel, before);
    if (!target.embeddedSignupType)
        target.embeddedSignupType = attrs->embeddedSignupType;
    if (!target.conversationRequestEmbeddedSignupType)
        target.conversationRequestEmbeddedSignupType = attrs->conversationRequestEmbeddedSignupType;
}

} // namespace korva
