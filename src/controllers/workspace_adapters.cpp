// The application's implementations of the workspace interfaces: the business services found
// in the registry at each call, the process-wide broker, badge and notification services.
#include "business/ai_host_service.h"
#include "business/auth_service.h"
#include "business/conversation_service.h"
#include "business/project_service.h"
#include "controllers/workspace_feeds.h"
#include "controllers/workspace_ports.h"
#include "framework/dependency_registry.h"
#include "live/badge_service.h"
#include "live/mqtt_service.h"
#include "live/notification_service.h"
#include "live/request_subscription_service.h"
#include "utils/async.h"

#include <algorithm>
#include <limits>

namespace korva {

namespace {

// Looks the service up anew each time, so no adapter holds on to one that a logout has disposed
// of.
template <typename T> std::shared_ptr<T> service() {
    return DependencyRegistry::instance().find<T>();
}

// Each method keeps the service in a local before awaiting it: the coroutine frame then shares
// ownership, so the service lives through the call even when the registry drops it meanwhile. That
// can happen in a logout, whose wait ends at a limit while the server call may still be running
// and the services are disposed.
class RegistryWorkspaceApi final : public WorkspaceApi {
public:
    QCoro::Task<bool> ensureImToken() override {
        auto auth = service<AuthService>();
        co_return co_await auth->ensureImToken();
    }
    QCoro::Task<void> logout() override {
        auto auth = service<AuthService>();
        co_await auth->logout();
    }
    QCoro::Task<QList<ProjectInfoModel>> getProjects() override {
        auto projects = service<ProjectService>();
        co_return co_await projects->getProjects();
    }
    QCoro::Task<QList<ContactsModelPtr>> getConversations(QString projectId, QString userId) override {
        auto conversations = service<ConversationService>();
        co_return co_await conversations->getConversations(projectId, userId);
    }
    QCoro::Task<QList<ContactsModelPtr>> getArchivedConversations(QString projectId,
                                                                  QString userId) override {
        auto conversations = service<ConversationService>();
        co_return co_await conversations->getArchivedConversations(projectId, userId);
    }
    QCoro::Task<QList<ContactsModelPtr>> getFavoriteConversations(QString projectId,
                                                                  QString userId) override {
        auto conversations = service<ConversationService>();
        co_return co_await conversations->getFavoriteConversations(projectId, userId);
    }
    QCoro::Task<void> setConversationFavorite(QString conversationId, bool favorite, QString projectId,
                                              QString userId) override {
        auto conversations = service<ConversationService>();
        co_await conversations->setConversationFavorite(conversationId, favorite, projectId, userId);
    }
    QCoro::Task<ConversationChannelInfo> getChannelInfo(QString conversationId) override {
        auto conversations = service<ConversationService>();
        co_return co_await conversations->getChannelInfo(conversationId);
    }
    QCoro::Task<QStringList> getFullManagedList(QString projectId) override {
        auto aiHost = service<AiHostService>();
        co_return co_await aiHost->getFullManagedList(projectId);
    }
    QCoro::Task<ContactsModelPtr> getConversationDetail(QString projectId, QString requestId) override {
        auto conversations = service<ConversationService>();
        co_return co_await conversations->getConversationDetail(projectId, requestId);
    }
};

// Forwards to a broker service it does not own and keeps no state beside the pointer; handler ids,
// for example, come from the service.
class MqttHubBroker final : public HubBroker {
public:
    // mqtt must not be null and must outlive this object, since it is used without a check.
    explicit MqttHubBroker(MqttService* mqtt)
        : _mqtt(mqtt) {}

