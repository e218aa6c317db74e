// What a bubble decides from its message: sides, failure, AI sender, names, content kinds,
// the delivery mark, dates and keys, and what quotes show.
#include "chat_test_support.h"

#include "l10n/app_translations.h"
#include "views/chat/message_bubble_facts.h"
#include "views/chat/quote_description.h"
#include "views/chat/send_error_details.h"

using namespace korva;
using test::makeMessage;

namespace {

// Sets the application's language tag for the length of a scope. The destructor sets en_US, not
// the tag found on entry, so a guard nested inside another would leave the outer one's language
// lost. It also runs when a fatal assertion returns early, so a failing test does not pass its
// language on to the next.
struct TagGuard {
    explicit TagGuard(const char* tag) { AppTranslations::setCurrentTag(QString::fromLatin1(tag)); }
    ~TagGuard() { AppTranslations::setCurrentTag(QStringLiteral("en_US")); }
};

} // namespace

// The rows sit on the edges of each range: 0 is the clock, 1 and 249 are grey, 250 is already
// blue, and an absent status has no mark. The row with status 5 lies between the grey ones, yet
// its failed delivery record wins over the number.
TEST(BubbleFacts, StatusMarkByStatusAndDeliveryRecord) {
    struct Case {
        std::optional<qint64> status;
        bool failedRecord;
        SentStatusMark mark;
    };
    const Case cases[] = {
        {-100, false, SentStatusMark::failed},   {5, true, SentStatusMark::failed},
        {0, false, SentStatusMark::clock},       {1, false, SentStatusMark::greyTicks},
        {249, false, SentStatusMark::greyTicks}, {250, false, SentStatusMark::blueTicks},
        {255, false, SentStatusMark::blueTicks}, {std::nullopt, false, SentStatusMark::none},
    };
    for (const Case& c : cases) {
        auto m = makeMessage({QStringLiteral("m1"), QStringLiteral("hi"), true, 0, c.status});
        // Both levels have to be created before the status can be set. The other rows keep the
        // message as makeMessage built it.
        if (c.failedRecord) {
            m->metadata = std::make_shared<msg::Metadata>();
            m->metadata->messageResource = std::make_shared<MessageResource>();
            m->metadata->messageResource->status = QStringLiteral("failed");
        }
        // -1 stands for an absent status in the trace; no row uses it as a real value.
        SCOPED_TRACE(c.status ? *c.status : -1);
        EXPECT_EQ(bubble::statusMark(*m), c.mark);
        const auto facts = MessageBubbleFacts::of(*m, test::viewer());
        // The failed fact has to agree with the mark in every row. This works because each message
        // here is made as an own one; the next test shows that the other side's -100 does not
        // count.
        EXPECT_EQ(facts.failed, c.mark == SentStatusMark::failed);
    }
}

// Both messages carry status -100 and differ in the side they come from, so the side alone
// explains the different failed result.
TEST(BubbleFacts, OwnOnlyForTheStoredImUserAndFailedOnlyWhenOwn) {
    auto theirs = makeMessage({QStringLiteral("a"), QStringLiteral("x"), false, 0, -100});
    auto mine = makeMessage({QStringLiteral("b"), QStringLiteral("x"), true, 0, -100});
    EXPECT_FALSE(MessageBubbleFacts::of(*theirs, test::viewer()).own);
    EXPECT_FALSE(MessageBubbleFacts::of(*theirs, test::viewer()).failed); // only own messages fail
    EXPECT_TRUE(MessageBubbleFacts::of(*mine, test::viewer()).own);
    EXPECT_TRUE(MessageBubbleFacts::of(*mine, test::viewer()).failed);
    // Two absent values count as equal: no sender and no stored id is drawn as own.
    theirs->sender.reset();
    EXPECT_TRUE(MessageBubbleFacts::of(*theirs, BubbleViewer{}).own);
}

