/*
 * Checks how conversation-list entries are decoded from JSON, built from support requests, merged
 * with each other and written back to text. Small JSON literals go through the two local helpers
 * into the model, and the tests then compare single fields or the exact serialised bytes. Readings
 * that must fail are handed over as callables together with the key path the error has to name.
 * Entries are held by shared pointer, so a test can change fields after reading and then serialise
 * or merge the same object. The tests share no state, so their order does not matter.
 */
#include "models/contacts_model.h"

#include "model_test_support.h"

using namespace korva;
using korva::test::expectDecodeErrorNaming;
using korva::test::json;

namespace {
// Parses the literal and decodes it as a stored entry. The returned pointer lives to the end of
// the full expression, so an expectation can read a field straight off the call.
ContactsModelPtr read(const char* text) {
    return ContactsModel::fromJson(json(text));
}
// Same route as read, but for the support-request shape, whose keys differ: request_id, a lead
// object, id_project, last_text and updatedAt are mapped onto entry fields.
ContactsModelPtr request(const char* text) {
    return ContactsModel::fromRequest(json(text));
}
} // namespace

// An empty record: every field absent, no participants, not a favourite, no send status.
TEST(ContactsModel, EmptyRecord) {
    const auto c = read("{}");
    // The chain mixes optionals and pointers, and each converts to bool by presence. An optional
    // holding false would still count as present, so this also rules out a default of false for
    // autoEnableAiChatbot.
    EXPECT_FALSE(c->id || c->attributes || c->metadata || c->leadId || c->timestamp || c->localSendStatus ||
                 c->autoEnableAiChatbot);
    EXPECT_TRUE(c->participants.isEmpty());
    EXPECT_FALSE(c->favorited);
    EXPECT_EQ(c->requestId(), std::nullopt);
    EXPECT_EQ(c->displayName(), QString());
    // With neither a stored type nor metadata the resolved kind falls back to "text", so a caller
    // gets a usable kind even from an empty record.
    EXPECT_EQ(c->resolvedType(), QStringLiteral("text"));
}

// Strictly typed keys fail the whole read, naming the key; null is absent.
TEST(ContactsModel, StrictTypesFailNamingTheKey) {
    // The key column is the full dotted path from the root, so an error deep inside metadata has
    // to name its parents too. Nothing is converted: 0 is no boolean, "100" is no number, and 1.5
    // is refused for an integer field.
    const struct {
        const char* text;
        const char* key;
    } cases[] = {
        {R"({"attributes": "x"})", "attributes"},
        {R"({"attributes": {"projectId": 5}})", "attributes.projectId"},
        {R"({"attributes": {"embedded_signup_type": "2"}})", "attributes.embedded_signup_type"},
        {R"({"timestamp": 1.5})", "timestamp"},
        {R"({"participants": [1, 2]})", "participants"},
        {R"({"participants": "a"})", "participants"},
        {R"({"request_status": "100"})", "request_status"},
        {R"({"archived": 0})", "archived"},
        {R"({"is_new": "true"})", "is_new"},
        {R"({"status": true})", "status"},
        {R"({"recipient": 12})", "recipient"},
        {R"({"transferred_to_human": "no"})", "transferred_to_human"},
        {R"({"metadata": {"src": 1}})", "metadata.src"},
        {R"({"metadata": {"context": {"message_id": 2}}})", "metadata.context.message_id"},
        {R"({"metadata": {"message_resource": []}})", "metadata.message_resource"},
        {R"({"metadata": {"message_resource": {"status_error_code": 1.25}}})",
         "metadata.message_resource.status_error_code"},
    };
    // The read is wrapped in a lambda so that it runs, and throws, inside the helper. The JSON
    // text goes along as the label that tells the table rows apart.
    for (const auto& c : cases)
        expectDecodeErrorNaming([&] { read(c.text); }, QString::fromLatin1(c.key), c.text);
    // Null under participants gives an empty list, although a string under the same key fails in
    // the table above.
    const auto nulls =
        read(R"({"participants": null, "attributes": null, "timestamp": null, "lead_id": null})");
    EXPECT_TRUE(nulls->participants.isEmpty());
    EXPECT_FALSE(nulls->attributes || nulls->timestamp || nulls->leadId);
}

