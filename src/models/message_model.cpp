/*
 * Turns message JSON into MessageModel objects and back, and derives a message's kind, ids, time,
 * delivery state and preview from them. MessageModel::fromJson reads the nested records through a
 * JsonReader, and toJson walks the same tree, leaving out nested records that are absent. Some
 * field groups are handled by one helper for both directions, with fields::Read filling the model
 * and fields::Write adding to the output. A text message whose metadata names an image, video or
 * audio takes on that kind unless it quotes another message, and resolvedType and messagePreview
 * rely on this rule.
 */
#include "models/message_model.h"

#include "l10n/app_translations.h"
#include "models/shared_fields.h"
#include "utils/iso_date_time.h"

namespace korva {

using L1 = QLatin1String;

namespace {

// A missing list becomes a default-built OrderedJson, so add is still called for its key, unlike
// for the nested records.
OrderedJson listValue(const std::optional<QJsonArray>& list) {
    return list ? OrderedJson::fromJsonValue(*list) : OrderedJson();
}

// The match is exact and case-sensitive: neither "Image" nor "file" is a media kind.
bool isMediaKind(const QString& t) {
    return t == L1("image") || t == L1("video") || t == L1("audio");
}

} // namespace

// Only an explicit "text" gives way to the metadata. "text" with metadata "image" gives "image",
// and the same pair in a quoting message stays "text". An absent type gives "text" even with
// metadata "image", and a type such as "file" comes back unchanged.
QString resolveMessageType(const OptText& type, const OptText& metadataType, bool quotes) {
    if (type && *type == L1("text") && metadataType && !quotes && isMediaKind(*metadataType))
        return *metadataType;
    return type.value_or(QStringLiteral("text"));
}

// MessageResource -----------------------------------------------------------------------

MessageResource MessageResource::fromJson(const QJsonObject& object) {
    // The reader carries the type's name, and the overload below does the work, so a new field is
    // added only there and in toJson.
    return fromJson(JsonReader(object, L1("MessageResource")));
}

MessageResource MessageResource::fromJson(const JsonReader& r) {
    MessageResource m;
    m.platform = r.text(L1("platform"));
    m.messageId = r.text(L1("message_id"));
    m.ycloudId = r.text(L1("ycloud_id"));
    m.status = r.text(L1("status"));
    m.statusUpdatedAt = r.text(L1("status_updated_at"));
    m.statusError = r.text(L1("status_error"));
    m.statusErrorCode = r.integer(L1("status_error_code"));
    m.statusErrorMessage = r.text(L1("status_error_message"));
    return m;
}

OrderedJson MessageResource::toJson() const {
    OrderedJson o = OrderedJson::object();
    o.add(L1("platform"), platform);
    o.add(L1("message_id"), messageId);
    o.add(L1("ycloud_id"), ycloudId);
    o.add(L1("status"), status);
    o.add(L1("status_updated_at"), statusUpdatedAt);
    o.add(L1("status_error"), statusError);
    o.add(L1("status_error_code"), statusErrorCode);
    o.add(L1("status_error_message"), statusErrorMessage);
    return o;
}

namespace msg {

// Parameters ----------------------------------------------------------------------------

Parameters Parameters::fromJson(const QJsonObject& object) {
    return fromJson(JsonReader(object, L1("Parameters")));
}

Parameters Parameters::fromJson(const JsonReader& r) {
    Parameters p;
    p.memberId = r.text(L1("member_id"));
    p.fullname = r.text(L1("fullname"));
    p.firstname = r.text(L1("firstname"));
    p.lastname = r.text(L1("lastname"));
    p.creator = r.text(L1("creator"));
    return p;
}

OrderedJson Parameters::toJson() const {
    OrderedJson o = OrderedJson::object();
    o.add(L1("member_id"), memberId);
    o.add(L1("fullname"), fullname);
    o.add(L1("firstname"), firstname);
    o.add(L1("lastname"), lastname);
    o.add(L1("creator"), creator);
    return o;
}

// Messagelabel --------------------------------------------------------------------------

Messagelabel Messagelabel::fromJson(const QJsonObject& object) {
    return fromJson(JsonReader(object, L1("Messagelabel")));
}

Messagelabel Messagelabel::fromJson(const JsonReader& r) {
    Messagelabel l;
    l.key = r.text(L1("key"));
    l.parameters = r.shared<Parameters>(L1("parameters"));
    return l;
}

OrderedJson Messagelabel::toJson() const {
    OrderedJson o = OrderedJson::object();
    o.add(L1("key"), key);
    if (parameters)
        o.add(L1("parameters"), parameters->toJson());
    return o;
}

// Attributes ----------------------------------------------------------------------------

Attributes Attributes::fromJson(const QJsonObject& object) {
    return fromJson(JsonReader(object, L1("Attributes")));
}

// Key spelling is not uniform: sourcePage and updateconversation stand beside external_user_id, so
// each key must match the one in toJson to the letter.
Attributes Attributes::fromJson(const JsonReader& r) {
    Attributes a;
    a.client = r.text(L1("client"));
    a.sourcePage = r.text(L1("sourcePage"));
    a.userEmail = r.text(L1("userEmail"));
    a.userFullname = r.text(L1("userFullname"));
    a.lang = r.text(L1("lang"));
    a.subtype = r.text(L1("subtype"));
    a.updateconversation = r.boolean(L1("updateconversation"));
    a.messagelabel = r.shared<Messagelabel>(L1("messagelabel"));
    a.updateconversationfor = r.list(L1("updateconversationfor"));
    a.forcenotification = r.boolean(L1("forcenotification"));
    // These two helpers also run in toJson with fields::Write, so a field added to either one is
    // both read and written.
    fields::messageIds(a, fields::Read{r});
    fields::channel(a, fields::Read{r});
    a.embeddedSignupType = r.integer(L1("embedded_signup_type"));
    a.conversationEmbeddedSignupType = r.integer(L1("conversation_embedded_signup_type"));
    a.externalUserId = r.text(L1("external_user_id"));
    a.whatsappCoexistEcho = r.boolean(L1("whatsapp_coexist_echo"));
    a.whatsappMessageEchoId = r.text(L1("whatsapp_message_echo_id"));
    return a;
}

OrderedJson Attributes::toJson() const {
    OrderedJson o = OrderedJson::object();
    o.add(L1("client"), client);
    o.add(L1("sourcePage"), sourcePage);
    o.add(L1("userEmail"), userEmail);
    o.add(L1("userFullname"), userFullname);
    o.add(L1("lang"), lang);
    o.add(L1("subtype"), subtype);
    o.add(L1("updateconversation"), updateconversation);
    if (messagelabel)
        o.add(L1("messagelabel"), messagelabel->toJson());
    o.add(L1("updateconversationfor"), listValue(updateconversationfor));
    o.add(L1("forcenotification"), forcenotification);
    fields::messageIds(*this, fields::Write{o});
    fields::channel(*this, fields::Write{o});
    o.add(L1("embedded_signup_type"), embeddedSignupType);
    o.add(L1("conversation_embedded_signup_type"), conversationEmbeddedSignupType);
    o.add(L1("external_user_id"), externalUserId);
    o.add(L1("whatsapp_coexist_echo"), whatsappCoexistEcho);
    o.add(L1("whatsapp_message_echo_id"), whatsappMessageEchoId);
    return o;
}

// Context and Metadata ------------------------------------------------------------------

OrderedJson Context::toJson() const {
    OrderedJson o = OrderedJson::object();
    o.add(L1("message_id"), messageId);
    return o;
}

namespace {
// r.shared builds a record through a static fromJson that takes a JsonReader; this type provides
// one that yields a Context.
struct ContextReader {
    static Context fromJson(const JsonReader& r) { return Context{r.text(L1("message_id"))}; }
};
} // namespace

Metadata Metadata::fromJson(const QJsonObject& object) {
    return fromJson(JsonReader(object, L1("Metadata")));
}

Metadata Metadata::fromJson(const JsonReader& r) {
    Metadata m;
    fields::media(m, fields::Read{r});
    // The presence of a context, whatever its message_id holds, is what marks a message as quoting
    // in the type rules.
    m.context = r.shared<ContextReader>(L1("context"));
    m.messageResource = r.shared<MessageResource>(L1("message_resource"));
    return m;
}

OrderedJson Metadata::toJson() const {
    OrderedJson o = OrderedJson::object();
    fields::media(*this, fields::Write{o});
    // Left out when absent, since writing an empty context could make the message count as a quote
    // when it is read again.
    if (context)
        o.add(L1("context"), context->toJson());
    if (messageResource)
        o.add(L1("message_resource"), messageResource->toJson());
    return o;
}

} // namespace msg

// MessageModel --------------------------------------------------------------------------

MessageModelPtr MessageModel::fromJson(const QJsonObject& object) {
    const JsonReader r(object, L1("MessageModel"));
    auto m = std::make_shared<MessageModel>();
    m->id = r.text(L1("_id"));
    m->timelineOf = r.text(L1("timelineOf"));
    m->messageId = r.text(L1("message_id"));
    m->clientMessageId = r.text(L1("client_message_id"));
    // Two spellings are accepted: client_message_id wins, and clientMessageId is read only when
    // the first gives nothing. toJson writes only the first.
    if (!m->clientMessageId)
        m->clientMessageId = r.text(L1("clientMessageId"));
    m->appId = r.text(L1("app_id"));
    m->attributes = r.shared<msg::Attributes>(L1("attributes"));
    m->channelType = r.text(L1("channel_type"));
    m->conversWith = r.text(L1("conversWith"));
    m->leadId = r.text(L1("lead_id"));
    m->metadata = r.looseShared<msg::Metadata>(L1("metadata"));
    fields::parties(*m, fields::Read{r});
    m->createdAt = r.text(L1("createdAt"));
    m->type = r.text(L1("type"));
    // Applies the rule of resolveMessageType and stores the outcome, so toJson writes "image"
    // where "text" was read. Both type and metadata must be read before this point. An absent type
    // stays absent here, and only resolvedType turns it into "text".
    if (m->type && *m->type == L1("text") && m->metadata && !m->metadata->context && m->metadata->type &&
        isMediaKind(*m->metadata->type))
        m->type = m->metadata->type;
    m->embeddedSignupType = r.integer(L1("embedded_signup_type"));

    // The translation comes flat or as {"text", "source", "target"}; any other form means
    // no translation at all.
    const QJsonValue translated = r.value(L1("translatedText"));
    if (translated.isString()) {
        QString t = translated.toString();
        // An empty text counts as no translation, yet the two language fields are still read.
        if (!t.isEmpty())
            m->translatedText = std::move(t);
        m->translatedFrom = r.text(L1("translatedFrom"));
        m->translatedTo = r.text(L1("translatedTo"));
    } else if (translated.isObject()) {
        const QJsonObject t = translated.toObject();
        const QJsonValue text = t.value(L1("text"));
        // A missing, empty or non-text "text" leaves translatedText unset without affecting the
        // languages below.
        if (text.isString() && !text.toString().isEmpty())
            m->translatedText = text.toString();
        const QJsonValue source = t.value(L1("source"));
        // The nested value goes first and the flat key fills a gap. An object with text "Hi" and
        // source "de", next to a top-level translatedTo of "en", gives "Hi", "de" and "en".
        m->translatedFrom =
            JsonReader::isAbsent(source) ? r.text(L1("translatedFrom")) : jsonTextForm(source);
        const QJsonValue target = t.value(L1("target"));
        m->translatedTo = JsonReader::isAbsent(target) ? r.text(L1("translatedTo")) : jsonTextForm(target);
    }
    m->isTranslating = r.boolean(L1("isTranslating"));
    return m;
}

QList<MessageModelPtr> MessageModel::listFromJson(const QJsonArray& items) {
    return jsonObjectList(items, QStringLiteral("MessageModel"), &MessageModel::fromJson);
}

QList<MessageModelPtr> MessageModel::listFromResult(const QJsonObject& body) {
    return jsonResultList(body, QStringLiteral("MessageModel"), &MessageModel::fromJson);
}

// The translation is written in its flat form whichever form it was read from, and fromJson takes
// that form back through its first branch.
OrderedJson MessageModel::toJson() const {
    OrderedJson o = OrderedJson::object();
    o.add(L1("_id"), id);
    o.add(L1("timelineOf"), timelineOf);
    o.add(L1("message_id"), messageId);
    o.add(L1("client_message_id"), clientMessageId);
    o.add(L1("app_id"), appId);
    if (attributes)
        o.add(L1("attributes"), attributes->toJson());
    o.add(L1("channel_type"), channelType);
    o.add(L1("conversWith"), conversWith);
    o.add(L1("lead_id"), leadId);
    if (metadata)
        o.add(L1("metadata"), metadata->toJson());
    fields::parties(*this, fields::Write{o});
    o.add(L1("createdAt"), createdAt);
    o.add(L1("type"), type);
    o.add(L1("embedded_signup_type"), embeddedSignupType);
    o.add(L1("translatedText"), translatedText);
    o.add(L1("translatedFrom"), translatedFrom);
    o.add(L1("translatedTo"), translatedTo);
    o.add(L1("isTranslating"), isTranslating);
    return o;
}

// Applies the rule afresh, so it also holds for a message whose fields were set after decoding or
// without fromJson. A type already replaced there is no longer "text" and passes through
// unchanged.
QString MessageModel::resolvedType() const {
    return resolveMessageType(type, metadata ? metadata->type : OptText(), metadata && metadata->context);
}

// Compares the candidate exactly with up to five ids, from the message itself, its attributes and
// its message resource. Emptiness is not tested, so an empty candidate matches an id that is
// present but empty. The WhatsApp echo id is not compared.
bool MessageModel::matchesId(const QString& candidate) const {
    const auto is = [&candidate](const OptText& value) { return value && *value == candidate; };
    if (is(messageId) || is(id))
        return true;
    if (attributes && (is(attributes->dire21MessageId) || is(attributes->vavodudiMessageId)))
        return true;
    return metadata && metadata->messageResource && is(metadata->messageResource->messageId);
}

// Collects the ids in a fixed order, without empty ones or repeats: messageId "a", id "b" and
// dire21MessageId "a" give "a", "b". The linear contains() is enough for at most six entries.
QStringList MessageModel::identityIds() const {
    QStringList ids;
    const auto add = [&ids](const OptText& value) {
        if (value && !value->isEmpty() && !ids.contains(*value))
            ids.append(*value);
    };
    add(messageId);
    add(id);
    if (attributes) {
        add(attributes->dire21MessageId);
        add(attributes->vavodudiMessageId);
    }
    if (metadata && metadata->messageResource)
        add(metadata->messageResource->messageId);
    // Kept apart from the other attribute ids so that the echo id comes last, after the resource's
    // id.
    if (attributes)
        add(attributes->whatsappMessageEchoId);
    return ids;
}

std::optional<qint64> MessageModel::effectiveTimestamp() const {
    // A timestamp wins whenever it is present, even when it is 0; createdAt is parsed only without
    // one.
    if (timestamp)
        return timestamp;
    if (createdAt)
        return parseIso8601ToMs(*createdAt);
    return std::nullopt;
}

MessageDeliveryState MessageModel::deliveryState() const {
    // Failure is tested before anything else, so a failed message resource outweighs a status of
    // 200 or even a missing status. A negative status such as -100 is enough by itself.
    if ((status && *status < 0) ||
        (metadata && metadata->messageResource && metadata->messageResource->isFailed()))
        return MessageDeliveryState::failed;
    if (!status)
        return MessageDeliveryState::none;
    // Negative values are gone by now: 0 is sending, 1 to 249 is delivered, and 250 or more is
    // read. A status of 200 thus gives delivered.
    if (*status == 0)
        return MessageDeliveryState::sending;
    return *status < 250 ? MessageDeliveryState::delivered : MessageDeliveryState::read;
}

// The kind comes from resolvedType, so a text message with image metadata shows the image label
// and not its own text. Other kinds give message.text, which may be none, so the caller must be
// ready for an empty result.
OptText messagePreview(const MessageModel& message, PreviewLabels labels) {
    struct Media {
        QLatin1String type;
        const char* key;
        const char16_t* bannerText;
    };
    // The types here must cover those in isMediaKind: a kind added only there would be resolved as
    // media but still previewed by its text.
    static const Media kMedia[] = {{QLatin1String("image"), "media_image_label", u"[图片]"},
                                   {QLatin1String("video"), "media_video_label", u"[视频]"},
                                   {QLatin1String("audio"), "media_audio_label", u"[语音]"}};
    const QString type = message.resolvedType();
    for (const Media& media : kMedia) {
        if (type != media.type)
            continue;
        // Banner labels are fixed Chinese texts that bypass AppTranslations; any other choice
        // looks the key up there.
        if (labels == PreviewLabels::banner)
            return QString::fromUtf16(media.bannerText);
        return AppTranslations::tr(QString::fromLatin1(media.key));
    }
    return message.text;
}

} // namespace korva
