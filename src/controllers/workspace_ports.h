#pragma once

// What the workspace controllers need of the services around them, as small interfaces.
// WorkspaceContext::instance() holds the application's implementations; tests put their own
// in with WorkspaceContext::setForTesting().

#include "live/mqtt_topic_info.h"
#include "models/contacts_model.h"
#include "models/conversation_channel_info.h"
#include "models/project_info_model.h"

#include <QCoroTask>
#include <QJsonValue>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>

namespace korva {

// The REST calls of the workspace. Each call finds its service afresh, so a call made after
// the services were disposed at logout builds new ones.
class WorkspaceApi {
public:
    virtual ~WorkspaceApi() = default;

    virtual QCoro::Task<bool> ensureImToken() = 0;
    virtual QCoro::Task<void> logout() = 0;
    virtual QCoro::Task<QList<ProjectInfoModel>> getProjects() = 0;
    virtual QCoro::Task<QList<ContactsModelPtr>> getConversations(QString projectId, QString userId) = 0;
    virtual QCoro::Task<QList<ContactsModelPtr>> getArchivedConversations(QString projectId,
                                                                          QString userId) = 0;
    virtual QCoro::Task<QList<ContactsModelPtr>> getFavoriteConversations(QString projectId,
                                                                          QString userId) = 0;
    virtual QCoro::Task<void> setConversationFavorite(QString conversationId, bool favorite,
                                                      QString projectId, QString userId) = 0;
    virtual QCoro::Task<ConversationChannelInfo> getChannelInfo(QString conversationId) = 0;
    virtual QCoro::Task<QStringList> getFullManagedList(QString projectId) = 0;
    // The conversation's request: its lead, the customer's name and phone, its channel.
    virtual QCoro::Task<ContactsModelPtr> getConversationDetail(QString projectId, QString requestId) = 0;
};

// The payload (JSON, or the text itself) and the topic's conversation id.
using BrokerCallback = std::function<void(const QJsonValue& payload, const QString& conversWith)>;

// The process-wide broker connection as the hub and the logout use it. Callbacks and hooks
// given with a guard object are never called once the guard is gone.
class HubBroker {
public:
    virtual ~HubBroker() = default;

    virtual QCoro::Task<void> connect(std::function<void()> onConnected, std::function<void()> onDisconnected,
                                      std::function<void(const QString&)> onError, QObject* guard) = 0;
    virtual void disconnect() = 0;
    virtual void subscribe(const QString& topic) = 0;
    // The same, and `onSubscribed` once the broker has taken it (never when it refuses or the
    // connection goes first). Without that news from the broker: at once.
    virtual void subscribeThen(const QString& topic, std::function<void()> onSubscribed) {
        subscribe(topic);
        if (onSubscribed)
            onSubscribed();
    }
    virtual void ackReceivedMessage(const QString& conversWith, const QString& messageId,
                                    const std::optional<QString>& sender) = 0;
    virtual int registerHandler(MqttCallbackType kind, BrokerCallback callback, QObject* guard) = 0;
    virtual void removeHandler(int id) = 0;
    // Tries to reconnect at once when the connection is down (the application became active).
    virtual void reconnectNow() {}
};

// Badge, notifications and the in-app banner.
class WorkspaceShell {
public:
    virtual ~WorkspaceShell() = default;

    virtual void updateBadge(qint64 count) = 0;
    virtual void clearBadge() = 0;
    virtual void initNotifications() = 0;
    virtual QCoro::Task<void> resetNotificationsForLogout() = 0;
    virtual void navigateToChat(const QVariantMap& data) = 0;
    // Title and body are shown as plain text.
    virtual void showBanner(const QString& title, const QString& body, std::function<void()> onTap) = 0;
};

// The request-list feed of one project: its support requests over the WebSocket.
class RequestListFeed {
public:
    virtual ~RequestListFeed() = default;

    struct Callbacks {
        std::function<void()> onWaiting;
        std::function<void(const QList<ContactsModelPtr>&)> onSnapshot;
        std::function<void()> onFail;
    };
    virtual QCoro::Task<void> start(QString projectId, QString token, QString userId,
                                    Callbacks callbacks) = 0;
    virtual void stop() = 0;
};

class MqttService;
// The hub's view of a broker service (the process-wide one in the application, a test's own).
std::shared_ptr<HubBroker> makeMqttHubBroker(MqttService* mqtt);

struct WorkspaceContext {
    std::shared_ptr<WorkspaceApi> api;
    std::shared_ptr<HubBroker> broker;
    std::shared_ptr<WorkspaceShell> shell;
    std::function<std::unique_ptr<RequestListFeed>()> makeRequestFeed;

    // The application's implementations (or the test's).
    static const WorkspaceContext& instance();
    // Replaces the context; an empty member keeps the application's implementation.
    static void setForTesting(WorkspaceContext context);
    static void resetForTesting();
    // The application's own implementations, built from the registry and the services.
    static WorkspaceContext application();
};

} // namespace korva