// The lenient keys never fail: favourite only on JSON true, the phone trimmed or absent,
// metadata and a quote context only when objects.
TEST(ContactsModel, LenientKeys) {
    EXPECT_TRUE(read(R"({"favorited": true})")->favorited);
    for (const char* text : {R"({"favorited": "true"})", R"({"favorited": 1})", R"({"favorited": false})",
                             R"({"favorited": null})"})
        EXPECT_FALSE(read(text)->favorited) << text;

    EXPECT_EQ(read(R"({"contact_phone": " 0912 "})")->contactPhone, QStringLiteral("0912"));
    // The trim has to reach beyond plain whitespace: QString::trimmed() removes the no-break space
    // but not U+FEFF, which is a format character. The backslashes are doubled so that the JSON
    // parser, not the C++ compiler, decodes the escapes.
    EXPECT_EQ(read("{\"contact_phone\": \"\\u00a0\\ufeff 0912\\t\"}")->contactPhone, QStringLiteral("0912"));
    // Text that trims down to nothing becomes an absent phone rather than an empty one, and the
    // number 912 is dropped instead of being turned into text.
    for (const char* text :
         {R"({"contact_phone": "  "})", R"({"contact_phone": 912})", R"({"contact_phone": {}})"})
        EXPECT_EQ(read(text)->contactPhone, std::nullopt) << text;

    // Metadata of the wrong shape is treated as absent, unlike attributes, where a string fails
    // the whole read.
    for (const char* text : {R"({"metadata": "x"})", R"({"metadata": [1]})", R"({"metadata": false})"})
        EXPECT_FALSE(read(text)->metadata) << text;
    // A context of the wrong shape loses just the quote and leaves the metadata standing. Leniency
    // ends at the context itself: inside a context object, a message_id that is not text still
    // fails, as the strict table shows.
    const auto quoted = read(R"({"metadata": {"context": "not an object", "type": "image"}})");
    // ASSERT stops the test here, because the next line dereferences the metadata pointer.
    ASSERT_TRUE(quoted->metadata);
    EXPECT_EQ(quoted->metadata->contextMessageId, std::nullopt);
    EXPECT_EQ(
        read(R"({"metadata": {"context": {"message_id": "m1", "other": 5}}})")->metadata->contextMessageId,
        QStringLiteral("m1"));
}

// A delivery record marked exactly "failed" gives the failed local send status.
TEST(ContactsModel, FailedDeliveryRecordMarksTheRow) {
    // The send status has no key of its own in these inputs; it is derived while reading from
    // metadata.message_resource.status. The comparison is case-sensitive, so "FAILED" gives no
    // status at all, the same as "read".
    EXPECT_EQ(read(R"({"metadata": {"message_resource": {"status": "failed"}}})")->localSendStatus, -100);
    EXPECT_EQ(read(R"({"metadata": {"message_resource": {"status": "FAILED"}}})")->localSendStatus,
              std::nullopt);
    EXPECT_EQ(read(R"({"metadata": {"message_resource": {"status": "read"}}})")->localSendStatus,
              std::nullopt);
}

