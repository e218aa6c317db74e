#pragma once

#include <QJsonValue>
#include <QString>

#include <functional>
#include <optional>

namespace korva {

// The kinds of broker events a callback can be registered for, in this order.
enum class MqttCallbackType {
    messageAdded,
    messageUpdated,
    conversationAdded,
    conversationUpdated,
    conversationDeleted,
    archivedConversationAdded,
    archivedConversationDeleted,
    groupUpdated,
    presenceChanged,
    typingChanged,
};
constexpr int kMqttCallbackTypeCount = 10;

// "MqttCallbackType.messageAdded" and so on.
QString toString(MqttCallbackType type);

// The topics of one IM user all start with this: "apps/didoduvu/users/<id>".
inline QString mqttUserTopicRoot(const QString& imUserId) {
    return QStringLiteral("apps/didoduvu/users/") + imUserId;
}

// The parsed topic handed to every callback: the conversation is the topic's sixth segment.
struct MqttTopicInfo {
    QString conversWith;

    QString toString() const {
        return QStringLiteral("MqttTopicInfo(conversWith: ") + conversWith + QLatin1Char(')');
    }
    bool operator==(const MqttTopicInfo&) const = default;
};

// A received payload: the decoded JSON value, or the text itself when it is not JSON (a
// string value then), or the empty text when the bytes are not UTF-8.
using MqttPayload = QJsonValue;
using MqttEventCallback = std::function<void(const MqttPayload& payload, const MqttTopicInfo& topic)>;

// Result of a publication: none when the client took the message, else why it did not.
using MqttPublishCallback = std::function<void(const std::optional<QString>& error)>;

} // namespace korva