// The label needs a name or an e-mail, and the AI sender is a name without an e-mail. Empty
// strings count as absent: the last row gives the same result as the one with two nulls.
TEST(BubbleFacts, SenderLabelAndAiSender) {
    struct Case {
        const char* email;
        const char* fullName;
        bool label;
        bool ai;
    };
    const Case cases[] = {
        {nullptr, "Korva Bot", true, true},
        {"maria@example.com", "Maria", true, false},
        {"maria@example.com", nullptr, true, false},
        {nullptr, nullptr, false, false},
        {"", "", false, false},
    };
    for (const Case& c : cases) {
        auto m = makeMessage({QStringLiteral("a"), QStringLiteral("x")});
        // makeMessage fills in a full name of its own. It is cleared so that the row's attributes
        // are the only names on the message.
        m->senderFullname.reset();
        m->attributes = std::make_shared<msg::Attributes>();
        // A null in the row leaves the field unset, while "" sets it to an empty string, so the
        // two are separate inputs.
        if (c.email)
            m->attributes->userEmail = QString::fromUtf8(c.email);
        if (c.fullName)
            m->attributes->userFullname = QString::fromUtf8(c.fullName);
        const auto f = MessageBubbleFacts::of(*m, test::viewer());
        SCOPED_TRACE(c.fullName ? c.fullName : "-");
        EXPECT_EQ(f.showSenderLabel, c.label);
        EXPECT_EQ(f.aiSender, c.ai);
    }
}

// Each step clears the source that has just won, so the next one in line shows: the message's full
// name, then the name in its attributes, then the viewer's contact name, and in the end no name at
// all.
TEST(BubbleFacts, NameFallsBackToTheConversation) {
    auto m = makeMessage({QStringLiteral("a"), QStringLiteral("x")});
    EXPECT_EQ(MessageBubbleFacts::of(*m, test::viewer()).name, QStringLiteral("Maria Lopez"));
    m->senderFullname.reset();
    m->attributes = std::make_shared<msg::Attributes>();
    m->attributes->userFullname = QStringLiteral("From Attributes");
    EXPECT_EQ(MessageBubbleFacts::of(*m, test::viewer()).name, QStringLiteral("From Attributes"));
    m->attributes->userFullname.reset();
    BubbleViewer v = test::viewer();
    v.contactName = QStringLiteral("The Contact");
    EXPECT_EQ(MessageBubbleFacts::of(*m, v).name, QStringLiteral("The Contact"));
    v.contactName.reset();
    EXPECT_FALSE(MessageBubbleFacts::of(*m, v).name.has_value());
}

// The kinds differ in where the address may come from. An image uses its text only when metadata
// exists, audio never uses it, and a video uses it even without metadata. An address of another
// scheme gives the kind's failed form, and an unlisted type such as template is drawn as text.
TEST(BubbleFacts, ContentByKindAndOnlyWebAddresses) {
    struct Case {
        const char* type;
        bool metadata;
        const char* src;
        const char* text;
        BubbleContent content;
    };
    const Case cases[] = {
        {"image", true, "https://cdn.example.com/a.jpg", "", BubbleContent::image},
        {"image", true, nullptr, "http://cdn.example.com/a.jpg", BubbleContent::image}, // text stands in
        {"image", true, nullptr, "", BubbleContent::imageFailed},
        {"image", false, nullptr, "https://cdn.example.com/a.jpg", BubbleContent::text}, // no metadata: text
        {"image", true, "file:///etc/passwd", "", BubbleContent::imageFailed},
        {"audio", true, "https://cdn.example.com/v.ogg", "", BubbleContent::audio},
        {"audio", true, nullptr, "https://cdn.example.com/v.ogg", BubbleContent::audioFailed}, // src only
        {"audio", true, "lavfi://sine", "", BubbleContent::audioFailed},
        {"video", true, "https://cdn.example.com/v.mp4", "", BubbleContent::video},
        {"video", false, nullptr, "https://cdn.example.com/v.mp4", BubbleContent::video},
        {"video", true, "ftp://cdn.example.com/v.mp4", "", BubbleContent::videoFailed},
        {"template", false, nullptr, "", BubbleContent::text},
        {"text", false, nullptr, "hello", BubbleContent::text},
    };
    for (const Case& c : cases) {
        auto m = makeMessage({QStringLiteral("a"), QString::fromUtf8(c.text)});
        m->type = QString::fromUtf8(c.type);
        // The src lives inside the metadata, so a src in a row without metadata would be dropped
        // silently; such rows therefore keep it null.
        if (c.metadata) {
            m->metadata = std::make_shared<msg::Metadata>();
            if (c.src)
                m->metadata->src = QString::fromUtf8(c.src);
        }
        // A null src is replaced by "" because adding a null char pointer to a std::string is
        // undefined behaviour.
        SCOPED_TRACE(std::string(c.type) + " " + (c.src ? c.src : "") + " " + c.text);
        EXPECT_EQ(MessageBubbleFacts::of(*m, test::viewer()).content, c.content);
    }
}

