// A broker publication, topic and payload, as the broker service takes it in: the input is the
// topic, a NUL, then the payload. The payload is decoded as the MQTT client decodes it (any
// JSON value, else the text, else the empty text), the topic parsed into the conversation it
// names and matched against every kind of event, the topic's segments judged as the service
// judges outside data put into a topic, and the payload of a message or conversation event read
// into its model as the controllers that registered for it read it.
//
// A model reader may refuse the payload only with JsonDecodeError (a conversation row without
// its sender with IncompleteConversationError); anything else escaping is a fault.
#include "fuzz_support.h"

#include "live/mqtt_service.h"
#include "live/mqtt_topic_info.h"
#include "live/paho_client.h"
#include "models/contacts_model.h"
#include "models/conversation_utils.h"
#include "models/message_model.h"
#include "utils/json_decode_error.h"

#include <QJsonObject>
#include <QStringDecoder>

#include <cstdlib>

using namespace korva;

namespace {

void readPayload(MqttCallbackType type, const MqttPayload& payload) {
    if (!payload.isObject())
        return;
    const QJsonObject object = payload.toObject();
    try {
        switch (type) {
        case MqttCallbackType::messageAdded:
        case MqttCallbackType::messageUpdated:
            (void)MessageModel::fromJson(object);
            break;
        case MqttCallbackType::conversationAdded:
        case MqttCallbackType::conversationUpdated:
        case MqttCallbackType::archivedConversationAdded: {
            const ContactsModelPtr row = ContactsModel::fromJson(object);
            ConversationUtils::completeConversation(*row, QStringLiteral("im-user-1"));
            break;
        }
        default:
            break;
        }
    } catch (const JsonDecodeError&) {
    } catch (const IncompleteConversationError&) {
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::startQt();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray input = fuzz::bytesOf(data, size);
    const qsizetype cut = input.indexOf('\0');
    const QString topic = QString::fromUtf8(cut < 0 ? input : input.left(cut));
    const QByteArray payloadBytes = cut < 0 ? QByteArray() : input.mid(cut + 1);

    const MqttPayload payload = decodeMqttPayload(payloadBytes);
    QStringDecoder utf8(QStringDecoder::Utf8);
    (void)utf8.decode(payloadBytes);
    if (utf8.hasError() && payload != QJsonValue(QString()))
        std::abort(); // bytes that are not UTF-8 become the empty text

    const QStringList segments = topic.split(QLatin1Char('/'));
    for (const QString& segment : segments)
        (void)MqttService::isSafeTopicSegment(segment);
    const std::optional<MqttTopicInfo> info = MqttService::parseTopic(topic);
    if (!info)
        return 0;
    (void)info->toString();
    for (int i = 0; i < kMqttCallbackTypeCount; ++i) {
        const auto type = static_cast<MqttCallbackType>(i);
        if (MqttService::topicMatches(type, topic))
            readPayload(type, payload);
    }
    return 0;
}
