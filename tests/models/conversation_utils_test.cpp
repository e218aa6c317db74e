// Row ordering, snapshot merging, completion and the project-id rules.
#include "models/conversation_utils.h"
#include "utils/json_decode_error.h"

#include <QJsonDocument>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace korva {
namespace {

using L1 = QLatin1String;

// Text that does not parse gives an empty object without an error, so a typo in a literal shows up
// as fields that were not set.
QJsonObject obj(const char* text) {
    return QJsonDocument::fromJson(QByteArray(text)).object();
}

ContactsModelPtr rowWith(const char* json) {
    return ContactsModel::fromJson(obj(json));
}

// Two different 24-digit ids, one in lower and one in upper case, so the tests cover both letter
// cases.
const QString kHexA = QStringLiteral("5f0c0ffee0000000000000a0");
const QString kHexB = QStringLiteral("5F0C0FFEE0000000000000B0");

// Handed-to-human rows first, each group newest first, ties in input order, for 5, 40 and 500 rows.
TEST(ConversationUtilsSort, StableTwoKeysAtSeveralSizes) {
    // An unstable sort can keep ties in order on a short list and lose that order on a longer one,
    // hence the several sizes.
    for (int size : {5, 40, 500}) {
        QList<ContactsModelPtr> rows;
        // The global generator is not given a fixed seed, so the rows differ from run to run; the
        // assertions have to hold for whatever mix comes up.
        auto* rng = QRandomGenerator::global();
        for (int i = 0; i < size; ++i) {
            auto r = std::make_shared<ContactsModel>();
            // The key records the input position, which is what the tie check reads back after
            // sorting.
            r->key = QString::number(i);
            // A pick of 0 leaves the flag absent, so rows with no flag are mixed with those
            // explicitly false; both belong to the second group.
            const int pick = int(rng->bounded(3));
            if (pick == 1)
                r->transferredToHuman = true;
            else if (pick == 2)
                r->transferredToHuman = false;
            if (rng->bounded(4) != 0)                   // some rows have no timestamp at all
                r->timestamp = qint64(rng->bounded(5)); // few values: many ties
            rows.append(r);
        }
        QList<ContactsModelPtr> sorted = rows;
        ConversationUtils::sortConversations(sorted);
        ASSERT_EQ(sorted.size(), rows.size());
        // Comparing neighbours is enough: if no adjacent pair is out of order, the whole list is
        // in order.
        for (qsizetype i = 1; i < sorted.size(); ++i) {
            const auto& a = *sorted[i - 1];
            const auto& b = *sorted[i];
            const bool ha = a.transferredToHuman.value_or(false), hb = b.transferredToHuman.value_or(false);
            ASSERT_FALSE(!ha && hb) << "size " << size << " at " << i;
            // Times are ordered within a group, so at the border between the groups the next row
            // may well be newer.
            if (ha != hb)
                continue;
            // A row without a timestamp counts as time 0, so it ties with a row whose timestamp
            // really is 0 and must keep its input order with it.
            ASSERT_GE(a.timestamp.value_or(0), b.timestamp.value_or(0)) << "size " << size << " at " << i;
            if (a.timestamp.value_or(0) == b.timestamp.value_or(0)) {
                // Compared as numbers, because as text "10" would come before "9".
                ASSERT_LT(a.key->toInt(), b.key->toInt()) << "tie order lost, size " << size;
            }
        }
    }
}

TEST(ConversationUtilsSnapshot, KeyTable) {
    struct Case {
        const char* snapshot;
        std::function<void(const ContactsModel&)> check;
    };
    // Each snapshot is applied to a new row with timestamp 5 and project "old". For the timestamp,
    // "1700" is parsed to 1700, "abc" clears the value and true leaves the 5 in place. Attributes
    // that are not an object are ignored.
    const QList<Case> cases{
        {R"({"timestamp":"abc"})", [](const ContactsModel& r) { EXPECT_FALSE(r.timestamp); }},
        {R"({"timestamp":"1700"})", [](const ContactsModel& r) { EXPECT_EQ(r.timestamp, 1700); }},
        {R"({"timestamp":true})", [](const ContactsModel& r) { EXPECT_EQ(r.timestamp, 5); }},
        {R"({"attributes":"x"})",
         [](const ContactsModel& r) { EXPECT_EQ(r.attributes->projectId, QStringLiteral("old")); }},
        {R"({"attributes":{"projectId":"new"}})",
         [](const ContactsModel& r) { EXPECT_EQ(r.attributes->projectId, QStringLiteral("new")); }},
        {R"({"text":"hi"})",
         [](const ContactsModel& r) {
             EXPECT_EQ(r.text, QStringLiteral("hi"));
             // A new text is also carried over to lastMessageText, though the snapshot does not
             // name that key.
             EXPECT_EQ(r.lastMessageText, QStringLiteral("hi"));
         }},
        {R"({"text":null,"status":3,"unknown":[1]})",
         [](const ContactsModel& r) {
             // Null clears the text, while the key no field takes is skipped without stopping the
             // merge, so status is still applied.
             EXPECT_FALSE(r.text);
             EXPECT_EQ(r.status, 3);
         }},
        {R"({"transferred_to_human":true,"is_new":false})",
         [](const ContactsModel& r) {
             EXPECT_EQ(r.transferredToHuman, true);
             EXPECT_EQ(r.isNew, false);
         }},
    };
    for (const auto& c : cases) {
        // The checks sit in the table's lambdas, so the trace is what ties a failure to its
        // snapshot.
        SCOPED_TRACE(c.snapshot);
        ContactsModel r;
        r.timestamp = 5;
        r.text = QStringLiteral("old text");
        r.attributes = std::make_shared<conv::Attributes>();
        r.attributes->projectId = QStringLiteral("old");
        r.autoEnableAiChatbot = true;
        ConversationUtils::updateConversationWithSnapshot(r, obj(c.snapshot));
        c.check(r);
        // The flag belongs to the local row and none of these snapshots names it, so it must come
        // through every case unchanged.
        EXPECT_EQ(r.autoEnableAiChatbot, true);
    }
}

// Merging a fresh row field by field ends where applying its JSON form as a snapshot ends, for
// rows with and without each value.
TEST(ConversationUtilsSnapshot, RowMergeMatchesTheSnapshotOfTheRow) {
    // The row on display before the merge. It has a value for most fields the fresh rows leave
    // out, so clearing a field and keeping it give different results.
    const char* shown = R"({"_id":"r1","conversWith":"c1","sender":"s","sender_fullname":"S",
        "recipient":"p","recipient_fullname":"P","text":"old","last_message_text":"older",
        "timestamp":100,"status":1,"type":"text","is_new":true,"transferred_to_human":false,
        "attributes":{"projectId":"old"},"channel_type":"waba","favorited":true})";
    // The last row's timestamp is 2^53 + 1, which a double cannot hold; it would come out changed
    // if one of the two ways passed through floating point. Its text adds characters outside
    // ASCII, one of them a surrogate pair.
    const char* fresh[] = {
        R"({"conversWith":"c1","sender":"s2","sender_fullname":"S2","recipient":"p2",
            "recipient_fullname":"P2","text":"new","timestamp":200,"status":2,"type":"image",
            "is_new":false,"transferred_to_human":true,"attributes":{"projectId":"new"},
            "channel_type":"line"})",
        R"({"conversWith":"c1"})", // nothing but the conversation: the time and attributes stay
        R"({"conversWith":"c1","text":"","timestamp":0,"status":0,"attributes":{}})",
        R"({"conversWith":"c1","timestamp":9007199254740993,"text":"\u00e9 \ud83d\ude00"})",
    };
    for (const char* f : fresh) {
        SCOPED_TRACE(f);
        const ContactsModelPtr row = rowWith(f);
        ContactsModel bySnapshot = *rowWith(shown);
        bySnapshot.autoEnableAiChatbot = true;
        ContactsModel byRow = bySnapshot;
        // Copying the model copies just the pointer to its attributes. Without a record of its
        // own, byRow would see what the snapshot merge writes for bySnapshot, and the two ways
        // would no longer be independent.
        byRow.attributes = std::make_shared<conv::Attributes>(*bySnapshot.attributes);
        // toJson writes null for an absent field but leaves out absent attributes, so this way a
        // sparse row arrives as a snapshot full of nulls. The field-by-field merge has to treat
        // absent values the same way.
        ConversationUtils::updateConversationWithSnapshot(bySnapshot, row->toJson().toJsonObject());
        ConversationUtils::updateConversationWithRow(byRow, *row);
        // Comparing the serialised text covers the written fields at once. The AI flag is not part
        // of that text, so it is checked separately below.
        EXPECT_EQ(QString::fromUtf8(byRow.toJson().toJsonText()),
                  QString::fromUtf8(bySnapshot.toJson().toJsonText()));
        EXPECT_EQ(byRow.autoEnableAiChatbot, true);
        // This compares the pointers, not the contents: equal attributes are fine, but a shared
        // record would let later changes to one row reach the other.
        EXPECT_NE(byRow.attributes, row->attributes); // a copy: the answer's row shares nothing
    }
}

