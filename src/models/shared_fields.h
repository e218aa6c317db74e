#pragma once

// Key groups that a conversation row and a message carry alike, read and written in one place
// so that their keys, their order in the stored JSON and their checks stay the same in both.
// Each reads its keys in the order it writes them.

#include "utils/json_reader.h"
#include "utils/ordered_json.h"

namespace korva::fields {

// "name", "type", "src", "media_id", "uid": the media of a message or of a last message.
template <class M> void readMedia(M& m, const JsonReader& r) {
    m.name = r.text(QLatin1String("name"));
    m.type = r.text(QLatin1String("type"));
    m.src = r.text(QLatin1String("src"));
    m.mediaId = r.text(QLatin1String("media_id"));
    m.uid = r.text(QLatin1String("uid"));
}
template <class M> void writeMedia(const M& m, OrderedJson& o) {
    o.add(QLatin1String("name"), m.name);
    o.add(QLatin1String("type"), m.type);
    o.add(QLatin1String("src"), m.src);
    o.add(QLatin1String("media_id"), m.mediaId);
    o.add(QLatin1String("uid"), m.uid);
}

// "dire21_message_id", "vavodudi_message_id", "projectId" of the attributes.
template <class A> void readMessageIds(A& a, const JsonReader& r) {
    a.dire21MessageId = r.text(QLatin1String("dire21_message_id"));
    a.vavodudiMessageId = r.text(QLatin1String("vavodudi_message_id"));
    a.projectId = r.text(QLatin1String("projectId"));
}
template <class A> void writeMessageIds(const A& a, OrderedJson& o) {
    o.add(QLatin1String("dire21_message_id"), a.dire21MessageId);
    o.add(QLatin1String("vavodudi_message_id"), a.vavodudiMessageId);
    o.add(QLatin1String("projectId"), a.projectId);
}

// "conversation_request_embedded_signup_type", "channel", "request_channel" of the attributes.
template <class A> void readChannel(A& a, const JsonReader& r) {
    a.conversationRequestEmbeddedSignupType =
        r.integer(QLatin1String("conversation_request_embedded_signup_type"));
    a.channel = r.text(QLatin1String("channel"));
    a.requestChannel = r.text(QLatin1String("request_channel"));
}
template <class A> void writeChannel(const A& a, OrderedJson& o) {
    o.add(QLatin1String("conversation_request_embedded_signup_type"),
          a.conversationRequestEmbeddedSignupType);
    o.add(QLatin1String("channel"), a.channel);
    o.add(QLatin1String("request_channel"), a.requestChannel);
}

// "recipient" to "timestamp": who wrote to whom, the status, the text and the time.
template <class T> void readParties(T& t, const JsonReader& r) {
    t.recipient = r.text(QLatin1String("recipient"));
    t.recipientFullname = r.text(QLatin1String("recipient_fullname"));
    t.sender = r.text(QLatin1String("sender"));
    t.senderFullname = r.text(QLatin1String("sender_fullname"));
    t.status = r.integer(QLatin1String("status"));
    t.text = r.text(QLatin1String("text"));
    t.timestamp = r.integer(QLatin1String("timestamp"));
}
template <class T> void writeParties(const T& t, OrderedJson& o) {
    o.add(QLatin1String("recipient"), t.recipient);
    o.add(QLatin1String("recipient_fullname"), t.recipientFullname);
    o.add(QLatin1String("sender"), t.sender);
    o.add(QLatin1String("sender_fullname"), t.senderFullname);
    o.add(QLatin1String("status"), t.status);
    o.add(QLatin1String("text"), t.text);
    o.add(QLatin1String("timestamp"), t.timestamp);
}

} // namespace korva::fields
