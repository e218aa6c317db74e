/*
 * Code under test calls these objects through the workspace ports while the test plays the far
 * side. A REST call goes from DeferredApi to the Endpoint of its operation, which logs a Call and
 * then either returns what `answer` gives or suspends until resolve() or fail() finishes that
 * Call. FakeBroker and RecordingShell keep what they were asked in public fields, and the broker
 * also stores the hooks and handlers that a test fires by hand. FakeRequestFeed writes into a
 * State it shares with the test. The free functions save a session through StorageService and
 * build small model values.
 */
#pragma once

// Test doubles of the workspace interfaces: REST calls that wait until the test answers them
// (in any order), a broker that records what the hub asks and delivers injected events, a
// shell that records badges and banners, and a request feed the test drives.

#include "controllers/workspace_ports.h"
#include "core/loading_overlay_host.h"
#include "framework/dependency_registry.h"
#include "models/project_info_model.h"
#include "models/user_info_model.h"
#include "storage/secret_store.h"
#include "storage/storage_service.h"
#include "support/qt_printers.h"
#include "utils/completion.h"

#include <QCoreApplication>
#include <QCoroSignal>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QStringList>
#include <QTimer>

#include <exception>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <stdexcept>

namespace korva::test {

// Takes the place of void as a result type: Call keeps a std::optional<T> and handle() co_returns
// a T, and neither can be written with void.
struct Unit {};

// One request, held jointly by the suspended handle() and the test, so either may let go first.
// Set `value` or `error` before finishing `done`: handle() looks at `error` and, finding none,
// dereferences `value` without a check.
template <typename T> struct Call {
    QStringList args;
    std::shared_ptr<Completion> done = std::make_shared<Completion>();
    std::optional<T> value;
    std::exception_ptr error;

    bool answered() const { return done->isDone(); }
    // The waiting coroutine resumes through a queued signal: let it (and what it starts) run.
    void resolve(T v) {
        value = std::move(v);
        done->finish();
        settle();
    }
    template <typename E> void fail(E e) {
        // The exception is stored under its static type E, so pass the concrete class; a derived
        // object passed through a base reference would be sliced and miss its catch clause.
        error = std::make_exception_ptr(std::move(e));
        done->finish();
        settle();
    }
    // Several rounds let chains run on, such as a resumed coroutine whose next step queues events
    // of its own. Nothing here waits for time to pass, so a timer that is not yet due stays
    // pending.
    static void settle() {
        for (int i = 0; i < 8; ++i)
            QCoreApplication::processEvents();
    }
};

// One REST operation: records each call; answers at once through `answer` when set, else
// waits until the test resolves the call.
template <typename T> class Endpoint {
public:
    using CallPtr = std::shared_ptr<Call<T>>;
    QList<CallPtr> calls;
    // Read once, when a call arrives. Setting or clearing it later does not touch a call that
    // already waits; that one still needs resolve() or fail().
    std::function<T(const QStringList&)> answer;

    // QCoro tasks start running at once, so the call is recorded and counted before the caller
    // awaits anything. `args` comes by value because a reference could dangle once the coroutine
    // suspends. The Endpoint must outlive its waiting calls: their frames hold a reference to
    // _inFlight.
    QCoro::Task<T> handle(QStringList args) {
        auto call = std::make_shared<Call<T>>();
        call->args = std::move(args);
        calls.append(call);
        ++_inFlight;
        // A high-water mark: two overlapping calls take _inFlight to 1 and then 2, and this stays
        // 2 after both have left. A result of 1 shows that calls ran strictly one after another.
        _maxInFlight = std::max(_maxInFlight, _inFlight);
        // Counting down in a destructor covers a normal return, a throwing `answer`, a rethrown
        // error and a suspended frame that is destroyed.
        struct Leave {
            int& n;
            ~Leave() { --n; }
        } leave{_inFlight};
        if (answer)
            co_return answer(call->args);
        co_await call->done->wait();
        if (call->error)
            std::rethrow_exception(call->error);
        co_return std::move(*call->value);
    }

    int count() const { return int(calls.size()); }
    int inFlight() const { return _inFlight; }
    int maxInFlight() const { return _maxInFlight; }
    CallPtr last() const { return calls.isEmpty() ? nullptr : calls.last(); }
    // Builds a separate list, so a test can resolve each entry in a loop even when a resumed
    // caller makes new calls that append to `calls`.
    QList<CallPtr> pending() const {
        QList<CallPtr> out;
        for (const auto& c : calls)
            if (!c->answered())
                out.append(c);
        return out;
    }

private:
    int _inFlight = 0;
    int _maxInFlight = 0;
};

// The overrides pack their parameters as strings in declaration order, so tests check `args` by
// position: setConversationFavorite("c1", true, "p", "u") records {"c1", "true", "p", "u"}.
class DeferredApi : public WorkspaceApi {
    static QString flagText(bool on) { return on ? QStringLiteral("true") : QStringLiteral("false"); }
    static QCoro::Task<void> drop(QCoro::Task<Unit> task) { co_await std::move(task); }

public:
    // The detail of a conversation fails unless a test answers it itself (clear `answer`).
    DeferredApi() {
        // The lambda runs inside handle(), so the exception is kept in the task and surfaces when
        // the caller awaits it. The return type is spelled out because a body that only throws
        // would deduce void.
        detailCalls.answer = [](const QStringList&) -> ContactsModelPtr {
            throw std::runtime_error("no conversation detail in this test");
        };
    }

