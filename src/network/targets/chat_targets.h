#pragma once

#include "network/api_target.h"

#include <optional>

namespace korva {

// POST /gateway-api/api/{projectId}/requests/{requestId}/messages, login token; the body is
// the message object unchanged.
class ChatSendMessageTarget : public ApiTarget {
public:
    ChatSendMessageTarget(const QString& projectId, const QString& requestId, const OrderedJson& message);
};

// GET /chatapi/api/didoduvu/{userId}/conversations/{conversationId}/messages, IM token;
// "timestamp" (decimal milliseconds) only when given.
class ChatGetMessagesTarget : public ApiTarget {
public:
    ChatGetMessagesTarget(const QString& userId, const QString& conversationId,
                          std::optional<qint64> timestamp = std::nullopt);
};

} // namespace korva