// toJson: every key in field order, null for absent; attributes and metadata only when
// present; the two local fields never.
TEST(ContactsModel, ToJsonExactText) {
    auto c = read(R"({"lead_id": null, "recipient": "r1", "participants": ["a"], "favorited": true})");
    // Both local fields get a value so that their absence from the text below means something; an
    // unset field could be confused with one that is written only when present.
    c->autoEnableAiChatbot = true;
    c->localSendStatus = -100;
    // The comparison is on bytes because key order is part of what is checked. A QJsonObject sorts
    // its keys, so comparing objects would hide a changed order. The explicit null for lead_id and
    // the keys not given at all come out alike, as null.
    EXPECT_EQ(
        c->toJson().toJsonText(),
        QByteArray(R"({"_id":null,"conversWith":null,"timelineOf":null,"app_id":null,"archived":null,)"
                   R"("channel_type":null,"embedded_signup_type":null,"is_new":null,"key":null,)"
                   R"("last_message_text":null,"lead_id":null,"contact_phone":null,"request_status":null,)"
                   R"("participants":["a"],"favorited":true,"message_id":null,"recipient":"r1",)"
                   R"("recipient_fullname":null,"sender":null,"sender_fullname":null,"status":null,)"
                   R"("text":null,"timestamp":null,"type":null,"transferred_to_human":null})"));

    // Only projectId is set here, so the other attributes keys must show up as null inside the
    // nested object.
    c->attributes = std::make_shared<conv::Attributes>(conv::Attributes{.projectId = QStringLiteral("p")});
    c->metadata = std::make_shared<conv::Metadata>(
        conv::Metadata{.type = QStringLiteral("image"), .contextMessageId = QStringLiteral("q")});
    const QByteArray text = c->toJson().toJsonText();
    // The neighbouring keys are part of the searched text, which pins the position as well:
    // attributes comes between archived and channel_type.
    EXPECT_TRUE(
        text.contains(R"("archived":null,"attributes":{"dire21_message_id":null,"vavodudi_message_id":null,)"
                      R"("projectId":"p","embedded_signup_type":null,)"
                      R"("conversation_request_embedded_signup_type":null,"channel":null,)"
                      R"("request_channel":null},"channel_type")"));
    // The quote id "q" was set above, yet the metadata object closes right after uid, so the quote
    // is not written. The absent delivery record leaves no key behind either.
    EXPECT_TRUE(
        text.contains(R"("type":null,"metadata":{"name":null,"type":"image","src":null,"media_id":null,)"
                      R"("uid":null},"transferred_to_human":null})"));
}

// Reading an entry back from its own toJson restores every serialised field; the AI state
// and the quote are lost, and the send status is worked out again from the record.
TEST(ContactsModel, RoundTrip) {
    // The padded phone " +1 " is trimmed on this first read, so both serialised texts already hold
    // "+1". The key "unknown" belongs to no field and has to disappear.
    const auto c =
        read(R"({"_id": "i", "conversWith": "cw", "timelineOf": "t", "app_id": "a", "archived": false,
        "attributes": {"dire21_message_id": "d", "vavodudi_message_id": "v", "projectId": "p",
            "embedded_signup_type": 1, "conversation_request_embedded_signup_type": 2, "channel": "waba",
            "request_channel": "line"},
        "channel_type": "whatsapp", "embedded_signup_type": 3, "is_new": true, "key": "k",
        "last_message_text": "lm", "lead_id": "l", "contact_phone": " +1 ", "request_status": 200,
        "participants": ["u1", "u2"], "favorited": true, "message_id": "m", "recipient": "r",
        "recipient_fullname": "Ann", "sender": "s", "sender_fullname": "S", "status": 1, "text": "hi",
        "timestamp": 1704164645678, "type": "text",
        "metadata": {"name": "n", "type": "image", "src": "https://x", "media_id": "mi", "uid": "u",
            "context": {"message_id": "q"}, "message_resource": {"platform": "wa", "message_id": "rm",
            "ycloud_id": "y", "status": "failed", "status_updated_at": "t", "status_error": "e",
            "status_error_code": 7, "status_error_message": "em"}},
        "transferred_to_human": false, "unknown": 1})");
    // Set to false rather than left unset, so that the nullopt found after the round trip shows a
    // value being dropped.
    c->autoEnableAiChatbot = false;
    EXPECT_EQ(c->resolvedType(), QStringLiteral("text")); // it quotes a message
    const QByteArray first = c->toJson().toJsonText();
    // Going through a QJsonObject sorts the keys, so the field order of the second text must come
    // from toJson and not from the order of its input.
    const auto back = ContactsModel::fromJson(QJsonDocument::fromJson(first).object());
    EXPECT_EQ(back->toJson().toJsonText(), first);
    EXPECT_FALSE(first.contains("unknown"));
    EXPECT_EQ(back->contactPhone, QStringLiteral("+1"));
    EXPECT_EQ(back->autoEnableAiChatbot, std::nullopt);
    EXPECT_EQ(back->metadata->contextMessageId, std::nullopt);
    // The stored type "text" and the metadata type "image" are the same as before. The result
    // changes because the quote, which kept the kind at "text", did not survive serialisation.
    EXPECT_EQ(back->resolvedType(), QStringLiteral("image"));
    EXPECT_EQ(back->localSendStatus, -100);
}