// A wrongly typed value stops the merge there; earlier keys stay, the AI flag survives.
TEST(ConversationUtilsSnapshot, TypeErrorStopsPartWay) {
    ContactsModel r;
    r.autoEnableAiChatbot = false;
    // QJsonObject orders keys: "is_new" < "sender" < "text".
    EXPECT_THROW(
        ConversationUtils::updateConversationWithSnapshot(r, obj(R"({"is_new":true,"sender":5,"text":"x"})")),
        JsonDecodeError);
    // What was applied before the error is not rolled back, so a caller that catches the exception
    // is left with a partly updated row.
    EXPECT_EQ(r.isNew, true);
    EXPECT_FALSE(r.text);
    EXPECT_EQ(r.autoEnableAiChatbot, false);
}

// Completion works out whom the conversation is with and fills in absent names and the last
// message text, changing the row in place. It needs both a sender and a recipient.
TEST(ConversationUtilsComplete, ConversationWithAndFallbacks) {
    const QString me = QStringLiteral("im-me");
    struct Case {
        const char* row;
        const char* conversWith;
    };
    // With our own id as sender the conversation is with the recipient; with our own id as
    // recipient it is with the sender. For a message between others in a group, the group and not
    // the sender is taken.
    const QList<Case> cases{
        {R"({"sender":"im-me","recipient":"cust-1"})", "cust-1"},
        {R"({"sender":"cust-2","recipient":"group-77"})", "group-77"},
        {R"({"sender":"cust-2","recipient":"support-group5"})", "support-group5"},
        {R"({"sender":"cust-3","recipient":"im-me"})", "cust-3"},
    };
    for (const auto& c : cases) {
        auto r = rowWith(c.row);
        ConversationUtils::completeConversation(*r, me);
        EXPECT_EQ(r->conversWith, QString::fromLatin1(c.conversWith)) << c.row;
    }
    // The literal word "undefined" counts as no name, so the ids "s" and "r" replace it. The last
    // message text is taken over from text.
    auto named = rowWith(R"({"sender":"s","recipient":"r","sender_fullname":"undefined",
                             "recipient_fullname":"undefined","text":"hello","last_message_text":""})");
    ConversationUtils::completeConversation(*named, me);
    EXPECT_EQ(named->senderFullname, QStringLiteral("s"));
    EXPECT_EQ(named->recipientFullname, QStringLiteral("r"));
    EXPECT_EQ(named->lastMessageText, QStringLiteral("hello"));

    // A row lacking either side throws instead of getting a guessed partner, even when the side it
    // does have is our own id.
    EXPECT_THROW(ConversationUtils::completeConversation(*rowWith(R"({"recipient":"r"})"), me),
                 IncompleteConversationError);
    EXPECT_THROW(ConversationUtils::completeConversation(*rowWith(R"({"sender":"im-me"})"), me),
                 IncompleteConversationError);
}