TEST(BubbleFacts, DatesTimesAndKeys) {
    auto m = makeMessage({QStringLiteral("a"), QStringLiteral("x"), false, test::localMs(2025, 3, 5, 9, 7)});
    EXPECT_EQ(bubble::dateFromMessage(*m), QStringLiteral("2025-03-05"));
    EXPECT_EQ(bubble::sendTime(*m), QStringLiteral("09:07"));
    m->timestamp.reset();
    EXPECT_FALSE(bubble::dateFromMessage(*m).has_value());
    EXPECT_FALSE(bubble::sendTime(*m).has_value());
    // This timestamp is present but still gives no date, so a set timestamp does not prove that a
    // date can be had.
    m->timestamp = std::numeric_limits<qint64>::max();
    EXPECT_FALSE(bubble::dateFromMessage(*m).has_value());

    // Built bare so that both ids start unset. They are then added in rising order of precedence:
    // the index is used only without ids, id replaces it, and messageId replaces id.
    auto k = std::make_shared<MessageModel>();
    EXPECT_EQ(bubble::itemKey(*k, 7), QStringLiteral("idx_7"));
    k->id = QStringLiteral("oid");
    EXPECT_EQ(bubble::itemKey(*k, 7), QStringLiteral("oid"));
    k->messageId = QStringLiteral("mid");
    EXPECT_EQ(bubble::itemKey(*k, 7), QStringLiteral("mid"));
    // The player key prefers _id, the list key message_id.
    EXPECT_EQ(MessageBubbleFacts::of(*k, test::viewer()).ownId, QStringLiteral("oid"));
}

TEST(BubbleFacts, DatePillInEachLanguage) {
    // The current time is passed in, so Today and Yesterday are counted from this fixed day and
    // not from the clock of the machine.
    const QDateTime now(QDate(2025, 6, 20), QTime(15, 30));
    struct Case {
        const char* tag;
        const char* expected;
    };
    const Case cases[] = {
        {"en_US", "Mar 5, 2025"}, {"fr_FR", "5 mars 2025"}, {"es_ES", "5 mar 2025"},
        {"zh_CN", "3月5日"},      {"zh_TW", "3月5日"},
    };
    for (const Case& c : cases) {
        // The guard must come before uiLanguageCode() is called below, and it needs a name: an
        // unnamed temporary would be destroyed at once and put en_US back before the check.
        TagGuard tag(c.tag);
        SCOPED_TRACE(c.tag);
        EXPECT_EQ(bubble::datePillText(QStringLiteral("2025-03-05"), now, bubble::uiLanguageCode()),
                  QString::fromUtf8(c.expected));
    }
    TagGuard en("en_US");
    EXPECT_EQ(bubble::datePillText(QStringLiteral("2025-06-20"), now, QStringLiteral("en")),
              QStringLiteral("Today"));
    EXPECT_EQ(bubble::datePillText(QStringLiteral("2025-06-19"), now, QStringLiteral("en")),
              QStringLiteral("Yesterday"));
    EXPECT_EQ(bubble::datePillText(QStringLiteral("2025-06-18"), now, QStringLiteral("en")),
              QStringLiteral("Jun 18, 2025"));
    // Text that is not a full date comes back unchanged, whether a part is not a number or the day
    // is missing. An absent date gives an empty string instead.
    EXPECT_EQ(bubble::datePillText(QStringLiteral("2025-x-05"), now, QStringLiteral("en")),
              QStringLiteral("2025-x-05"));
    EXPECT_EQ(bubble::datePillText(QStringLiteral("2025-03"), now, QStringLiteral("en")),
              QStringLiteral("2025-03"));
    EXPECT_EQ(bubble::datePillText(std::nullopt, now, QStringLiteral("en")), QString());
}

