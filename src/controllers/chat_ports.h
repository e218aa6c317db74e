#pragma once

// What the chat engine needs of the services around it, as small interfaces.
// ChatContext::application() wires the application's services; tests hand in their own.

#include "live/mqtt_topic_info.h"
#include "models/ai_host_settings_model.h"
#include "models/contacts_model.h"
#include "models/message_model.h"
#include "models/translate_model.h"
#include "models/upload_image_model.h"
#include "utils/ordered_json.h"

#include <QByteArray>
#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace korva {

class MainController;

// The REST calls of one conversation. Failures are thrown as the typed exceptions of the
// API client.
class ChatApi {
public:
    virtual ~ChatApi() = default;

    virtual QCoro::Task<QList<MessageModelPtr>>
    getMessages(QString conversationId, std::optional<qint64> timestamp, QString userId) = 0;
    // A media message posted to the request's messages.
    virtual QCoro::Task<MessageModelPtr> sendMediaMessage(QString projectId, QString requestId, QString type,
                                                          OrderedJson metadata,
                                                          std::optional<OrderedJson> context) = 0;
    virtual QCoro::Task<UploadImageModel> uploadImage(QByteArray bytes, QString fileName, QString userId) = 0;
    virtual QCoro::Task<TranslateModel> translate(QString conversationId, QString target, QString text,
                                                  std::optional<QString> source) = 0;
    virtual QCoro::Task<TranslateModel> translateWithAutoDetect(QString conversationId, QString target,
                                                                QString text) = 0;
    virtual QCoro::Task<AiHostToggleResult> setFullManaged(bool enabled, std::optional<QString> leadId,
                                                           QString projectId, QString requestId) = 0;
};

// The process-wide broker connection as one chat controller uses it. A handler given with a
// guard object is never called once the guard is gone; every id names one registration.
class ChatBroker {
public:
    virtual ~ChatBroker() = default;

    virtual int onMessageAddedInConversation(const QString& conversWith, MqttEventCallback callback,
                                             QObject* guard) = 0;
    virtual void removeHandler(int id) = 0;
    virtual void subscribe(const QString& topic) = 0;
    virtual void unsubscribe(const QString& topic) = 0;
    virtual void ackReceivedMessage(const QString& conversWith, const QString& messageId,
                                    const std::optional<QString>& sender) = 0;
    // Calls the callback before it returns: none when the connection took the message.
    virtual void publishMessage(MqttPublishCallback callback, const QString& recipient,
                                const std::optional<QString>& senderFullName, const QString& text,
                                const QString& type, const std::optional<OrderedJson>& metadata) = 0;
};

// The history of one waiting support request, from the request feed.
class ChatRequestFeed {
public:
    virtual ~ChatRequestFeed() = default;

    using Hook = std::function<void()>;
    using SnapshotHook = std::function<void(const QList<MessageModelPtr>& messages)>;

    virtual QCoro::Task<void> start(Hook onFail, Hook onWaiting, SnapshotHook onSnapshot, QString projectId,
                                    QString requestId, QString token) = 0;
    virtual void stop() = 0;
};

// The open conversation: what the chat controller's parts read of it. The controller owns
// it; the parts see it read-only.
struct ChatConversation {
    ContactsModelPtr contact;
    std::optional<QString> projectId;
    std::optional<QString> requestId;
    std::optional<QString> recipient;
    std::optional<QString> leadId;
};

// The controller's waits; tests shorten them.
struct ChatTiming {
    std::chrono::milliseconds quoteRetry{600};        // between quote look-ups in older pages
    int quoteRetryAttempts = 5;                       // pages pulled for quotes, at most
    std::chrono::milliseconds translateDebounce{500}; // typing pause before the composer is translated
    std::chrono::milliseconds jumpDelay{100};         // composer focus and resend: back to the newest
    std::chrono::milliseconds deliveryLimit{30000};   // a sent text with no server copy by then is looked up
    std::chrono::milliseconds scrollDuration{300};    // scroll to a quoted message
};

class MqttService;
// The chat engine's view of a broker service (the process-wide one, or a test's own).
std::shared_ptr<ChatBroker> makeMqttChatBroker(MqttService* mqtt);
// The REST calls through the services of the registry, found afresh at each call.
std::shared_ptr<ChatApi> makeRegistryChatApi();

struct ChatContext {
    std::shared_ptr<ChatApi> api;
    std::shared_ptr<ChatBroker> broker;
    std::function<std::unique_ptr<ChatRequestFeed>()> makeRequestFeed;
    // The conversation hub; may give none (the controller then works without it).
    std::function<std::shared_ptr<MainController>()> hub;
    // The application badge with the unread total.
    std::function<void(qint64 count)> updateBadge;
    // A sent message of the conversation failed: its row in the conversation list shows it.
    std::function<void(const MessageModelPtr& message)> sendFailed;
    // The message cache's folder; empty: the application's databases folder.
    QString cacheFolder;
    ChatTiming timing;

    // The application's services (the registry's hub, the process-wide broker), or what a
    // test put in with setApplicationForTesting() for the controllers the app makes itself.
    static ChatContext application();
    static void setApplicationForTesting(ChatContext context);
    static void resetApplicationForTesting();
};

} // namespace korva