// requestId trims its candidates, skips blank ones and prefers conversWith to key; a recipient
// counts when it looks like a support-group id. displayName prefers the trimmed full name, then
// the phone, and is empty when neither can be used.
TEST(ContactsModel, RequestIdAndDisplayName) {
    // The blank conversWith is passed over instead of ending the search, so " c-1 " from key is
    // used and trimmed to "c-1".
    EXPECT_EQ(read(R"({"conversWith": " ", "key": " c-1 "})")->requestId(), QStringLiteral("c-1"));
    EXPECT_EQ(read(R"({"conversWith": " cw ", "key": "k"})")->requestId(), QStringLiteral("cw"));
    EXPECT_EQ(read(R"({"recipient": "support-group-p1-9"})")->requestId(),
              QStringLiteral("support-group-p1-9"));
    // An ordinary recipient is not a request id, so "wab-123" yields nothing rather than being
    // returned as it stands.
    EXPECT_EQ(read(R"({"recipient": "wab-123"})")->requestId(), std::nullopt);

    // A full name that is really a support-group id is not shown as a name, so the phone takes its
    // place.
    EXPECT_EQ(read(R"({"recipient_fullname": "support-group-x", "contact_phone": "123"})")->displayName(),
              QStringLiteral("123"));
    EXPECT_EQ(read(R"({"recipient_fullname": " Ann "})")->displayName(), QStringLiteral("Ann"));
    EXPECT_EQ(read(R"({"recipient_fullname": "  ", "contact_phone": "9"})")->displayName(),
              QStringLiteral("9"));
    EXPECT_EQ(read(R"({"recipient_fullname": "support-group-x"})")->displayName(), QString());
}

// The last message's kind follows the message rule; the stored type itself is not changed.
TEST(ContactsModel, ResolvedTypeLeavesTheTypeAlone) {
    // The metadata type wins over the stored "text" when it matches a known kind exactly; "Video"
    // with a capital is not recognised and the stored type stays. The result is computed on
    // request, so type keeps its value.
    const auto c = read(R"({"type": "text", "metadata": {"type": "video"}})");
    EXPECT_EQ(c->resolvedType(), QStringLiteral("video"));
    EXPECT_EQ(c->type, QStringLiteral("text"));
    EXPECT_EQ(read(R"({"type": "text", "metadata": {"type": "Video"}})")->resolvedType(),
              QStringLiteral("text"));
    EXPECT_EQ(read(R"({"type": "audio"})")->resolvedType(), QStringLiteral("audio"));
}