TEST(QuoteDescriptionTest, ShortenedIdCountsUtf16Units) {
    const QString twenty(20, QLatin1Char('a'));
    EXPECT_EQ(QuoteDescription::shortenedId(twenty), twenty);
    // Twenty characters is the longest id kept whole. With 21, the first 20 stay and an ellipsis
    // (U+2026) follows, so the result is 21 long again.
    EXPECT_EQ(QuoteDescription::shortenedId(twenty + QLatin1Char('b')), twenty + QChar(0x2026));
    TagGuard en("en_US");
    // There is no message to quote, only its id. The 22 characters are cut by the same rule before
    // they go into the sentence.
    const auto d = QuoteDescription::forBubble(nullptr, twenty + QStringLiteral("bc"), QStringLiteral("own"));
    EXPECT_EQ(d.body, QuoteDescription::Body::notFound);
    EXPECT_EQ(d.text,
              QStringLiteral("Original message unavailable (") + twenty + QChar(0x2026) + QLatin1Char(')'));
}

TEST(QuoteDescriptionTest, LabelsAndTheThreePlacesOfAPhotoWithoutSrc) {
    auto q = makeMessage({QStringLiteral("q"), QStringLiteral("https://cdn.example.com/p.jpg")});
    q->type = QStringLiteral("image");
    q->metadata = std::make_shared<msg::Metadata>(); // no src
    // The composer falls back to the text, the bubble's box does not, the media action does.
    const auto composer = QuoteDescription::forComposer(q);
    // Fatal on purpose, since the lines below dereference the result.
    ASSERT_TRUE(composer);
    EXPECT_EQ(composer->body, QuoteDescription::Body::media);
    EXPECT_EQ(composer->url, QStringLiteral("https://cdn.example.com/p.jpg"));
    EXPECT_EQ(composer->label, QStringLiteral("Maria Lopez") + QChar(0xFF1A));
    const auto box = QuoteDescription::forBubble(q, QStringLiteral("q"), QStringLiteral("own"));
    EXPECT_EQ(box.body, QuoteDescription::Body::media);
    // The body follows the message's type, not the presence of an address, so callers can meet a
    // media box with an empty url.
    EXPECT_TRUE(box.url.isEmpty());
    EXPECT_EQ(quotedMediaUrl(*q), QStringLiteral("https://cdn.example.com/p.jpg"));
    // For a photo the flag decides between opening and scrolling; without a quoted message it
    // makes no difference.
    EXPECT_EQ(quoteTapAction(q, false), QuoteTapAction::openMedia);
    EXPECT_EQ(quoteTapAction(q, true), QuoteTapAction::scrollTo);
    EXPECT_EQ(quoteTapAction(nullptr, false), QuoteTapAction::nothing);
    EXPECT_EQ(quoteTapAction(nullptr, true), QuoteTapAction::nothing);

    q->senderFullname = QString();
    EXPECT_TRUE(QuoteDescription::forComposer(q)->label.isEmpty()); // no name: no colon either
}