    Endpoint<bool> ensureImTokenCalls;
    Endpoint<Unit> logoutCalls;
    Endpoint<QList<ProjectInfoModel>> projectCalls;
    Endpoint<QList<ContactsModelPtr>> conversationCalls;
    Endpoint<QList<ContactsModelPtr>> archivedCalls;
    Endpoint<QList<ContactsModelPtr>> favoriteCalls;
    Endpoint<Unit> setFavoriteCalls;
    Endpoint<ConversationChannelInfo> channelCalls;
    Endpoint<QStringList> aiHostCalls;
    Endpoint<ContactsModelPtr> detailCalls;

    QCoro::Task<bool> ensureImToken() override { return ensureImTokenCalls.handle({}); }
    QCoro::Task<void> logout() override { return drop(logoutCalls.handle({})); }
    QCoro::Task<QList<ProjectInfoModel>> getProjects() override { return projectCalls.handle({}); }
    QCoro::Task<QList<ContactsModelPtr>> getConversations(QString p, QString u) override {
        return conversationCalls.handle({p, u});
    }
    QCoro::Task<QList<ContactsModelPtr>> getArchivedConversations(QString p, QString u) override {
        return archivedCalls.handle({p, u});
    }
    QCoro::Task<QList<ContactsModelPtr>> getFavoriteConversations(QString p, QString u) override {
        return favoriteCalls.handle({p, u});
    }
    QCoro::Task<void> setConversationFavorite(QString id, bool on, QString p, QString u) override {
        return drop(setFavoriteCalls.handle(QStringList{id, flagText(on), p, u}));
    }
    QCoro::Task<ConversationChannelInfo> getChannelInfo(QString id) override {
        return channelCalls.handle({id});
    }
    QCoro::Task<QStringList> getFullManagedList(QString p) override { return aiHostCalls.handle({p}); }
    QCoro::Task<ContactsModelPtr> getConversationDetail(QString p, QString id) override {
        return detailCalls.handle({p, id});
    }
};

class FakeBroker : public HubBroker {
public:
    struct Ack {
        QString conversWith;
        QString messageId;
        std::optional<QString> sender;
    };
    struct Handler {
        MqttCallbackType kind;
        BrokerCallback callback;
        // Turns null when its object is destroyed, and deliver() then skips the handler. A handler
        // registered with a null guard is skipped too.
        QPointer<QObject> guard;
    };

    int connects = 0;
    int disconnects = 0;
    QStringList subscriptions;
    QList<Ack> acks;
    std::map<int, Handler> handlers;
    std::function<void()> onConnected;
    std::function<void()> onDisconnect; // called before the handlers go

