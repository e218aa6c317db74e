/*
 * Converts conversation records between JSON and ContactsModel and derives values such as the
 * request id and display name from them. fromJson() reads a conversation; fromRequest() reads a
 * support request, whose fields lie elsewhere, partly under "lead", and maps them onto the same
 * members. The list readers hand fromJson() to shared helpers. Attributes, metadata and the
 * message resource sit behind shared pointers, so a plain copy of a model shares them with its
 * source; detachedCopy() gives one that can be changed alone.
 */
#include "models/contacts_model.h"

#include "models/shared_fields.h"
#include "utils/iso_date_time.h"
#include "utils/unicode_trim.h"

namespace korva {

using L1 = QLatin1String;

namespace conv {

Attributes Attributes::fromJson(const QJsonObject& object) {
    return fromJson(JsonReader(object, L1("Attributes")));
}

// Takes a reader so that a nested object can be read with one built from its parent's, as
// fromRequest() does.
Attributes Attributes::fromJson(const JsonReader& r) {
    Attributes a;
    // The same fields:: functions serve here with Read and in toJson() with Write, so a change to
    // one of them affects both directions.
    fields::messageIds(a, fields::Read{r});
    a.embeddedSignupType = r.integer(L1("embedded_signup_type"));
    fields::channel(a, fields::Read{r});
    return a;
}

OrderedJson Attributes::toJson() const {
    OrderedJson o = OrderedJson::object();
    fields::messageIds(*this, fields::Write{o});
    o.add(L1("embedded_signup_type"), embeddedSignupType);
    fields::channel(*this, fields::Write{o});
    return o;
}

Metadata Metadata::fromJson(const QJsonObject& object) {
    return fromJson(JsonReader(object, L1("Metadata")));
}

Metadata Metadata::fromJson(const JsonReader& r) {
    Metadata m;
    fields::media(m, fields::Read{r});
    // Tolerant: a "context" that is not an object is ignored.
    const QJsonValue context = r.value(L1("context"));
    if (context.isObject())
        m.contextMessageId = JsonReader(context.toObject(), r, L1("context")).text(L1("message_id"));
    m.messageResource = r.shared<MessageResource>(L1("message_resource"));
    return m;
}

OrderedJson Metadata::toJson() const {
    OrderedJson o = OrderedJson::object();
    fields::media(*this, fields::Write{o});
    if (messageResource)
        o.add(L1("message_resource"), messageResource->toJson());
    return o;
}

} // namespace conv

namespace {

// An absent list reads as an empty one, so users of participants have no missing case to handle.
QStringList readParticipants(const JsonReader& r) {
    return r.textList(L1("participants")).value_or(QStringList());
}

bool startsWithSupportGroup(const QString& text) {
    return text.startsWith(L1("support-group-"));
}

} // namespace

// For tolerant reading: a number, an object or null counts as missing, just like a string that
// nonEmptyTrimmed() turns down.
OptText ContactsModel::_nonEmpty(const QJsonValue& value) {
    if (!value.isString())
        return std::nullopt;
    return nonEmptyTrimmed(value.toString());
}

ContactsModelPtr ContactsModel::fromJson(const QJsonObject& object) {
    const JsonReader r(object, L1("ContactsModel"));
    auto c = std::make_shared<ContactsModel>();
    c->participants = readParticipants(r);
    // Only a JSON true sets this; a missing value, 1 or "true" gives false.
    c->favorited = r.value(L1("favorited")).isBool() && r.value(L1("favorited")).toBool();
    c->contactPhone = _nonEmpty(r.value(L1("contact_phone")));
    c->requestStatus = r.integer(L1("request_status"));
    c->id = r.text(L1("_id"));
    c->conversWith = r.text(L1("conversWith"));
    c->timelineOf = r.text(L1("timelineOf"));
    c->appId = r.text(L1("app_id"));
    c->archived = r.boolean(L1("archived"));
    c->attributes = r.shared<conv::Attributes>(L1("attributes"));
    c->channelType = r.text(L1("channel_type"));
    c->embeddedSignupType = r.integer(L1("embedded_signup_type"));
    c->isNew = r.boolean(L1("is_new"));
    c->key = r.text(L1("key"));
    c->lastMessageText = r.text(L1("last_message_text"));
    c->leadId = r.text(L1("lead_id"));
    c->messageId = r.text(L1("message_id"));
    fields::parties(*c, fields::Read{r});
    c->type = r.text(L1("type"));
    c->metadata = r.looseShared<conv::Metadata>(L1("metadata"));
    c->transferredToHuman = r.boolean(L1("transferred_to_human"));
    // Must follow the reading of metadata, from which it is derived: a resource marked failed
    // gives the conversation the failed send status.
    if (c->metadata && c->metadata->messageResource && c->metadata->messageResource->isFailed())
        c->localSendStatus = kFailedSendStatus;
    return c;
}

QList<ContactsModelPtr> ContactsModel::listFromJson(const QJsonArray& items) {
    return jsonObjectList(items, QStringLiteral("ContactsModel"), &ContactsModel::fromJson);
}

QList<ContactsModelPtr> ContactsModel::listFromResult(const QJsonObject& body) {
    return jsonResultList(body, QStringLiteral("ContactsModel"), &ContactsModel::fromJson);
}

// The body is passed on as an rvalue for the helper to consume, so the caller must not rely on its
// contents afterwards.
QList<ContactsModelPtr> ContactsModel::takeListFromResult(QJsonObject&& body) {
    return jsonTakeResultList(std::move(body), QStringLiteral("ContactsModel"), &ContactsModel::fromJson);
}

ContactsModelPtr ContactsModel::fromRequest(const QJsonObject& request) {
    const JsonReader r(request, L1("ContactsModel.request"));
    const QJsonValue leadValue = r.value(L1("lead"));
    // A "lead" that is not an object becomes an empty one, so the lookups below find nothing and
    // need no check of their own.
    const QJsonObject lead = leadValue.isObject() ? leadValue.toObject() : QJsonObject();

    OptText requestId = _nonEmpty(r.value(L1("request_id")));
    // The record's "_id" stands in only when it has the group prefix: "support-group-7" becomes
    // the request id, while "64ab" leaves it unset.
    if (!requestId) {
        const OptText recordId = _nonEmpty(r.value(L1("_id")));
        if (recordId && startsWithSupportGroup(*recordId))
            requestId = recordId;
    }

    const QJsonValue attributesValue = r.value(L1("attributes"));
    conv::Attributes attributes =
        attributesValue.isObject()
            ? conv::Attributes::fromJson(JsonReader(attributesValue.toObject(), r, L1("attributes")))
            : conv::Attributes{};
    // The top-level project id fills a gap; one found inside "attributes" wins.
    if (!attributes.projectId)
        attributes.projectId = _nonEmpty(r.value(L1("id_project")));

    OptText channel;
    // The channel comes as a string or as an object with a name: "whatsapp" and
    // {"name":"whatsapp"} give the same result.
    const QJsonValue channelValue = r.value(L1("channel"));
    if (channelValue.isString())
        channel = channelValue.toString();
    else if (channelValue.isObject())
        channel = _nonEmpty(channelValue.toObject().value(L1("name")));
    // channelType below takes the top-level channel in either case, so the two can differ when
    // "attributes" names its own.
    if (!attributes.channel)
        attributes.channel = channel;

    auto c = std::make_shared<ContactsModel>();
    c->id = _nonEmpty(r.value(L1("_id")));
    // One id fills three fields. requestId() looks at them in this order, so code written for
    // conversations works on requests too.
    c->conversWith = requestId;
    c->key = requestId;
    c->recipient = requestId;
    c->attributes = std::make_shared<conv::Attributes>(std::move(attributes));
    c->channelType = channel;
    c->leadId = _nonEmpty(lead.value(L1("lead_id")));
    // The id inside "lead" goes first; the top-level one is the fallback.
    if (!c->leadId)
        c->leadId = _nonEmpty(r.value(L1("lead_id")));
    c->recipientFullname = _nonEmpty(lead.value(L1("fullname")));
    c->contactPhone = _nonEmpty(lead.value(L1("phone")));
    c->requestStatus = r.integer(L1("status"));
    c->participants = readParticipants(r);
    c->text = _nonEmpty(r.value(L1("last_text")));
    const QJsonValue updatedAt = r.value(L1("updatedAt"));
    if (updatedAt.isString())
        c->timestamp = parseIso8601ToMs(updatedAt.toString());
    c->favorited = false;
    return c;
}

OrderedJson ContactsModel::toJson() const {
    OrderedJson o = OrderedJson::object();
    o.add(L1("_id"), id);
    o.add(L1("conversWith"), conversWith);
    o.add(L1("timelineOf"), timelineOf);
    o.add(L1("app_id"), appId);
    o.add(L1("archived"), archived);
    // A null pointer leaves the key out instead of writing an empty object.
    if (attributes)
        o.add(L1("attributes"), attributes->toJson());
    o.add(L1("channel_type"), channelType);
    o.add(L1("embedded_signup_type"), embeddedSignupType);
    o.add(L1("is_new"), isNew);
    o.add(L1("key"), key);
    o.add(L1("last_message_text"), lastMessageText);
    o.add(L1("lead_id"), leadId);
    o.add(L1("contact_phone"), contactPhone);
    o.add(L1("request_status"), requestStatus);
    o.add(L1("participants"), OrderedJson(participants));
    o.add(L1("favorited"), favorited);
    o.add(L1("message_id"), messageId);
    fields::parties(*this, fields::Write{o});
    o.add(L1("type"), type);
    if (metadata)
        o.add(L1("metadata"), metadata->toJson());
    o.add(L1("transferred_to_human"), transferredToHuman);
    return o;
}

ContactsModel ContactsModel::detachedCopy() const {
    // This copies the pointers, not what they point to; until detachShared() runs, a change to the
    // copy's attributes would show in the source.
    ContactsModel copy = *this;
    copy.detachShared();
    return copy;
}

void ContactsModel::detachShared() {
    if (attributes)
        attributes = std::make_shared<conv::Attributes>(*attributes);
    if (metadata) {
        // Replace metadata before its resource: the other way round, the new resource pointer
        // would be written into the Metadata still shared with the source. Copying Metadata copies
        // just the pointer, hence the second step.
        metadata = std::make_shared<conv::Metadata>(*metadata);
        if (metadata->messageResource)
            metadata->messageResource = std::make_shared<MessageResource>(*metadata->messageResource);
    }
}

// conversWith goes before key. recipient counts only with the group prefix, since it can also hold
// a phone number, which is no request id.
OptText ContactsModel::requestId() const {
    if (auto v = nonEmptyTrimmed(conversWith))
        return v;
    if (auto v = nonEmptyTrimmed(key))
        return v;
    if (recipient && startsWithSupportGroup(*recipient))
        return recipient;
    return std::nullopt;
}

// A full name that is really a group id is passed over: "support-group-7" with the phone "+123"
// shows "+123". With neither, the result is empty.
QString ContactsModel::displayName() const {
    if (const auto name = nonEmptyTrimmed(recipientFullname); name && !startsWithSupportGroup(*name))
        return *name;
    return contactPhone.value_or(QString());
}

KorvaChannel ContactsModel::channel() const {
    return resolveChannel(channelType, attributes ? attributes->channel : std::nullopt,
                          attributes ? attributes->requestChannel : std::nullopt);
}

// Only the presence of a context message id is passed on, not its value.
QString ContactsModel::resolvedType() const {
    return resolveMessageType(type, metadata ? metadata->type : OptText(),
                              metadata && metadata->contextMessageId);
}

// Values set in other replace those here, and unset ones leave them alone, with exceptions for
// participants and the project id. Existing attributes are changed in place, so models sharing
// them see the change unless detachShared() was called first.
void ContactsModel::mergeRequestDetails(const ContactsModel& other) {
    if (other.leadId)
        leadId = other.leadId;
    if (other.contactPhone)
        contactPhone = other.contactPhone;
    if (other.recipientFullname)
        recipientFullname = other.recipientFullname;
    if (other.requestStatus)
        requestStatus = other.requestStatus;
    // Replaced outright: an empty list in other clears the participants here.
    participants = QStringList(other.participants);
    if (other.channelType)
        channelType = other.channelType;
    if (other.attributes) {
        // Starts from a fresh object instead of taking other's pointer, so that the two models do
        // not share it.
        if (!attributes)
            attributes = std::make_shared<conv::Attributes>();
        // Runs the other way from the channels below: a project id already known is kept.
        if (!attributes->projectId)
            attributes->projectId = other.attributes->projectId;
        if (other.attributes->channel)
            attributes->channel = other.attributes->channel;
        if (other.attributes->requestChannel)
            attributes->requestChannel = other.attributes->requestChannel;
    }
}

ContactDetailsModel ContactDetailsModel::fromJson(const QJsonObject& object) {
    // A missing field becomes empty text. Other values go through jsonTextForm(), so a phone sent
    // as a number is not dropped for its type.
    const auto text = [&object](L1 key) {
        const QJsonValue v = object.value(key);
        return JsonReader::isAbsent(v) ? QString() : jsonTextForm(v);
    };
    return ContactDetailsModel{text(L1("name")), text(L1("phone")), text(L1("email")), text(L1("company")),
                               text(L1("address"))};
}

} // namespace korva
