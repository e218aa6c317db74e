/*
 * Pins how a chat message is decoded from JSON, what its derived answers are, and how it is
 * encoded again. Literals go through readMessage into the strict decoder, and the tests then look
 * at the stored fields, at computed results such as the resolved type, delivery state, ids,
 * ordering time and preview, or at the written text. Absent, null, empty and wrongly typed input
 * are kept apart throughout, because the decoder treats them differently. Exact text comparisons
 * make key order and the choice between null and a missing key part of the contract.
 */
#include "models/message_model.h"

#include "l10n/app_translations.h"
#include "model_test_support.h"

#include <QDateTime>

using namespace korva;
using korva::test::expectDecodeErrorNaming;
using korva::test::json;

namespace {
// A literal that does not parse is reported by json() but does not stop the test: the decoder then
// gets an empty object, so later failures in the same test may only be a consequence of the typo.
MessageModelPtr readMessage(const char* text) {
    return MessageModel::fromJson(json(text));
}
} // namespace

// A value of another JSON type anywhere outside the tolerant places fails the whole read,
// and the error names the key.
TEST(MessageModel, StrictTypesFailNamingTheKey) {
    // Nested keys are given as dotted paths from the message root. Nothing is converted: "100" is
    // no integer, 1 is no boolean, and 1.5 or 2.5 fails for an integer field instead of being
    // rounded.
    const struct {
        const char* text;
        const char* key;
    } cases[] = {
        {R"({"status": "100"})", "status"},
        {R"({"timestamp": 1.5})", "timestamp"},
        {R"({"_id": 5})", "_id"},
        {R"({"message_id": true})", "message_id"},
        {R"({"client_message_id": 7})", "client_message_id"},
        {R"({"clientMessageId": 7})", "clientMessageId"},
        {R"({"attributes": "x"})", "attributes"},
        {R"({"attributes": {"updateconversation": "yes"}})", "attributes.updateconversation"},
        {R"({"attributes": {"updateconversationfor": {}}})", "attributes.updateconversationfor"},
        {R"({"attributes": {"embedded_signup_type": 2.5}})", "attributes.embedded_signup_type"},
        {R"({"attributes": {"messagelabel": []}})", "attributes.messagelabel"},
        {R"({"attributes": {"messagelabel": {"parameters": {"member_id": 1}}}})",
         "attributes.messagelabel.parameters.member_id"},
        {R"({"metadata": {"context": []}})", "metadata.context"},
        {R"({"metadata": {"context": {"message_id": 3}}})", "metadata.context.message_id"},
        {R"({"metadata": {"message_resource": "x"}})", "metadata.message_resource"},
        {R"({"metadata": {"message_resource": {"status_error_code": "404"}}})",
         "metadata.message_resource.status_error_code"},
        {R"({"metadata": {"src": 1}})", "metadata.src"},
        {R"({"embedded_signup_type": "1"})", "embedded_signup_type"},
        {R"({"isTranslating": 1})", "isTranslating"},
        {R"({"translatedText": "hi", "translatedFrom": 1})", "translatedFrom"},
        {R"({"translatedText": {"text": "hi"}, "translatedTo": []})", "translatedTo"},
    };
    // The JSON text doubles as the label, so a failing row can be told from its neighbours. The
    // decoded message is dropped, since the read is expected to throw first.
    for (const auto& c : cases)
        expectDecodeErrorNaming([&] { readMessage(c.text); }, QString::fromLatin1(c.key), c.text);
}

