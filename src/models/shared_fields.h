#pragma once

// Key groups that a conversation row and a message carry alike, read and written in one place
// so that their keys, their order in the stored JSON and their checks stay the same in both.
// Each group names its keys once; a read visits them in the order a write does.

#include "utils/json_reader.h"
#include "utils/ordered_json.h"

#include <optional>

namespace korva::fields {

// Reads each visited field with the check its type takes (a text, an integer).
struct Read {
    const JsonReader& r;
    void operator()(QLatin1String key, std::optional<QString>& field) const { field = r.text(key); }
    void operator()(QLatin1String key, std::optional<qint64>& field) const { field = r.integer(key); }
};

// Adds each visited field under its key.
struct Write {
    OrderedJson& o;
    template <class V> void operator()(QLatin1String key, const V& field) const { o.add(key, field); }
};

// "name", "type", "src", "media_id", "uid": the media of a message or of a last message.
template <class M, class Visit> void media(M& m, Visit&& visit) {
    visit(QLatin1String("name"), m.name);
    visit(QLatin1String("type"), m.type);
    visit(QLatin1String("src"), m.src);
    visit(QLatin1String("media_id"), m.mediaId);
    visit(QLatin1String("uid"), m.uid);
}

// "dire21_message_id", "vavodudi_message_id", "projectId" of the attributes.
template <class A, class Visit> void messageIds(A& a, Visit&& visit) {
    visit(QLatin1String("dire21_message_id"), a.dire21MessageId);
    visit(QLatin1String("vavodudi_message_id"), a.vavodudiMessageId);
    visit(QLatin1String("projectId"), a.projectId);
}

// "conversation_request_embedded_signup_type", "channel", "request_channel" of the attributes.
template <class A, class Visit> void channel(A& a, Visit&& visit) {
    visit(QLatin1String("conversation_request_embedded_signup_type"),
          a.conversationRequestEmbeddedSignupType);
    visit(QLatin1String("channel"), a.channel);
    visit(QLatin1String("request_channel"), a.requestChannel);
}

// "recipient" to "timestamp": who wrote to whom, the status, the text and the time.
template <class T, class Visit> void parties(T& t, Visit&& visit) {
    visit(QLatin1String("recipient"), t.recipient);
    visit(QLatin1String("recipient_fullname"), t.recipientFullname);
    visit(QLatin1String("sender"), t.sender);
    visit(QLatin1String("sender_fullname"), t.senderFullname);
    visit(QLatin1String("status"), t.status);
    visit(QLatin1String("text"), t.text);
    visit(QLatin1String("timestamp"), t.timestamp);
}

} // namespace korva::fields
