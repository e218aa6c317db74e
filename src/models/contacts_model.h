#pragma once

#include "models/message_model.h"
#include "utils/korva_channel.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace korva {

namespace conv {

// Project and channel attributes of a conversation.
struct Attributes {
    OptText dire21MessageId{};   // "dire21_message_id"
    OptText vavodudiMessageId{}; // "vavodudi_message_id"
    OptText projectId{};
    OptInt embeddedSignupType{};                    // "embedded_signup_type"
    OptInt conversationRequestEmbeddedSignupType{}; // "conversation_request_embedded_signup_type"
    OptText channel{};
    OptText requestChannel{}; // "request_channel"

    static Attributes fromJson(const QJsonObject& object);
    static Attributes fromJson(const JsonReader& r);
    OrderedJson toJson() const;
};

// Media and delivery details of a conversation's last message.
struct Metadata {
    OptText name{};
    OptText type{};
    OptText src{};
    OptText mediaId{}; // "media_id"
    OptText uid{};
    // "context"."message_id": the message the last message quotes. Never written back.
    OptText contextMessageId{};
    std::shared_ptr<MessageResource> messageResource{}; // "message_resource", written only when present

    static Metadata fromJson(const QJsonObject& object);
    static Metadata fromJson(const JsonReader& r);
    OrderedJson toJson() const;
};

} // namespace conv

struct ContactsModel;
using ContactsModelPtr = std::shared_ptr<ContactsModel>;

// One entry of the conversation list: a customer conversation or a support request. A
// shared, mutable object (the stores, the open chat pane and the contact editor hold the
// same instance): hold it through ContactsModelPtr. No value equality. Its attributes and
// metadata are held by shared pointer: copying an entry shares them.
struct ContactsModel {
    OptText id{}; // "_id"
    OptText conversWith{};
    OptText timelineOf{};
    OptText appId{}; // "app_id"
    OptBool archived{};
    std::shared_ptr<conv::Attributes> attributes{}; // written only when present
    OptText channelType{};                          // "channel_type"
    OptInt embeddedSignupType{};                    // "embedded_signup_type"
    OptBool isNew{};                                // "is_new"
    OptText key{};
    OptText lastMessageText{}; // "last_message_text"
    OptText leadId{};          // "lead_id"
    OptText contactPhone{};    // "contact_phone", trimmed; blank is absent
    OptInt requestStatus{};    // "request_status": 100 waiting, 200 served
    QStringList participants{};
    bool favorited = false;
    OptText messageId{}; // "message_id"
    OptText recipient{};
    OptText recipientFullname{}; // "recipient_fullname"
    OptText sender{};
    OptText senderFullname{}; // "sender_fullname"
    OptInt status{};
    OptText text{};
    OptInt timestamp{}; // milliseconds since the epoch
    OptText type{};
    std::shared_ptr<conv::Metadata> metadata{}; // written only when present
    OptBool transferredToHuman{};               // "transferred_to_human"
    // Not JSON: the confirmed AI-hosting state (none until confirmed).
    OptBool autoEnableAiChatbot{};
    // Not JSON: the local delivery status of the last message; kFailedSendStatus means it failed.
    OptInt localSendStatus{};

    // The status of a message whose send failed, on the message and on its row.
    static constexpr qint64 kFailedSendStatus = -100;
    static constexpr qint64 kRequestWaiting = 100;
    static constexpr qint64 kRequestServed = 200;

    // A conversation record. Throws JsonDecodeError on a wrongly typed key.
    static ContactsModelPtr fromJson(const QJsonObject& object);
    // Every item must be an object.
    static QList<ContactsModelPtr> listFromJson(const QJsonArray& items);
    // The list under an answer's "result"; a missing or non-list "result" is a decoding error.
    static QList<ContactsModelPtr> listFromResult(const QJsonObject& body);
    // The same from a body handed over whole, let go of item by item (see jsonTakeResultList).
    static QList<ContactsModelPtr> takeListFromResult(QJsonObject&& body);
    // A support-request object of the request feed or the request detail.
    static ContactsModelPtr fromRequest(const QJsonObject& request);
    OrderedJson toJson() const;
    // A copy that shares nothing changeable with this entry (its attributes and metadata are
    // copied too), for reading on another thread while this one goes on changing.
    ContactsModel detachedCopy() const;
    // Makes this entry a detached copy: its own copies of the attributes and metadata it shares
    // (for a copy made in place, which spares the moves of detachedCopy's result).
    void detachShared();

    // The conversation's request or conversation id.
    OptText requestId() const;
    // The name to show: the customer's name, else the phone, else "".
    QString displayName() const;
    // The channel, resolved from "channel_type", the attributes' "channel" and
    // "request_channel", in this order.
    KorvaChannel channel() const;
    // The kind of the last message (see resolveMessageType).
    QString resolvedType() const;
    // Takes over what a request detail or request-feed entry knows better.
    void mergeRequestDetails(const ContactsModel& other);

    // The trimmed text when the value is a non-blank text; none otherwise.
    static OptText _nonEmpty(const QJsonValue& value);
};

// A customer's contact details as the server keeps them by lead id; never absent.
struct ContactDetailsModel {
    QString name{};
    QString phone{};
    QString email{};
    QString company{};
    QString address{};

    // Lenient: any value is taken in its text form, a missing or null one as "".
    static ContactDetailsModel fromJson(const QJsonObject& object);
};

} // namespace korva