// A support request becomes an entry keyed by its request id.
TEST(ContactsModel, FromRequest) {
    // The inputs are padded to show the trimming, and lead_id is given twice: the one inside lead
    // wins, which is why "ignored" must not appear. The request's status goes into requestStatus.
    const auto full = request(R"({"_id": " rec1 ", "request_id": " support-group-p-1 ", "status": 100,
        "lead": {"lead_id": " L7 ", "fullname": " Ann ", "phone": " 0912 "}, "lead_id": "ignored",
        "id_project": " p1 ", "channel": {"name": " WhatsApp "}, "participants": ["u1"],
        "last_text": " hello ", "updatedAt": "2024-01-02T03:04:05.678Z"})");
    EXPECT_EQ(full->id, QStringLiteral("rec1"));
    // The request id is stored under three fields, so requestId() finds it whichever of them it
    // looks at.
    for (const auto& id : {full->conversWith, full->key, full->recipient})
        EXPECT_EQ(id, QStringLiteral("support-group-p-1"));
    EXPECT_EQ(full->requestStatus, 100);
    EXPECT_EQ(full->leadId, QStringLiteral("L7"));
    EXPECT_EQ(full->recipientFullname, QStringLiteral("Ann"));
    EXPECT_EQ(full->contactPhone, QStringLiteral("0912"));
    EXPECT_EQ(full->channelType, QStringLiteral("WhatsApp"));
    ASSERT_TRUE(full->attributes);
    EXPECT_EQ(full->attributes->projectId, QStringLiteral("p1"));
    EXPECT_EQ(full->attributes->channel, QStringLiteral("WhatsApp"));
    EXPECT_EQ(full->participants, QStringList{"u1"});
    EXPECT_EQ(full->text, QStringLiteral("hello"));
    // The ISO time becomes milliseconds since the epoch in UTC: 2024-01-02T03:04:05 is 1704164645
    // seconds, and .678 supplies the last three digits.
    EXPECT_EQ(full->timestamp, 1704164645678);
    EXPECT_FALSE(full->favorited);
    EXPECT_EQ(full->localSendStatus, std::nullopt);

    // Without a request_id, the record's own _id stands in, provided it has the support-group
    // form. "abc" does not, so the three id fields stay absent below.
    const auto byRecordId = request(R"({"_id": "support-group-a-1"})");
    EXPECT_EQ(byRecordId->conversWith, QStringLiteral("support-group-a-1"));
    EXPECT_EQ(byRecordId->key, QStringLiteral("support-group-a-1"));
    EXPECT_EQ(byRecordId->recipient, QStringLiteral("support-group-a-1"));
    const auto plain = request(R"({"_id": "abc"})");
    EXPECT_FALSE(plain->conversWith || plain->key || plain->recipient);
    EXPECT_TRUE(plain->attributes); // always a record, even an empty one

    // A channel given as plain text is kept with its spaces, whereas the name inside a channel
    // object is trimmed, as " WhatsApp " was above.
    EXPECT_EQ(request(R"({"channel": " line "})")->channelType, QStringLiteral(" line "));
    // Values already in attributes win over the ones derived from channel and id_project, but
    // channelType still follows the request's channel. The two can therefore differ: "waba"
    // against "line".
    const auto keepsOwnChannel =
        request(R"({"channel": "line", "attributes": {"channel": "waba", "projectId": "ap"},
                                            "id_project": "other"})");
    EXPECT_EQ(keepsOwnChannel->attributes->channel, QStringLiteral("waba"));
    EXPECT_EQ(keepsOwnChannel->attributes->projectId, QStringLiteral("ap"));
    EXPECT_EQ(keepsOwnChannel->channelType, QStringLiteral("line"));

    // A lead that is not an object is ignored, and the top-level lead_id is used after all.
    const auto leadNotObject = request(R"({"lead": "x", "lead_id": "L1"})");
    EXPECT_EQ(leadNotObject->leadId, QStringLiteral("L1"));
    EXPECT_FALSE(leadNotObject->recipientFullname || leadNotObject->contactPhone);

    // The time must be date text that can be parsed. The number 1704164645678 gives no timestamp,
    // although it is the value the ISO text above turns into.
    for (const char* text : {R"({"updatedAt": "yesterday"})", R"({"updatedAt": 1704164645678})"})
        EXPECT_EQ(request(text)->timestamp, std::nullopt) << text;
    // Never fails on the shape of lead, attributes, channel or updatedAt.
    EXPECT_NO_THROW(request(R"({"lead": [], "attributes": "x", "channel": 5, "updatedAt": {}})"));
}

// fromRequest fails only on a non-integer status, bad participants or a bad attributes key.
TEST(ContactsModel, FromRequestFailures) {
    // The error names the key as the request spells it, "status", not "request_status" as a stored
    // entry would.
    expectDecodeErrorNaming([] { request(R"({"status": "100"})"); }, QStringLiteral("status"), "status");
    expectDecodeErrorNaming([] { request(R"({"participants": [1]})"); }, QStringLiteral("participants"), "p");
    expectDecodeErrorNaming([] { request(R"({"attributes": {"channel": 1}})"); },
                            QStringLiteral("attributes.channel"), "attributes");
}