// Missing and null are the same absent field; no field has a default.
TEST(MessageModel, MissingAndNullAreAbsent) {
    // The first input leaves the keys out and the second sends them as null; both must pass the
    // same checks.
    for (const char* text : {R"({})", R"({"_id": null, "status": null, "attributes": null, "metadata": null,
                                 "type": null, "isTranslating": null, "timestamp": null})"}) {
        const auto m = readMessage(text);
        // These test presence, not value: a stored status of 0 or isTranslating of false would
        // count as present and fail here.
        EXPECT_FALSE(m->id || m->status || m->attributes || m->metadata || m->type || m->isTranslating ||
                     m->timestamp)
            << text;
        // The "text" fallback belongs to resolvedType alone; the stored type stays absent, as
        // checked just above. Likewise a missing status gives none, whereas a status of 0 would
        // give sending.
        EXPECT_EQ(m->resolvedType(), QStringLiteral("text"));
        EXPECT_EQ(m->deliveryState(), MessageDeliveryState::none);
    }
    // Counter-check: without a value that does arrive, a decoder that dropped status altogether
    // would pass the loop.
    EXPECT_EQ(readMessage(R"({"status": 100})")->status, 100);
}

// "metadata" of any type but an object is no metadata and no failure.
TEST(MessageModel, MetadataIsTolerant) {
    // Contrast with "attributes", where a string fails the read. The tolerance stops at the
    // metadata value itself: once it is an object, a wrong type inside, such as "src": 1, still
    // fails.
    for (const char* text : {R"({"metadata": "x"})", R"({"metadata": [1]})", R"({"metadata": 3})"})
        EXPECT_FALSE(readMessage(text)->metadata) << text;
}

// A "text" with image, video or audio metadata and no quote is read as that media kind;
// a quote, another case or a media type keeps it "text".
TEST(MessageModel, TypeNormalisation) {
    // "type" is the field as stored by the read, "resolved" the value computed on request. They
    // agree in these rows because the read already rewrites the stored field: "text" with image
    // metadata is stored as "image".
    const struct {
        const char* text;
        const char* type;
        const char* resolved;
    } cases[] = {
        {R"({"type": "text", "metadata": {"type": "image"}})", "image", "image"},
        {R"({"type": "text", "metadata": {"type": "audio"}})", "audio", "audio"},
        {R"({"type": "text", "metadata": {"type": "image", "context": {"message_id": "m1"}}})", "text",
         "text"},
        {R"({"type": "text", "metadata": {"type": "IMAGE"}})", "text", "text"},
        {R"({"type": "text", "metadata": {"type": "image/png"}})", "text", "text"},
        {R"({"type": "video", "metadata": {"type": "image"}})", "video", "video"},
        {R"({"type": "template"})", "template", "template"},
    };
    for (const auto& c : cases) {
        const auto m = readMessage(c.text);
        EXPECT_EQ(m->type, QString::fromLatin1(c.type)) << c.text;
        EXPECT_EQ(m->resolvedType(), QString::fromLatin1(c.resolved)) << c.text;
    }
    // The rewritten type is also what gets written out. Including the next key in the search ties
    // the match to the message's own type, because inside metadata "type" is followed by "src" and
    // would otherwise satisfy the check.
    EXPECT_TRUE(readMessage(R"({"type": "text", "metadata": {"type": "image"}})")
                    ->toJson()
                    .toJsonText()
                    .contains(R"("type":"image","embedded_signup_type")"));
    // The rule also holds for a message changed after reading or built by hand.
    MessageModel built{.metadata =
                           std::make_shared<msg::Metadata>(msg::Metadata{.type = QStringLiteral("video")}),
                       .type = QStringLiteral("text")};
    // The stored type is still "text" here, as no read took place; the answer has to come from the
    // metadata at the time of the call.
    EXPECT_EQ(built.resolvedType(), QStringLiteral("video"));
    // Adding a quote after the first call flips the answer back, so resolvedType must not remember
    // an earlier result.
    built.metadata->context = std::make_shared<msg::Context>(msg::Context{QStringLiteral("q")});
    EXPECT_EQ(built.resolvedType(), QStringLiteral("text"));
}