// A type with no case of its own, here sticker, is treated as audio. The key joins a prefix and
// the address: the composer's is fixed, the bubble's is the owner key it is given, so one sound
// quoted in both places has two different keys.
TEST(QuoteDescriptionTest, OtherKindsAreAudioWithTheirKeys) {
    auto q = makeMessage({QStringLiteral("q"), QStringLiteral("https://cdn.example.com/s.bin")});
    q->type = QStringLiteral("sticker");
    const auto composer = QuoteDescription::forComposer(q);
    EXPECT_EQ(composer->body, QuoteDescription::Body::audio);
    EXPECT_EQ(composer->playerKey, QStringLiteral("__input__https://cdn.example.com/s.bin"));
    q->metadata = std::make_shared<msg::Metadata>();
    q->metadata->src = QStringLiteral("https://cdn.example.com/a.ogg");
    const auto box = QuoteDescription::forBubble(q, QStringLiteral("q"), QStringLiteral("owner"));
    EXPECT_EQ(box.body, QuoteDescription::Body::audio);
    EXPECT_EQ(box.playerKey, QStringLiteral("owner_https://cdn.example.com/a.ogg"));
    // The text still holds an address, but the bubble's box does not fall back to it. Unlike a
    // photo, which stays a media box with an empty url, audio without src becomes an empty box.
    q->metadata->src.reset();
    EXPECT_EQ(QuoteDescription::forBubble(q, QStringLiteral("q"), QStringLiteral("owner")).body,
              QuoteDescription::Body::empty);
    EXPECT_EQ(quoteTapAction(q, false), QuoteTapAction::scrollTo); // an empty box scrolls

    // Zero counts as unknown, like an absent duration. Milliseconds are cut to whole seconds, not
    // rounded, so 7999 gives 7s, and long sounds are not split into minutes: 125000 gives 125s.
    EXPECT_EQ(QuoteDescription::durationText(std::nullopt), QStringLiteral("..."));
    EXPECT_EQ(QuoteDescription::durationText(0), QStringLiteral("..."));
    EXPECT_EQ(QuoteDescription::durationText(7999), QStringLiteral("7s"));
    EXPECT_EQ(QuoteDescription::durationText(125000), QStringLiteral("125s"));
}

TEST(SendErrorDetailsTest, Variants) {
    TagGuard en("en_US");
    auto m = makeMessage({QStringLiteral("a"), QStringLiteral("x"), true, 0, -100});
    // Without metadata there is only the general error text, with neither a code line nor a
    // detail.
    auto none = SendErrorDetails::of(*m);
    EXPECT_FALSE(none.codeLine);
    EXPECT_EQ(none.error, QStringLiteral("Send failed"));
    EXPECT_FALSE(none.detail);

    m->metadata = std::make_shared<msg::Metadata>();
    m->metadata->messageResource = std::make_shared<MessageResource>();
    // A reference into the message itself, so later changes through it are seen by the next call
    // of SendErrorDetails::of.
    auto& r = *m->metadata->messageResource;
    r.statusError = QStringLiteral("Re-engagement message");
    r.statusErrorCode = 131047;
    r.statusErrorMessage = QStringLiteral("Re-engagement message");
    auto same = SendErrorDetails::of(*m);
    EXPECT_EQ(same.codeLine, QStringLiteral("Code: 131047"));
    EXPECT_EQ(same.error, QStringLiteral("Re-engagement message"));
    EXPECT_FALSE(same.detail); // equal to the error: not repeated
    // Now the message differs from statusError, so it adds something and appears as the detail.
    r.statusErrorMessage = QStringLiteral("More than 24 hours have passed");
    EXPECT_EQ(SendErrorDetails::of(*m).detail, QStringLiteral("More than 24 hours have passed"));
}