TEST(ConversationUtilsStatus, OpenConversationOrOwnSender) {
    const QString me = QStringLiteral("im-me");
    // The result is text, not a number. Of these three cases "1" comes out just for a foreign
    // sender with the second argument absent; a value there, even one unlike the sender, or our
    // own id as sender gives "0".
    EXPECT_EQ(ConversationUtils::setStatusConversation(QStringLiteral("cust"), QStringLiteral("other"), me),
              L1("0"));
    EXPECT_EQ(ConversationUtils::setStatusConversation(QStringLiteral("cust"), std::nullopt, me), L1("1"));
    EXPECT_EQ(ConversationUtils::setStatusConversation(me, std::nullopt, me), L1("0"));
}

TEST(ConversationProjectIds, ObjectIdsAndTicketIds) {
    EXPECT_TRUE(ConversationProjectIds::isObjectId(kHexA));
    EXPECT_TRUE(ConversationProjectIds::isObjectId(kHexB));
    // One digit short, one too many and one letter outside a-f each disqualify the id, and an
    // absent value is simply no id.
    EXPECT_FALSE(ConversationProjectIds::isObjectId(kHexA.left(23)));
    EXPECT_FALSE(ConversationProjectIds::isObjectId(kHexA + QStringLiteral("0")));
    EXPECT_FALSE(ConversationProjectIds::isObjectId(kHexA.left(23) + QStringLiteral("g")));
    EXPECT_FALSE(ConversationProjectIds::isObjectId(std::nullopt));

    // The id is returned in the letter case it was written in, here upper case; it is not
    // normalised.
    EXPECT_EQ(
        ConversationProjectIds::extractTicketProjectId(QStringLiteral("support-group-") + kHexB + L1("-x")),
        kHexB);
    // The id must be followed by a dash and the prefix must open the text, so a bare ticket id and
    // one behind "x-" both give nothing.
    EXPECT_FALSE(ConversationProjectIds::extractTicketProjectId(QStringLiteral("support-group-") + kHexA));
    EXPECT_FALSE(ConversationProjectIds::extractTicketProjectId(QStringLiteral("x-support-group-") + kHexA +
                                                                L1("-1")));
    EXPECT_FALSE(ConversationProjectIds::extractTicketProjectId(QString()));
}