// "client_message_id" falls back to "clientMessageId" and is always written under its own key.
TEST(MessageModel, ClientMessageIdFallback) {
    // Both spellings fill the same field. A null under the first key counts as missing and lets
    // the second through, while a string there wins: "a" is kept and "b" ignored.
    EXPECT_EQ(readMessage(R"({"clientMessageId": "c1"})")->clientMessageId, QStringLiteral("c1"));
    EXPECT_EQ(readMessage(R"({"client_message_id": null, "clientMessageId": "c1"})")->clientMessageId,
              QStringLiteral("c1"));
    EXPECT_EQ(readMessage(R"({"client_message_id": "a", "clientMessageId": "b"})")->clientMessageId,
              QStringLiteral("a"));
    // Writing moves the value to the snake-case key, so a message read from the other spelling
    // does not reproduce its input text.
    const QByteArray text = readMessage(R"({"clientMessageId": "c1"})")->toJson().toJsonText();
    EXPECT_TRUE(text.contains(R"("client_message_id":"c1")"));
    EXPECT_FALSE(text.contains("clientMessageId"));
}

// The translation comes as a text or as an object; any other form is no translation, and
// then the flat "translatedFrom"/"translatedTo" are not read either.
TEST(MessageModel, TranslationForms) {
    // An empty text becomes absent but still counts as a translation form, so its languages are
    // kept. In the object form a missing or null "source" falls back to the flat key. Inside the
    // object the languages are lenient, 5 becoming "5" and true becoming "true", while a text of 5
    // is simply absent. In the row with translatedText 3, the flat translatedTo of 9 raises no
    // error because it is never looked at.
    const struct {
        const char* text;
        std::optional<QString> translated, from, to;
    } cases[] = {
        {R"({"translatedText": "hola", "translatedFrom": "es", "translatedTo": "en"})", "hola", "es", "en"},
        {R"({"translatedText": "", "translatedFrom": "es"})", std::nullopt, "es", std::nullopt},
        {R"({"translatedText": {"text": "", "source": "en", "target": "zh"}})", std::nullopt, "en", "zh"},
        {R"({"translatedText": {"text": "hola"}, "translatedFrom": "es"})", "hola", "es", std::nullopt},
        {R"({"translatedText": {"text": "hola", "source": null}, "translatedFrom": "es"})", "hola", "es",
         std::nullopt},
        {R"({"translatedText": {"text": 5, "source": 5, "target": true}})", std::nullopt, "5", "true"},
        {R"({"translatedFrom": "es"})", std::nullopt, std::nullopt, std::nullopt},
        {R"({"translatedText": 3, "translatedFrom": "es", "translatedTo": 9})", std::nullopt, std::nullopt,
         std::nullopt},
        {R"({"translatedText": [], "translatedTo": "zh"})", std::nullopt, std::nullopt, std::nullopt},
    };
    // The comparison is between optionals, so an empty string would not pass for an absent one.
    for (const auto& c : cases) {
        const auto m = readMessage(c.text);
        EXPECT_EQ(m->translatedText, c.translated) << c.text;
        EXPECT_EQ(m->translatedFrom, c.from) << c.text;
        EXPECT_EQ(m->translatedTo, c.to) << c.text;
    }
}

// Failed beats everything; then no status, 0 sending, 1-249 delivered, 250 and up read.
TEST(MessageModel, DeliveryState) {
    // The rows sit on both sides of each border: -1 and 0, 0 and 1, 249 and 250. A
    // message_resource status of "failed" overrides even 255 and also works with no status, but
    // the match is case-sensitive: "FAILED" leaves 255 as read.
    const struct {
        const char* text;
        MessageDeliveryState state;
    } cases[] = {
        {R"({"status": -100})", MessageDeliveryState::failed},
        {R"({"status": -1})", MessageDeliveryState::failed},
        {R"({"status": 0})", MessageDeliveryState::sending},
        {R"({"status": 1})", MessageDeliveryState::delivered},
        {R"({"status": 249})", MessageDeliveryState::delivered},
        {R"({"status": 250})", MessageDeliveryState::read},
        {R"({"status": 255, "metadata": {"message_resource": {"status": "failed"}}})",
         MessageDeliveryState::failed},
        {R"({"metadata": {"message_resource": {"status": "failed"}}})", MessageDeliveryState::failed},
        {R"({"status": 255, "metadata": {"message_resource": {"status": "FAILED"}}})",
         MessageDeliveryState::read},
        {R"({})", MessageDeliveryState::none},
    };
    for (const auto& c : cases)
        EXPECT_EQ(readMessage(c.text)->deliveryState(), c.state) << c.text;
}

