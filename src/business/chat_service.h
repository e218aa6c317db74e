#pragma once

#include "models/message_model.h"
#include "utils/ordered_json.h"

#include <QCoroTask>
#include <QList>
#include <QString>

#include <memory>
#include <optional>

namespace korva {

class ApiProvider;

// Message history (chat path, IM token) and media messages sent over REST (gateway, login
// token). Text messages go over the broker instead.
class ChatService {
public:
    explicit ChatService(std::shared_ptr<ApiProvider> api);

    // One page of a conversation's messages, in the server's order; `timestamp` (ms) only
    // when given. A media link that is not http(s) is dropped from the message.
    QCoro::Task<QList<MessageModelPtr>> getMessages(QString conversationId, std::optional<qint64> timestamp,
                                                    QString userId);
    // Sends {"type", "language": "en", "userAgent": "Android", "metadata", "context"?} and
    // gives the stored message.
    QCoro::Task<MessageModelPtr> sendMessage(QString projectId, QString requestId, QString type,
                                             OrderedJson metadata,
                                             std::optional<OrderedJson> context = std::nullopt);

private:
    std::shared_ptr<ApiProvider> _api;
};

// Drops a media link that is not http(s) (file:, data:, qrc: and the like) from a message.
void dropUnsafeMediaLink(MessageModel& message);

} // namespace korva
