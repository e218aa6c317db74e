// The application's implementations of the chat engine's interfaces: the business services
// found in the registry at each call, the process-wide broker and the request feed.

#include "business/ai_host_service.h"
#include "business/chat_service.h"
#include "business/translate_service.h"
#include "business/upload_service.h"
#include "controllers/chat_ports.h"
#include "controllers/contacts_controller.h"
#include "controllers/main_controller.h"
#include "controllers/workspace_ports.h"
#include "framework/dependency_registry.h"
#include "live/mqtt_service.h"
#include "live/request_messages_subscription.h"

namespace korva {

namespace {

// Nothing is cached here, so a service replaced in the registry is picked up by the next call,
// while a call already running keeps the one it found.
template <typename T> std::shared_ptr<T> service() {
    return DependencyRegistry::instance().find<T>();
}

// Holds no state of its own, so it can be created before the services are registered; they have to
// be there once a method is called.
class RegistryChatApi final : public ChatApi {
public:
    QCoro::Task<QList<MessageModelPtr>> getMessages(QString conversationId, std::optional<qint64> timestamp,
                                                    QString userId) override {
        // The local pointer lives in the coroutine's frame and keeps the service alive until the
        // answer arrives, even if the registry lets go of it. The other methods rely on the same
        // pattern, which is why they await inside the body instead of returning the service's
        // task.
        auto chat = service<ChatService>();
        co_return co_await chat->getMessages(conversationId, timestamp, userId);
    }
    // Media goes out through the chat service's sendMessage(), with `type` and `metadata`
    // describing it, and not through the broker's publishMessage().
    QCoro::Task<MessageModelPtr> sendMediaMessage(QString projectId, QString requestId, QString type,
                                                  OrderedJson metadata,
                                                  std::optional<OrderedJson> context) override {
        auto chat = service<ChatService>();
        co_return co_await chat->sendMessage(projectId, requestId, type, metadata, context);
    }
    QCoro::Task<UploadImageModel> uploadImage(QByteArray bytes, QString fileName, QString userId) override {
        auto upload = service<UploadService>();
        co_return co_await upload->uploadImage(bytes, fileName, userId);
    }
    QCoro::Task<TranslateModel> translate(QString conversationId, QString target, QString text,
                                          std::optional<QString> source) override {
        auto translator = service<TranslateService>();
        co_return co_await translator->translate(conversationId, target, text, source);
    }
    QCoro::Task<TranslateModel> translateWithAutoDetect(QString conversationId, QString target,
                                                        QString text) override {
        auto translator = service<TranslateService>();
        co_return co_await translator->translateWithAutoDetect(conversationId, target, text);
    }
    QCoro::Task<AiHostToggleResult> setFullManaged(bool enabled, std::optional<QString> leadId,
                                                   QString projectId, QString requestId) override {
        auto aiHost = service<AiHostService>();
        co_return co_await aiHost->setFullManaged(enabled, leadId, projectId, requestId);
    }
};

// Forwards each call unchanged to the MQTT service, adding no state or checks beyond the pointer.
class MqttChatBroker final : public ChatBroker {
public:
    explicit MqttChatBroker(MqttService* mqtt)
        : _mqtt(mqtt) {}

    // The id returned is the service's own, so removeHandler() can pass it straight back without a
    // table of its own.
    int onMessageAddedInConversation(const QString& conversWith, MqttEventCallback callback,
                                     QObject* guard) override {
        return _mqtt->onMessageAddedInConversation(conversWith, std::move(callback), guard);
    }
    void removeHandler(int id) override { _mqtt->removeHandler(id); }
    void subscribe(const QString& topic) override { _mqtt->subscribe(topic); }
    void unsubscribe(const QString& topic) override { _mqtt->unsubscribe(topic); }
    void ackReceivedMessage(const QString& conversWith, const QString& messageId,
                            const std::optional<QString>& sender) override {
        _mqtt->ackReceivedMessage(conversWith, messageId, sender);
    }
    void publishMessage(MqttPublishCallback callback, const QString& recipient,
                        const std::optional<QString>& senderFullName, const QString& text,
                        const QString& type, const std::optional<OrderedJson>& metadata) override {
        _mqtt->publishMessage(std::move(callback), recipient, senderFullName, text, type, metadata);
    }

private:
    // Not owned and used without a null check: it has to be valid and outlive this broker.
    // application() passes the process-wide instance.
    MqttService* _mqtt;
};

// Wraps a subscription of its own, so stop() on one feed is not sent to the subscription of
// another.
class SubscriptionRequestFeed final : public ChatRequestFeed {
public:
    // The hooks are moved on because they are needed once, while the strings stay in this
    // coroutine's frame for as long as the subscription's start() is awaited.
    QCoro::Task<void> start(Hook onFail, Hook onWaiting, SnapshotHook onSnapshot, QString projectId,
                            QString requestId, QString token) override {
        co_await _subscription.start(std::move(onFail), std::move(onWaiting), std::move(onSnapshot),
                                     projectId, requestId, token);
    }
    void stop() override { _subscription.stop(); }

private:
    RequestMessagesSubscription _subscription;
};

// Empty means the real application. As a local static it is created on first use, and the
// reference returned lets the setter, the reset and application() work on the same object.
std::optional<ChatContext>& testingContext() {
    static std::optional<ChatContext> context;
    return context;
}

} // namespace

// Affects later calls of application(); contexts handed out before are copies and keep their
// members.
void ChatContext::setApplicationForTesting(ChatContext context) {
    testingContext() = std::move(context);
}

void ChatContext::resetApplicationForTesting() {
    testingContext().reset();
}

// The implementing class is private to this file, so callers get it through the interface.
// Ownership of `mqtt` stays with the caller.
std::shared_ptr<ChatBroker> makeMqttChatBroker(MqttService* mqtt) {
    return std::make_shared<MqttChatBroker>(mqtt);
}

std::shared_ptr<ChatApi> makeRegistryChatApi() {
    return std::make_shared<RegistryChatApi>();
}

// Builds a new context at each call. The hub, the shell and the contacts controller are looked up
// when their hooks run, so the context may be made before they exist.
ChatContext ChatContext::application() {
    // A testing context replaces the whole: members left empty in it are not filled from the real
    // ones.
    if (testingContext())
        return *testingContext();
    ChatContext context;
    context.api = makeRegistryChatApi();
    context.broker = makeMqttChatBroker(&MqttService::instance());
    // Every call gives a fresh feed that belongs to the caller.
    context.makeRequestFeed = [] { return std::make_unique<SubscriptionRequestFeed>(); };
    // The return type is spelled out because the two returns, nullptr and a shared pointer, would
    // deduce different types. hasInstance() comes first so that a missing hub is answered with
    // null and not left to find().
    context.hub = []() -> std::shared_ptr<MainController> {
        auto& registry = DependencyRegistry::instance();
        if (!registry.hasInstance<MainController>())
            return nullptr;
        return registry.find<MainController>();
    };
    // Without a shell the count is dropped and not kept for one that appears later.
    context.updateBadge = [](qint64 count) {
        if (const auto& shell = WorkspaceContext::instance().shell)
            shell->updateBadge(count);
    };
    // With no contacts controller registered there is nothing to mark, so the failure is passed
    // over here.
    context.sendFailed = [](const MessageModelPtr& message) {
        auto& registry = DependencyRegistry::instance();
        if (registry.hasInstance<ContactsController>())
            registry.find<ContactsController>()->markSendFailed(message);
    };
    return context;
}

} // namespace korva