// matchesId tests five ids; identityIds adds WhatsApp's echo id, skips empties and repeats.
TEST(MessageModel, IdsForMatchingAndCaching) {
    // Each source gets a different id, so a result shows exactly which field it came from.
    const auto m = readMessage(R"({"message_id": "m1", "_id": "i1", "client_message_id": "c1",
        "attributes": {"dire21_message_id": "d1", "vavodudi_message_id": "v1", "whatsapp_message_echo_id": "x1"},
        "metadata": {"message_resource": {"message_id": "r1"}, "context": {"message_id": "q1"}}})");
    for (const char* id : {"m1", "i1", "d1", "v1", "r1"})
        EXPECT_TRUE(m->matchesId(QString::fromLatin1(id))) << id;
    // The client's own id, the echo id and the id of the quoted message must not match; a quote
    // would otherwise be mistaken for the message it refers to. Matching is case-sensitive, and an
    // empty id matches nothing.
    for (const char* id : {"c1", "x1", "q1", "", "M1"})
        EXPECT_FALSE(m->matchesId(QString::fromLatin1(id))) << id;
    // The list comparison fixes the order too: message_id first and the echo id last. Since "x1"
    // is listed here but refused above, an entry of identityIds need not satisfy matchesId.
    EXPECT_EQ(m->identityIds(), (QStringList{"m1", "i1", "d1", "v1", "r1", "x1"}));

    EXPECT_EQ(readMessage(R"({"message_id": "m1", "_id": "m1"})")->identityIds(), QStringList{"m1"});
    // The empty message_id is skipped and "i", found in two places, is listed once.
    EXPECT_EQ(readMessage(R"({"message_id": "", "_id": "i", "attributes": {"dire21_message_id": "i"}})")
                  ->identityIds(),
              QStringList{"i"});
    EXPECT_TRUE(readMessage(R"({})")->identityIds().isEmpty());
    // Absent ids must not compare equal to a null string, or a message without ids would match a
    // lookup without one.
    EXPECT_FALSE(readMessage(R"({})")->matchesId(QString()));
}

// The ordering time: the timestamp (0 and negatives included), else the parsed creation time.
TEST(MessageModel, EffectiveTimestamp) {
    // Zero is a real timestamp, not a missing one; falling through to createdAt would give 5000.
    EXPECT_EQ(readMessage(R"({"timestamp": 0, "createdAt": "1970-01-01T00:00:05Z"})")->effectiveTimestamp(),
              0);
    EXPECT_EQ(readMessage(R"({"timestamp": -5})")->effectiveTimestamp(), -5);
    // Results are milliseconds since the epoch, so one second is 1000.
    EXPECT_EQ(readMessage(R"({"createdAt": "1970-01-01T00:00:01.000Z"})")->effectiveTimestamp(), 1000);
    // The instant lies half a millisecond before the epoch, and the result is the earlier whole
    // millisecond, -1; rounding up would give 0.
    EXPECT_EQ(readMessage(R"({"createdAt": "1969-12-31T23:59:59.9995Z"})")->effectiveTimestamp(), -1);
    // A creation time that cannot be parsed is not a decode error: the read succeeds and the
    // message merely has no ordering time.
    EXPECT_EQ(readMessage(R"({"createdAt": "yesterday"})")->effectiveTimestamp(), std::nullopt);
    EXPECT_EQ(readMessage(R"({})")->effectiveTimestamp(), std::nullopt);
}