// Details present in the other entry replace ours and absent ones leave ours alone, so the name
// becomes "Bob" while lead id and phone stay. Attributes are merged key by key: our projectId "p"
// holds against "q", but request_channel is taken over. The row's id, last text and send status
// are not touched.
TEST(ContactsModel, MergeRequestDetails) {
    auto row =
        read(R"({"_id": "i", "text": "last", "lead_id": "L1", "contact_phone": "1", "recipient_fullname": "A",
        "request_status": 100, "participants": ["x"], "channel_type": "waba",
        "attributes": {"projectId": "p", "channel": "c", "request_channel": "rc"}})");
    row->localSendStatus = -100;
    const auto other =
        request(R"({"status": 200, "participants": ["u1", "u2"], "attributes": {"projectId": "q",
                                   "request_channel": "line"}, "lead": {"fullname": "Bob"}})");
    row->mergeRequestDetails(*other);
    EXPECT_EQ(row->leadId, QStringLiteral("L1"));
    EXPECT_EQ(row->contactPhone, QStringLiteral("1"));
    EXPECT_EQ(row->recipientFullname, QStringLiteral("Bob"));
    EXPECT_EQ(row->requestStatus, 200);
    // The list is replaced as a whole, not joined: "x" is gone.
    EXPECT_EQ(row->participants, (QStringList{"u1", "u2"}));
    EXPECT_EQ(row->channelType, QStringLiteral("waba"));
    EXPECT_EQ(row->attributes->projectId, QStringLiteral("p"));
    EXPECT_EQ(row->attributes->channel, QStringLiteral("c"));
    EXPECT_EQ(row->attributes->requestChannel, QStringLiteral("line"));
    EXPECT_EQ(row->id, QStringLiteral("i"));
    EXPECT_EQ(row->text, QStringLiteral("last"));
    EXPECT_EQ(row->localSendStatus, -100);

    // An other entry without participants empties ours; missing attributes get a record.
    auto bare = read(R"({"participants": ["x"]})");
    // This row starts without attributes, so the merge has to create the record before it can fill
    // in the project and channel derived from the request.
    bare->mergeRequestDetails(*request(R"({"id_project": "p2", "channel": "site"})"));
    EXPECT_TRUE(bare->participants.isEmpty());
    ASSERT_TRUE(bare->attributes);
    EXPECT_EQ(bare->attributes->projectId, QStringLiteral("p2"));
    EXPECT_EQ(bare->attributes->channel, QStringLiteral("site"));
    EXPECT_EQ(bare->channelType, QStringLiteral("site"));
}

// Contact details: each value in its text form, "" when missing or null; never fails.
TEST(ContactDetailsModel, TextFormsNeverFail) {
    const auto empty = ContactDetailsModel::fromJson(json("{}"));
    for (const QString& v : {empty.name, empty.phone, empty.email, empty.company, empty.address})
        EXPECT_EQ(v, QString());
    // Unlike the phone of a list entry, values here are neither trimmed nor refused by type: " Ann
    // " keeps its spaces and 12345 becomes "12345".
    const auto d = ContactDetailsModel::fromJson(
        json(R"({"name": " Ann ", "phone": 12345, "email": null, "company": true, "address": 1.5})"));
    EXPECT_EQ(d.name, QStringLiteral(" Ann "));
    EXPECT_EQ(d.phone, QStringLiteral("12345"));
    EXPECT_EQ(d.email, QString());
    EXPECT_EQ(d.company, QStringLiteral("true"));
    EXPECT_EQ(d.address, QStringLiteral("1.5"));
}

// The list reader wants objects; a shared entry shows one holder's change to all.
TEST(ContactsModel, ListAndSharing) {
    // The index in the error counts from zero: the empty object at 0 is a valid entry, so the text
    // at 1 is the one named.
    expectDecodeErrorNaming(
        [] { ContactsModel::listFromJson(QJsonDocument::fromJson("[{}, \"x\"]").array()); },
        QStringLiteral("[1]"), "list");
    const auto list = ContactsModel::listFromJson(QJsonDocument::fromJson(R"([{"_id": "a"}])").array());
    // Copying the pointer does not copy the entry. The list is const, but that protects its
    // pointers and not the entries behind them, so the write below goes through.
    ContactsModelPtr pane = list.front();
    pane->contactPhone = QStringLiteral("5");
    EXPECT_EQ(list.front()->contactPhone, QStringLiteral("5"));
}