// The id rules are the patterns "^[0-9a-fA-F]{24}$" and "^support-group-([0-9a-fA-F]{24})-":
// the readers give exactly what the patterns give, on the edges of both.
TEST(ConversationProjectIds, IdRulesAreTheirPatterns) {
    // Without special options "$" also matches just before a final line break, so the id plus one
    // "\n" counts as an object id while two line breaks do not. A plain length check of 24 would
    // differ from the pattern here.
    const QRegularExpression objectId(QStringLiteral("^[0-9a-fA-F]{24}$"));
    const QRegularExpression ticket(QStringLiteral("^support-group-([0-9a-fA-F]{24})-"));
    const QString hex = QStringLiteral("5f0C0FFEE0000000000000aB");
    const QString prefix = QStringLiteral("support-group-");
    // For tickets the dash must come directly after the 24th digit, so 25 digits fail even with a
    // dash behind them, and the prefix is case-sensitive.
    const QStringList texts{
        hex,
        hex.left(23),
        hex + u'0',
        hex + u'\n',
        hex + QStringLiteral("\n\n"),
        u'\n' + hex,
        hex.left(23) + u'g',
        hex.left(23) + QChar(0x0663), // an Arabic-Indic digit is no hex digit
        QString(),
        prefix + hex + u'-',
        prefix + hex + QStringLiteral("-42"),
        prefix + hex,
        prefix + hex + u'x',
        prefix + hex.left(23) + QStringLiteral("-1"),
        prefix + hex + u'0' + QStringLiteral("-1"),
        QStringLiteral("x-") + prefix + hex + QStringLiteral("-1"),
        QStringLiteral("Support-group-") + hex + QStringLiteral("-1"),
        prefix + hex.left(23) + QChar(0x0663) + QStringLiteral("-1"),
    };
    for (const QString& text : texts) {
        SCOPED_TRACE(text.toStdString());
        EXPECT_EQ(ConversationProjectIds::isObjectId(text), objectId.match(text).hasMatch());
        const auto match = ticket.match(text);
        // Group 1 is the id alone, without the prefix and the dash.
        EXPECT_EQ(ConversationProjectIds::extractTicketProjectId(text),
                  match.hasMatch() ? std::optional<QString>(match.captured(1)) : std::nullopt);
    }
}