// toJson writes every key in field order, null for absent, and leaves out the present-only
// records; the exact text is fixed.
TEST(MessageModel, ToJsonExactText) {
    // Attributes and metadata are left unset, so their keys must be missing below, while other
    // unset fields appear as null.
    MessageModel m{.id = QStringLiteral("temp_1"),
                   .status = 0,
                   .text = QStringLiteral("hi"),
                   .type = QStringLiteral("text")};
    EXPECT_EQ(
        m.toJson().toJsonText(),
        QByteArray(
            R"({"_id":"temp_1","timelineOf":null,"message_id":null,"client_message_id":null,)"
            R"("app_id":null,"channel_type":null,"conversWith":null,"lead_id":null,"recipient":null,)"
            R"("recipient_fullname":null,"sender":null,"sender_fullname":null,"status":0,"text":"hi",)"
            R"("timestamp":null,"createdAt":null,"type":"text","embedded_signup_type":null,)"
            R"("translatedText":null,"translatedFrom":null,"translatedTo":null,"isTranslating":null})"));

    // An empty context is still present and is written with a null message_id, whereas the unset
    // message_resource is omitted: the metadata object closes right after the context.
    m.metadata = std::make_shared<msg::Metadata>(
        msg::Metadata{.type = QStringLiteral("image"), .context = std::make_shared<msg::Context>()});
    m.attributes = std::make_shared<msg::Attributes>(msg::Attributes{.projectId = QStringLiteral("p")});
    const QByteArray text = m.toJson().toJsonText();
    // The neighbouring keys in these searches fix where the records go: attributes directly after
    // app_id, metadata between lead_id and recipient.
    EXPECT_TRUE(text.contains(R"("app_id":null,"attributes":{"client":null,"sourcePage":null,)"));
    EXPECT_TRUE(text.contains(R"("subtype":null,"updateconversation":null,"updateconversationfor":null,)"));
    EXPECT_TRUE(text.contains(R"("lead_id":null,"metadata":{"name":null,"type":"image","src":null,)"
                              R"("media_id":null,"uid":null,"context":{"message_id":null}},"recipient")"));
}

// Reading back what toJson wrote gives the same field values; unknown keys are lost, and the
// flat translation languages without a translated text do not come back.
TEST(MessageModel, RoundTrip) {
    // The quote in the metadata keeps the type "text" despite the image; without it the read would
    // store "image". The client id and the translation use their alternative input forms, so the
    // first write already differs from this text.
    const auto m = readMessage(
        R"({"_id": "i", "timelineOf": "t", "message_id": "m", "clientMessageId": "c", "app_id": "a",
        "attributes": {"client": "web", "sourcePage": "s", "userEmail": "e", "userFullname": "u", "lang": "en",
            "subtype": "info", "updateconversation": true,
            "messagelabel": {"key": "MEMBER_JOINED_GROUP", "parameters": {"member_id": "u1", "fullname": "Ann",
                "firstname": "A", "lastname": "N", "creator": "c"}},
            "updateconversationfor": ["x", {"y": 1}], "forcenotification": false, "dire21_message_id": "d",
            "vavodudi_message_id": "v", "projectId": "p", "conversation_request_embedded_signup_type": 1,
            "channel": "whatsapp", "request_channel": "waba", "embedded_signup_type": 2,
            "conversation_embedded_signup_type": 3, "external_user_id": "x", "whatsapp_coexist_echo": true,
            "whatsapp_message_echo_id": "w", "unknownAttr": 1},
        "channel_type": "whatsapp", "conversWith": "cw", "lead_id": "l",
        "metadata": {"name": "n", "type": "image", "src": "https://x/y.png", "media_id": "mi", "uid": "ui",
            "context": {"message_id": "q"}, "message_resource": {"platform": "wa", "message_id": "r",
            "ycloud_id": "y", "status": "failed", "status_updated_at": "2024", "status_error": "e",
            "status_error_code": 131047, "status_error_message": "too late"}},
        "recipient": "rc", "recipient_fullname": "rf", "sender": "s", "sender_fullname": "sf", "status": 250,
        "text": "hello", "timestamp": 1704164645678, "createdAt": "2024-01-02T03:04:05.678Z", "type": "text",
        "embedded_signup_type": 4, "translatedText": {"text": "hola", "source": "en", "target": "es"},
        "isTranslating": false, "extra": "dropped"})");
    const QByteArray first = m->toJson().toJsonText();
    // Parsing the written bytes also proves that the text is valid JSON. The model is compared
    // with its own output, not with the input above.
    const auto back = MessageModel::fromJson(QJsonDocument::fromJson(first).object());
    EXPECT_EQ(back->toJson().toJsonText(), first);
    EXPECT_FALSE(first.contains("extra"));
    EXPECT_FALSE(first.contains("unknownAttr"));
    // The language arrived inside the translatedText object and returns through the flat key.
    // These spot checks matter because a field lost on the first read would be null in both texts
    // and go unnoticed by the comparison.
    EXPECT_EQ(back->translatedFrom, QStringLiteral("en"));
    EXPECT_EQ(back->attributes->messagelabel->parameters->fullname, QStringLiteral("Ann"));
    EXPECT_EQ(back->metadata->messageResource->statusErrorCode, 131047);
    // The list keeps elements of different types, here a string and an object.
    EXPECT_EQ(back->attributes->updateconversationfor->size(), 2);

    // An empty translated text keeps its languages on the first read but is written as null. On
    // the second read there is no translation form, so "en" and "zh" are ignored, while
    // isTranslating survives.
    const auto pending = readMessage(
        R"({"translatedTo": "zh", "translatedText": "", "translatedFrom": "en", "isTranslating": true})");
    const auto again = MessageModel::fromJson(pending->toJson().toJsonObject());
    EXPECT_EQ(again->isTranslating, true);
    EXPECT_EQ(again->translatedTo, std::nullopt);
    EXPECT_EQ(again->translatedFrom, std::nullopt);
}

