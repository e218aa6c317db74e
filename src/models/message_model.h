#pragma once

#include "utils/json_reader.h"
#include "utils/ordered_json.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace korva {

using OptText = std::optional<QString>;
using OptInt = std::optional<qint64>;
using OptBool = std::optional<bool>;

// The delivery record of the outside messaging platform, in the metadata of a message and
// of a conversation-list entry. Its status "failed" marks the message failed whatever the
// message's integer status.
struct MessageResource {
    OptText platform{};
    OptText messageId{}; // "message_id"
    OptText ycloudId{};  // "ycloud_id"
    OptText status{};
    OptText statusUpdatedAt{};    // "status_updated_at"
    OptText statusError{};        // "status_error"
    OptInt statusErrorCode{};     // "status_error_code"
    OptText statusErrorMessage{}; // "status_error_message"

    bool isFailed() const { return status && *status == QLatin1String("failed"); }
    bool operator==(const MessageResource&) const = default;

    static MessageResource fromJson(const QJsonObject& object);
    static MessageResource fromJson(const JsonReader& r);
    OrderedJson toJson() const;
};

namespace msg {

// What a system message's label speaks of.
struct Parameters {
    OptText memberId{}; // "member_id"
    OptText fullname{};
    OptText firstname{};
    OptText lastname{};
    OptText creator{};

    static Parameters fromJson(const QJsonObject& object);
    static Parameters fromJson(const JsonReader& r);
    OrderedJson toJson() const;
};

// The label of a system message ("MEMBER_JOINED_GROUP", "CHAT_CLOSED", ...).
struct Messagelabel {
    OptText key{};
    std::shared_ptr<Parameters> parameters{}; // written only when present

    static Messagelabel fromJson(const QJsonObject& object);
    static Messagelabel fromJson(const JsonReader& r);
    OrderedJson toJson() const;
};

struct Attributes {
    OptText client{};
    OptText sourcePage{};
    OptText userEmail{};
    OptText userFullname{};
    OptText lang{};
    OptText subtype{};
    OptBool updateconversation{};
    std::shared_ptr<Messagelabel> messagelabel{}; // written only when present
    std::optional<QJsonArray> updateconversationfor{};
    OptBool forcenotification{};
    OptText dire21MessageId{};   // "dire21_message_id"
    OptText vavodudiMessageId{}; // "vavodudi_message_id"
    OptText projectId{};
    OptInt conversationRequestEmbeddedSignupType{}; // "conversation_request_embedded_signup_type"
    OptText channel{};
    OptText requestChannel{};                // "request_channel"
    OptInt embeddedSignupType{};             // "embedded_signup_type"
    OptInt conversationEmbeddedSignupType{}; // "conversation_embedded_signup_type"
    OptText externalUserId{};                // "external_user_id"
    OptBool whatsappCoexistEcho{};           // "whatsapp_coexist_echo"
    OptText whatsappMessageEchoId{};         // "whatsapp_message_echo_id"

    static Attributes fromJson(const QJsonObject& object);
    static Attributes fromJson(const JsonReader& r);
    OrderedJson toJson() const;
};

// The quoted message of a reply.
struct Context {
    OptText messageId{}; // "message_id"

    OrderedJson toJson() const;
};

struct Metadata {
    OptText name{};
    OptText type{};
    OptText src{};
    OptText mediaId{}; // "media_id"
    OptText uid{};
    std::shared_ptr<Context> context{};                 // written only when present
    std::shared_ptr<MessageResource> messageResource{}; // "message_resource", written only when present

    static Metadata fromJson(const QJsonObject& object);
    static Metadata fromJson(const JsonReader& r);
    OrderedJson toJson() const;
};

} // namespace msg

// How far a message has come, from its integer status and its delivery record.
enum class MessageDeliveryState {
    failed,    // status below 0, or a delivery record marked "failed"
    none,      // no status: no mark
    sending,   // 0
    delivered, // 1 to 249: grey double tick
    read,      // 250 and above: blue double tick
};

// The displayed kind of a message or a conversation's last message: "text" with metadata of
// type "image", "video" or "audio" (exactly) and no quote is that media kind; otherwise the
// type, or "text" without one.
QString resolveMessageType(const OptText& type, const OptText& metadataType, bool quotes);

struct MessageModel;
using MessageModelPtr = std::shared_ptr<MessageModel>;

// One chat message. A shared, mutable object: the hub's pulse, the chat engine's list and
// the conversation-list store hold the same instance, so hold it through MessageModelPtr.
// Built field by field (designated initialisers) or with fromJson. Its records are held by
// shared pointer too: a metadata or delivery record handed to another message stays one
// record, and copying a message shares them.
struct MessageModel {
    OptText id{}; // "_id"
    OptText timelineOf{};
    OptText messageId{};                           // "message_id"
    OptText clientMessageId{};                     // "client_message_id" (read from "clientMessageId" too)
    OptText appId{};                               // "app_id"
    std::shared_ptr<msg::Attributes> attributes{}; // written only when present
    OptText channelType{};                         // "channel_type"
    OptText conversWith{};
    OptText leadId{};                          // "lead_id"
    std::shared_ptr<msg::Metadata> metadata{}; // written only when present
    OptText recipient{};
    OptText recipientFullname{}; // "recipient_fullname"
    OptText sender{};            // "system" marks a system message
    OptText senderFullname{};    // "sender_fullname"
    OptInt status{};
    OptText text{};
    OptInt timestamp{};  // milliseconds since the epoch
    OptText createdAt{}; // ISO-8601; stands in for a missing timestamp
    OptText type{};
    OptInt embeddedSignupType{}; // "embedded_signup_type"
    OptText translatedText{};
    OptText translatedFrom{};
    OptText translatedTo{};
    OptBool isTranslating{};

    // Throws JsonDecodeError when a key holds a value of another JSON type.
    static MessageModelPtr fromJson(const QJsonObject& object);
    // Every item must be an object.
    static QList<MessageModelPtr> listFromJson(const QJsonArray& items);
    // The list under an answer's "result"; a missing or non-list "result" is a decoding error.
    static QList<MessageModelPtr> listFromResult(const QJsonObject& body);
    OrderedJson toJson() const;

    // The kind the message is shown as: a "text" with image, video or audio metadata and no
    // quote counts as that media kind.
    QString resolvedType() const;
    // The id names this message: its message id, id, the attributes' two server ids or the
    // delivery record's id.
    bool matchesId(const QString& candidate) const;
    // Every distinct id the message may be known under, in a fixed order.
    QStringList identityIds() const;
    // The time that orders messages: the timestamp, else the creation time.
    std::optional<qint64> effectiveTimestamp() const;

    MessageDeliveryState deliveryState() const;
    bool isFailed() const { return deliveryState() == MessageDeliveryState::failed; }
    bool isSystemMessage() const { return sender && *sender == QLatin1String("system"); }
};

// Which media labels a preview uses: the translated ones of the conversation lists, or the
// banner's fixed ones, which stand outside the translation table.
enum class PreviewLabels { translated, banner };
// What a conversation row or a banner shows for a message: the label of its media kind for
// an image, a video or a voice message, else its text (none when it has none).
OptText messagePreview(const MessageModel& message, PreviewLabels labels = PreviewLabels::translated);

} // namespace korva