    // Returns the service's own task; no coroutine is needed here, as no local has to stay alive
    // during the wait.
    QCoro::Task<void> connect(std::function<void()> onConnected, std::function<void()> onDisconnected,
                              std::function<void(const QString&)> onError, QObject* guard) override {
        return _mqtt->connect(std::move(onConnected), std::move(onDisconnected), std::move(onError), guard);
    }
    void disconnect() override { _mqtt->disconnect(); }
    void subscribe(const QString& topic) override { _mqtt->subscribe(topic); }
    // Same service method as subscribe, in the overload that takes a callback.
    void subscribeThen(const QString& topic, std::function<void()> onSubscribed) override {
        _mqtt->subscribe(topic, std::move(onSubscribed));
    }
    void ackReceivedMessage(const QString& conversWith, const QString& messageId,
                            const std::optional<QString>& sender) override {
        _mqtt->ackReceivedMessage(conversWith, messageId, sender);
    }
    int registerHandler(MqttCallbackType kind, BrokerCallback callback, QObject* guard) override {
        // Narrows the topic to conversWith, the one part of it that hub callbacks receive. The
        // callback is moved into the handler, which owns it from then on.
        MqttEventCallback handler = [callback = std::move(callback)](const MqttPayload& payload,
                                                                     const MqttTopicInfo& topic) {
            callback(payload, topic.conversWith);
        };
        // The returned id is what removeHandler expects.
        return _mqtt->onEvent(kind, std::move(handler), guard);
    }
    void removeHandler(int id) override { _mqtt->removeHandler(id); }
    void reconnectNow() override { _mqtt->reconnectNow(); }

private:
    MqttService* _mqtt;
};

// The badge and start-up calls are tasks behind void methods, so they are spawned and not awaited.
// The logout reset hands its task back instead, because the logout waits for it before the
// teardown.
class ServicesShell final : public WorkspaceShell {
public:
    void updateBadge(qint64 count) override {
        // The service takes an int: a count of 3000000000 becomes 2147483647 instead of
        // overflowing in the cast.
        spawn(BadgeService::instance().updateBadge(
            int(std::min<qint64>(count, std::numeric_limits<int>::max()))));
    }
    void clearBadge() override { spawn(BadgeService::instance().clearBadge()); }
    void initNotifications() override { spawn(NotificationService::instance().init()); }
    QCoro::Task<void> resetNotificationsForLogout() override {
        return NotificationService::instance().resetForLogout();
    }
    void navigateToChat(const QVariantMap& data) override {
        NotificationService::instance().navigateToChat(data);
    }
    void showBanner(const QString& title, const QString& body, std::function<void()> onTap) override {
        NotificationService::instance().showBanner(title, body, std::move(onTap));
    }
};

// Each feed owns its own subscription service, so stopping one feed does not call into another's.
class RequestSubscriptionFeed final : public RequestListFeed {
public:
    explicit RequestSubscriptionFeed(std::optional<RequestSubscriptionService::Options> options) {
        // Without options the service's own defaults apply, through its default constructor.
        _service = options ? std::make_unique<RequestSubscriptionService>(*options)
                           : std::make_unique<RequestSubscriptionService>();
    }
    QCoro::Task<void> start(QString projectId, QString token, QString userId, Callbacks callbacks) override {
        // The service takes the callbacks before the ids. projectId, token and userId are all
        // strings, so a swapped pair would still compile.
        return _service->start(std::move(callbacks.onFail), std::move(callbacks.onWaiting),
                               std::move(callbacks.onSnapshot), projectId, token, userId);
    }
    void stop() override { _service->stop(); }

private:
    std::unique_ptr<RequestSubscriptionService> _service;
};

} // namespace

// Gives a factory, not a feed: the options are copied into it, and each call builds a new feed
// with its own service.
std::function<std::unique_ptr<RequestListFeed>()>
requestSubscriptionFeeds(std::optional<RequestSubscriptionService::Options> options) {
    return [options] { return std::make_unique<RequestSubscriptionFeed>(options); };
}

std::shared_ptr<HubBroker> makeMqttHubBroker(MqttService* mqtt) {
    return std::make_shared<MqttHubBroker>(mqtt);
}

// Wires the application's set of services. The api and shell hold no state and the broker wraps a
// process-wide instance, so copies of the context can share them. Nothing is looked up in the
// registry here; that waits until an api method is called.
WorkspaceContext WorkspaceContext::application() {
    WorkspaceContext context;
    context.api = std::make_shared<RegistryWorkspaceApi>();
    context.broker = makeMqttHubBroker(&MqttService::instance());
    context.shell = std::make_shared<ServicesShell>();
    context.makeRequestFeed = requestSubscriptionFeeds(std::nullopt);
    return context;
}

} // namespace korva