TEST(ConversationProjectIds, HiddenRowsAndMembership) {
    const QString ticketA = QStringLiteral("support-group-") + kHexA + QStringLiteral("-42");
    // hidden is what isInternalOrOrphan must say about the row by itself; belongs is what
    // belongsToProject must say for the given project.
    struct Case {
        ContactsModelPtr row;
        std::optional<QString> project;
        bool hidden;
        bool belongs;
    };
    // The padded test name does not hide a row that carries a project; the similar row below has
    // none and is hidden.
    auto zemWithProject = rowWith(R"({"sender_fullname":" ZEM Test ","attributes":{"projectId":"p"}})");
    auto zem = rowWith(R"({"recipient":"cust","sender_fullname":" ZEM Workstation "})");
    // The probe id hides its row even though it carries a project, and keeps it out of that very
    // project "p".
    auto probe = rowWith(R"({"conversWith":"__probe_nonexistent__","attributes":{"projectId":"p"}})");
    auto ofA = rowWith(R"({"recipient":"c","attributes":{"projectId":"5f0c0ffee0000000000000a0"}})");
    // This row has no attributes, so its project can come only from the ticket id in conversWith.
    auto ticket = std::make_shared<ContactsModel>();
    ticket->conversWith = ticketA;
    auto plain = rowWith(R"({"recipient":"wab-123"})");
    // The ticket row belongs to the project its id contains and not to another object id. A row
    // that names no project, like plain, is not held against the project asked for and counts as
    // belonging.
    const QList<Case> cases{
        {zemWithProject, QStringLiteral("p"), false, true},
        {zem, kHexA, true, false},
        {probe, QStringLiteral("p"), true, false},
        {ofA, kHexA, false, true},
        {ofA, QStringLiteral("5f0c0ffee0000000000000b0"), false, false},
        {ticket, QStringLiteral("5f0c0ffee0000000000000b0"), false, false},
        {ticket, kHexA, false, true},
        {ticket, QStringLiteral("abc"), false, true}, // not an object id: project cannot be told
        {plain, kHexA, false, true},
    };
    for (qsizetype i = 0; i < cases.size(); ++i) {
        const auto& c = cases[i];
        EXPECT_EQ(ConversationProjectIds::isInternalOrOrphan(*c.row), c.hidden) << "case " << i;
        EXPECT_EQ(ConversationProjectIds::belongsToProject(*c.row, c.project), c.belongs) << "case " << i;
    }
    // For a project that is no object id nothing is resolved from the ticket, which agrees with
    // the "abc" case above counting as belonging.
    EXPECT_FALSE(ConversationProjectIds::resolveConversationProjectId(*ticket, QStringLiteral("abc")));
}

TEST(ConversationProjectIds, MessageProjectMatchesTheListRule) {
    const auto message = [](const char* json) { return MessageModel::fromJson(obj(json)); };
    const QString a = kHexA;
    EXPECT_TRUE(ConversationProjectIds::isMessageOfOtherProject(
        *message(R"({"recipient":"c","attributes":{"projectId":"5f0c0ffee0000000000000b0"}})"), a));
    EXPECT_TRUE(ConversationProjectIds::isMessageOfOtherProject(
        *message(R"({"recipient":"c","attributes":{"projectId":""}})"), a));
    // With no attributes on the message, the project is read from the ticket id in the recipient.
    // The next check uses the same message with "abc", which is no object id to compare with, so
    // the message is not called foreign.
    EXPECT_TRUE(ConversationProjectIds::isMessageOfOtherProject(
        *message(R"({"recipient":"support-group-5f0c0ffee0000000000000b0-1"})"), a));
    EXPECT_FALSE(ConversationProjectIds::isMessageOfOtherProject(
        *message(R"({"recipient":"support-group-5f0c0ffee0000000000000b0-1"})"), QStringLiteral("abc")));
    // A message that gives no hint of its project is let through, in line with the plain row in
    // the list test.
    EXPECT_FALSE(ConversationProjectIds::isMessageOfOtherProject(*message(R"({"recipient":"wab-1"})"), a));
    EXPECT_FALSE(ConversationProjectIds::isMessageOfOtherProject(
        *message(R"({"recipient":"c","attributes":{"projectId":"5f0c0ffee0000000000000a0"}})"), a));
}

} // namespace
} // namespace korva
