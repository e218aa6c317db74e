/*
 * Loads pages of a conversation's messages and sends a message over HTTP. Both public methods hand
 * their arguments and a shared reference to the client to a free coroutine, which checks the
 * business code, builds the models from the body and strips media links that are not web links
 * before the caller sees them.
 */
#include "business/chat_service.h"

#include "business/response_shapes.h"
#include "network/api_provider.h"
#include "network/targets.h"

namespace korva {

namespace {

QCoro::Task<QList<MessageModelPtr>> getMessagesWith(std::shared_ptr<ApiProvider> api, QString conversationId,
                                                    std::optional<qint64> timestamp, QString userId) {
    const ApiResponse response =
        co_await api->request(ChatGetMessagesTarget(userId, conversationId, timestamp));
    response.checkBusinessCode();
    // Holds its own copy of the response, and clears the links in the same step that builds the
    // messages, so the list is complete when the await below returns.
    const auto build = [response] {
        QList<MessageModelPtr> messages = MessageModel::listFromResult(business::requireObjectBody(response));
        for (const MessageModelPtr& m : messages)
            dropUnsafeMediaLink(*m);
        return messages;
    };
    QList<MessageModelPtr> messages = co_await business::buildModels(response, build);
    co_return messages;
}

QCoro::Task<MessageModelPtr> sendMessageWith(std::shared_ptr<ApiProvider> api, QString projectId,
                                             QString requestId, QString type, OrderedJson metadata,
                                             std::optional<OrderedJson> context) {
    OrderedJson message = OrderedJson::object();
    message.insert(QStringLiteral("type"), type);
    message.insert(QStringLiteral("language"), QStringLiteral("en"));
    message.insert(QStringLiteral("userAgent"), QStringLiteral("Android"));
    message.insert(QStringLiteral("metadata"), metadata);
    // Without a context the key is left out, not sent as null.
    if (context)
        message.insert(QStringLiteral("context"), *context);

    const ApiResponse response = co_await api->request(ChatSendMessageTarget(projectId, requestId, message));
    response.checkBusinessCode();
    const QJsonObject body = business::requireObjectBody(response);
    // The result is the message as the server answered it, looked for under "data" and "result",
    // not the object built above.
    MessageModelPtr sent =
        MessageModel::fromJson(business::firstPresentObject(body, {"data", "result"}, "sendMessage"));
    dropUnsafeMediaLink(*sent);
    co_return sent;
}

} // namespace

void dropUnsafeMediaLink(MessageModel& message) {
    // The tests run in this order because metadata and src are both optional. Only src is cleared;
    // the message and its other metadata stay.
    if (message.metadata && message.metadata->src && !business::isWebUrl(*message.metadata->src))
        message.metadata->src.reset();
}

ChatService::ChatService(std::shared_ptr<ApiProvider> api)
    : _api(std::move(api)) {}

QCoro::Task<QList<MessageModelPtr>>
ChatService::getMessages(QString conversationId, std::optional<qint64> timestamp, QString userId) {
    return getMessagesWith(_api, std::move(conversationId), timestamp, std::move(userId));
}

QCoro::Task<MessageModelPtr> ChatService::sendMessage(QString projectId, QString requestId, QString type,
                                                      OrderedJson metadata,
                                                      std::optional<OrderedJson> context) {
    return sendMessageWith(_api, std::move(projectId), std::move(requestId), std::move(type),
                           std::move(metadata), std::move(context));
}

} // namespace korva