    // Stores the hooks without calling `connected`, even when the attempt ends, so a test follows
    // with fireConnected(). The text callback and the object are ignored.
    QCoro::Task<void> connect(std::function<void()> connected, std::function<void()> disconnected,
                              std::function<void(const QString&)>, QObject*) override {
        ++connects;
        onConnected = std::move(connected);
        onDisconnected = std::move(disconnected);
        if (holdConnectAttempt) {
            connectAttemptEnd.setSingleShot(true);
            co_await qCoro(&connectAttemptEnd, &QTimer::timeout);
        }
    }
    // An attempt that goes on until the test ends it, as a real one goes on until the broker
    // accepts or refuses it or its wait is over.
    bool holdConnectAttempt = false;
    QTimer connectAttemptEnd;
    void endConnectAttempt() { connectAttemptEnd.start(0); }
    // A disconnect asked for here drops the handlers but keeps the stored hooks and subscriptions.
    // It does not call onDisconnected; fireDisconnected() does that for a lost connection.
    void disconnect() override {
        ++disconnects;
        if (onDisconnect)
            onDisconnect();
        handlers.clear();
    }
    void subscribe(const QString& topic) override { subscriptions.append(topic); }
    // The broker's acknowledgement: at once, unless the test holds it back to give it later.
    bool holdSubscriptionAcks = false;
    std::vector<std::function<void()>> heldSubscriptionAcks;
    // The topic is recorded through subscribe() either way. Unless acks are held, the callback
    // runs before this returns, so the caller's state must be ready by then.
    void subscribeThen(const QString& topic, std::function<void()> onSubscribed) override {
        subscribe(topic);
        if (!onSubscribed)
            return;
        if (holdSubscriptionAcks)
            heldSubscriptionAcks.push_back(std::move(onSubscribed));
        else
            onSubscribed();
    }
    void acknowledgeSubscriptions() {
        // The list is emptied before the callbacks run. One that subscribes again while acks are
        // held adds to the fresh list, not to the one being walked, and waits for the next round.
        for (auto& ack : std::exchange(heldSubscriptionAcks, {}))
            ack();
    }
    void ackReceivedMessage(const QString& c, const QString& id,
                            const std::optional<QString>& sender) override {
        acks.append({c, id, sender});
    }
    int registerHandler(MqttCallbackType kind, BrokerCallback callback, QObject* guard) override {
        // Ids start at 1 and are not reset by disconnect(), so a stale id can't remove a newer
        // handler.
        handlers.emplace(++_lastId, Handler{kind, std::move(callback), guard});
        return _lastId;
    }
    void removeHandler(int id) override { handlers.erase(id); }
    void reconnectNow() override { ++reconnectNows; }

    void fireConnected() {
        if (onConnected)
            onConnected();
    }
    // An established connection dropped (the service's disconnected hook).
    void fireDisconnected() {
        if (onDisconnected)
            onDisconnected();
    }
    int reconnectNows = 0;
    std::function<void()> onDisconnected;
    // Calls every handler of the kind, in registration order.
    void deliver(MqttCallbackType kind, const QJsonValue& payload, const QString& conversWith) {
        // Callbacks are copied out first, because one of them may register or remove handlers and
        // so change the map during the walk.
        std::vector<BrokerCallback> targets;
        for (const auto& [id, h] : handlers)
            if (h.kind == kind && h.guard)
                targets.push_back(h.callback);
        for (const auto& cb : targets)
            cb(payload, conversWith);
    }
    int handlersOf(MqttCallbackType kind) const {
        int n = 0;
        for (const auto& [id, h] : handlers)
            n += h.kind == kind ? 1 : 0;
        return n;
    }

private:
    int _lastId = 0;
};

class RecordingShell : public WorkspaceShell {
public:
    struct Banner {
        QString title;
        QString body;
        std::function<void()> onTap;
    };
    QList<qint64> badges; // every updateBadge value; a clear records -1
    int notificationInits = 0;
    int notificationResets = 0;
    QList<QVariantMap> navigations;
    QList<Banner> banners;
    // Awaited inside resetNotificationsForLogout() after the count goes up, so a test can hold a
    // logout at that point or make it fail.
    std::function<QCoro::Task<void>()> resetHook;