// The list of an answer sits under "result", which must be a list.
TEST(ContactsModel, ListFromResult) {
    EXPECT_EQ(ContactsModel::listFromResult(json(R"({"result": [{"_id": "a"}, {"_id": "b"}]})")).size(), 2);
    EXPECT_TRUE(ContactsModel::listFromResult(json(R"({"result": []})")).isEmpty());
    // An absent or null result is an error, not an empty list, so an answer without a list cannot
    // pass for one with no entries.
    for (const char* text : {R"({"code": 200})", R"({"result": null})", R"({"result": {}})"})
        expectDecodeErrorNaming([&] { ContactsModel::listFromResult(json(text)); }, QStringLiteral("result"),
                                text);
    expectDecodeErrorNaming([] { MessageModel::listFromResult(json(R"({"result": "x"})")); },
                            QStringLiteral("result"), "messages");
    EXPECT_EQ(MessageModel::listFromResult(json(R"({"result": [{}]})")).size(), 1);
}

// A body handed over is read as listFromResult reads it, item by item let go of; a body that is
// also held elsewhere is left as it was.
TEST(ContactsModel, TakeListFromResult) {
    QJsonObject shared = json(R"({"code": 200, "result": [{"_id": "a"}, {"_id": "b"}, {"_id": "c"}]})");
    // Parsed anew from text so that it shares no storage with shared. A plain copy would be
    // implicitly shared, and a change made in place could then show in both and go unnoticed.
    const QJsonObject before = QJsonDocument::fromJson(QJsonDocument(shared).toJson()).object();
    // The temporary shares its data with shared, so taking items out of it must detach first or
    // the other holder would lose them.
    const auto rows = ContactsModel::takeListFromResult(QJsonObject(shared));
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows[0]->id, QStringLiteral("a"));
    EXPECT_EQ(rows[2]->id, QStringLiteral("c"));
    EXPECT_EQ(shared, before) << "the other holder's copy changed";
    EXPECT_EQ(shared.value(QLatin1String("result")).toArray().at(1).toObject().value(QLatin1String("_id")),
              QJsonValue(QStringLiteral("b")));
    EXPECT_EQ(ContactsModel::takeListFromResult(json(R"({"result": [{"_id": "a"}]})")).front()->id,
              QStringLiteral("a"));
    EXPECT_TRUE(ContactsModel::takeListFromResult(json(R"({"result": []})")).isEmpty());
    for (const char* text : {R"({"code": 200})", R"({"result": null})", R"({"result": {}})"})
        expectDecodeErrorNaming([&] { ContactsModel::takeListFromResult(json(text)); },
                                QStringLiteral("result"), text);
    // Items 1 and 2 are both wrong; naming "[1]" shows that the list is read from the front and
    // stops at the first bad item.
    expectDecodeErrorNaming([] { ContactsModel::takeListFromResult(json(R"({"result": [{}, 1, "x"]})")); },
                            QStringLiteral("[1]"), "the first item that is no object");
}

// The row's channel: the first of its three channel texts that names one.
TEST(ContactsModel, Channel) {
    // attributes.channel is looked at first, so "Line_OA" decides although channel_type and
    // request_channel name other channels. It also shows that the match does not need the exact
    // text "line".
    EXPECT_EQ(
        read(
            R"({"channel_type": "telegram", "attributes": {"channel": "Line_OA", "request_channel": "waba"}})")
            ->channel(),
        KorvaChannel::line);
    EXPECT_EQ(read(R"({"attributes": {"request_channel": "waba"}})")->channel(), KorvaChannel::whatsapp);
    EXPECT_EQ(read(R"({"channel_type": "dire21"})")->channel(), KorvaChannel::site);
    EXPECT_EQ(read("{}")->channel(), KorvaChannel::unknown);
}