// A list must hold objects only; one message is one shared object.
TEST(MessageModel, ListAndSharing) {
    const auto list =
        MessageModel::listFromJson(QJsonDocument::fromJson(R"([{"_id":"a"},{"_id":"b"}])").array());
    // Fatal on purpose, since the elements are indexed below.
    ASSERT_EQ(list.size(), 2);
    EXPECT_EQ(list[1]->id, QStringLiteral("b"));
    // One bad element fails the whole list, and the error path carries its zero-based index: the 3
    // is at [1].
    expectDecodeErrorNaming([] { MessageModel::listFromJson(QJsonDocument::fromJson(R"([{}, 3])").array()); },
                            QStringLiteral("[1]"), "list");
    // The change made through the copied pointer must show through the list, so copying a
    // MessageModelPtr never detaches the message.
    MessageModelPtr held = list[0];
    held->status = -100;
    EXPECT_TRUE(list[0]->isFailed());
}

// One preview for the lists and the banner: a media message shows its kind's label (the
// banner's own fixed texts there), any other its text; "text" with media metadata is media.
TEST(MessageModel, PreviewShowsTheMediaLabelElseTheText) {
    // A row without a label key expects its banner text from both calls. "ignored" must not appear
    // for an image, "file" gets no label, and markup in a text passes through unchanged.
    const struct {
        const char* text;
        const char* labelKey; // none: the message's text
        const char16_t* banner;
    } cases[] = {
        {R"({"type":"image","text":"ignored"})", "media_image_label", u"[图片]"},
        {R"({"type":"text","metadata":{"type":"video"}})", "media_video_label", u"[视频]"},
        {R"({"type":"audio"})", "media_audio_label", u"[语音]"},
        {R"({"type":"text","text":"<b>hi</b>"})", nullptr, u"<b>hi</b>"},
        {R"({"type":"file","text":"a.pdf"})", nullptr, u"a.pdf"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const MessageModelPtr m = readMessage(c.text);
        const QString banner = QString::fromUtf16(c.banner);
        // The banner labels are compared with literals and the default ones with the translation
        // lookup, so the two may differ for the same message.
        EXPECT_EQ(messagePreview(*m, PreviewLabels::banner), banner);
        EXPECT_EQ(messagePreview(*m),
                  c.labelKey ? AppTranslations::tr(QString::fromLatin1(c.labelKey)) : banner);
    }
    // With neither a label nor a text the preview is absent, not an empty string.
    EXPECT_EQ(messagePreview(*readMessage(R"({"type":"text"})")), std::nullopt);
}