    void updateBadge(qint64 count) override { badges.append(count); }
    void clearBadge() override { badges.append(-1); }
    void initNotifications() override { ++notificationInits; }
    QCoro::Task<void> resetNotificationsForLogout() override {
        ++notificationResets;
        if (resetHook)
            co_await resetHook();
    }
    void navigateToChat(const QVariantMap& data) override { navigations.append(data); }
    void showBanner(const QString& title, const QString& body, std::function<void()> onTap) override {
        banners.append({title, body, std::move(onTap)});
    }
    std::optional<qint64> lastBadge() const {
        return badges.isEmpty() ? std::nullopt : std::optional<qint64>(badges.last());
    }
};

class FakeRequestFeed : public RequestListFeed {
public:
    struct State {
        int starts = 0;
        int stops = 0;
        QStringList lastArgs;
        Callbacks callbacks;
    };
    explicit FakeRequestFeed(std::shared_ptr<State> state)
        : _state(std::move(state)) {}
    QCoro::Task<void> start(QString projectId, QString token, QString userId, Callbacks callbacks) override {
        ++_state->starts;
        _state->lastArgs = {projectId, token, userId};
        // Callbacks are stored before onWaiting runs, so a test can use them from then on. As the
        // task starts eagerly, onWaiting has fired before start() returns.
        _state->callbacks = std::move(callbacks);
        if (_state->callbacks.onWaiting)
            _state->callbacks.onWaiting();
        co_return;
    }
    void stop() override {
        ++_state->stops;
        // After stop() the callbacks are empty, and calling an empty std::function throws, so
        // check one before using it.
        _state->callbacks = {};
    }

private:
    std::shared_ptr<State> _state;
};

class RecordingOverlay : public LoadingOverlayHost {
public:
    RecordingOverlay() { LoadingOverlayHost::install(this); }
    ~RecordingOverlay() override { LoadingOverlayHost::uninstall(this); }
    QStringList events;
    void show(const QString& status) override { events.append(QStringLiteral("show:") + status); }
    void dismiss() override { events.append(QStringLiteral("dismiss")); }
    void showError(const QString& text) override { events.append(QStringLiteral("error:") + text); }
    void showToast(const QString& text) override { events.append(QStringLiteral("toast:") + text); }
};

// A fresh key-value store and credential store, with or without a signed-in session.
inline const QString kProjectA = QStringLiteral("5f0c0ffee0000000000000a0");
inline const QString kProjectB = QStringLiteral("5f0c0ffee0000000000000b0");
inline const QString kAgentUserId = QStringLiteral("agent-user-1");
inline const QString kAgentImId = QStringLiteral("agent-im-1");

inline ProjectInfoModel membership(const QString& projectId,
                                   const QString& userId = QStringLiteral("member-1"), qint64 status = 100) {
    ProjectInfoModel m;
    IdProject p;
    p.id = projectId;
    p.name = QStringLiteral("Project ") + projectId.right(2);
    p.status = status;
    m.idProject = p;
    m.idUser = userId;
    return m;
}

// StorageService is used through static functions, so without this a session saved by one test
// could show up in the next.
inline void resetStore() {
    StorageService::setSecretStore(std::make_shared<MemorySecretStore>());
    StorageService::setBoxForTesting(nullptr);
}

// With a box, the session is written to that store (a real folder) rather than to memory.
inline void signIn(std::optional<QString> selectedProject = kProjectA, bool withIm = true,
                   std::shared_ptr<KeyValueStore> box = nullptr) {
    // Order matters: resetStore() sets the box to null, so `box` is set after it, and before the
    // first save so that no write misses it.
    resetStore();
    if (box)
        StorageService::setBoxForTesting(std::move(box));
    StorageService::saveToken(QStringLiteral("JWT login-1"));
    UserInfoModel user;
    user.id = kAgentUserId;
    StorageService::saveUserInfo(user);
    if (withIm) {
        StorageService::saveImToken(QStringLiteral("im-token-1"));
        StorageService::saveImUserId(kAgentImId);
    }
    if (selectedProject)
        StorageService::saveSelectedProject(membership(*selectedProject));
}

// A logout, then the same agent signs in again: the same login token, user and IM user id
// as signIn() writes, in the same store.
inline QCoro::Task<void> signInAgain(std::optional<QString> selectedProject = kProjectA) {
    // Awaited to the end before anything is saved, or the clearing could wipe the new session. The
    // stores are not replaced, unlike in signIn().
    co_await StorageService::clearAll();
    StorageService::saveToken(QStringLiteral("JWT login-1"));
    UserInfoModel user;
    user.id = kAgentUserId;
    StorageService::saveUserInfo(user);
    StorageService::saveImToken(QStringLiteral("im-token-1"));
    StorageService::saveImUserId(kAgentImId);
    if (selectedProject)
        StorageService::saveSelectedProject(membership(*selectedProject));
}

// Malformed text or a top-level array gives an empty object, so a typo in a literal shows up as
// missing fields and not as a parse error.
inline QJsonObject json(const char* text) {
    return QJsonDocument::fromJson(QByteArray(text)).object();
}

inline ContactsModelPtr row(const QString& recipient, std::optional<qint64> timestamp = std::nullopt,
                            std::optional<QString> projectId = std::nullopt) {
    auto r = std::make_shared<ContactsModel>();
    r->recipient = recipient;
    r->conversWith = recipient;
    r->sender = recipient;
    r->timestamp = timestamp;
    if (projectId) {
        r->attributes = std::make_shared<conv::Attributes>();
        r->attributes->projectId = projectId;
    }
    return r;
}

} // namespace korva::test
