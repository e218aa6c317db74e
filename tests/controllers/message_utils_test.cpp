/*
 * Table-driven checks of three helpers for message lists: newest-first sorting, pairing sent
 * messages with the copies that come back, and deciding whether two runs of messages touch. Each
 * test lists named cases, runs its helper on each of them and compares the result with the
 * expected value; SCOPED_TRACE puts the case name into a failure. The messages are built in memory
 * by two small builders, one that tags by text for the sort and one that sets id, sender and type
 * for the other two tests. The cases share no mutable state, so their order does not matter.
 */
#include "controllers/message_utils.h"

#include <gtest/gtest.h>

#include <vector>

using namespace korva;

namespace {

// Messages tagged by their text, with an optional timestamp and creation time.
MessageModelPtr message(const char* tag, std::optional<qint64> timestamp, const char* createdAt = nullptr) {
    auto m = std::make_shared<MessageModel>();
    m->text = QString::fromLatin1(tag);
    m->timestamp = timestamp;
    if (createdAt)
        m->createdAt = QString::fromLatin1(createdAt);
    return m;
}

// Reads the order of a list back through its tags. The text is dereferenced unchecked, so this
// suits only messages that have one, as those from message() do.
QStringList tags(const QList<MessageModelPtr>& messages) {
    QStringList out;
    for (const auto& m : messages)
        out << *m->text;
    return out;
}

// Newest timestamp first; a missing timestamp counts as 0 whatever the creation time says.
TEST(MessageUtils, ReverseSortOrdersByTimestampWithMissingAsZero) {
    struct Case {
        const char* name;
        QList<MessageModelPtr> input;
        QStringList expected;
    };
    // The cases with a missing timestamp pin its value from both sides: it sorts below 5 and above
    // -3. In the creation time case a date in 2030 would win if it were read, but the message
    // counts as 0 and lands after the one with 2.
    const std::vector<Case> cases = {
        {"empty", {}, {}},
        {"one", {message("a", 5)}, {QStringLiteral("a")}},
        {"missing after positive",
         {message("t5", 5), message("none", std::nullopt), message("t9", 9)},
         {QStringLiteral("t9"), QStringLiteral("t5"), QStringLiteral("none")}},
        {"negative after missing",
         {message("neg", -3), message("none", std::nullopt), message("t1", 1)},
         {QStringLiteral("t1"), QStringLiteral("none"), QStringLiteral("neg")}},
        {"creation time is not consulted",
         {message("created", std::nullopt, "2030-01-01T00:00:00Z"), message("t2", 2)},
         {QStringLiteral("t2"), QStringLiteral("created")}},
        {"already sorted stays",
         {message("c", 30), message("b", 20), message("a", 10)},
         {QStringLiteral("c"), QStringLiteral("b"), QStringLiteral("a")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QList<MessageModelPtr> list = c.input;
        // Both lists hold the same shared pointers, so the contains check below compares objects,
        // not contents. Sorting one leaves the other as it was, because QList detaches on write.
        const QList<MessageModelPtr> before = list;
        MessageUtils::reverseSortMessages(list);
        EXPECT_EQ(tags(list), c.expected);
        // In place: the same objects, only moved.
        for (const auto& m : list)
            EXPECT_TRUE(before.contains(m));
    }
}

// A text of std::nullopt leaves the message without any text, while QString() gives it an empty
// one. The pairing cases depend on the difference: the first is a bare status update, the second a
// media message that can still pair by kind.
MessageModelPtr sentCopy(const char* id, const char* sender, std::optional<QString> text, qint64 time,
                         const char* type = "text", const char* src = nullptr) {
    auto m = std::make_shared<MessageModel>();
    m->messageId = QString::fromLatin1(id);
    m->sender = QString::fromLatin1(sender);
    m->text = std::move(text);
    m->timestamp = time;
    m->type = QString::fromLatin1(type);
    if (src) {
        m->metadata = std::make_shared<msg::Metadata>();
        m->metadata->src = QString::fromLatin1(src);
    }
    return m;
}

// Sent messages pair with copies named by a server id first; by normalised text and kind
// only as the last resort, the oldest send with the oldest copy; a bare status update, a
// copy of someone else or of another kind never pairs by text; each copy pairs once.
TEST(MessageUtils, PairSentMessagesWithTheirCopies) {
    using Sent = MessageUtils::SentMessage;
    const QString me = QStringLiteral("me");
    // The result has one entry per sent message, in the order of the sends: the index of its copy
    // among the candidates, or -1 for none. Sends are listed oldest first.
    struct Case {
        const char* name;
        QList<Sent> sent;
        QList<MessageModelPtr> candidates;
        QList<qsizetype> expected;
    };
    // In the "id before text" case send 1 claims candidate 0 through "s2", so send 0 finds its
    // text already taken and gets -1. With two equal texts, send 0 takes index 1 (time 3) and send
    // 1 takes index 0 (time 9), which gives {1, 0}.
    const std::vector<Case> cases = {
        {"by server id, whatever the text",
         {Sent{{QStringLiteral("s1")}, QStringLiteral("hi"), QStringLiteral("text")}},
         {sentCopy("s1", "me", QStringLiteral("changed"), 5)},
         {0}},
        {"id before text: the named send takes it although an older one has the text",
         {Sent{{}, QStringLiteral("hi"), QStringLiteral("text")},
          Sent{{QStringLiteral("s2")}, QStringLiteral("hi"), QStringLiteral("text")}},
         {sentCopy("s2", "me", QStringLiteral("hi"), 5)},
         {-1, 0}},
        {"normalised text",
         {Sent{{}, QStringLiteral("  a\u00a0 b \n"), QStringLiteral("text")}},
         {sentCopy("c", "me", QStringLiteral("a b"), 5)},
         {0}},
        {"oldest send takes the oldest copy",
         {Sent{{}, QStringLiteral("ok"), QStringLiteral("text")},
          Sent{{}, QStringLiteral("ok"), QStringLiteral("text")}},
         {sentCopy("new", "me", QStringLiteral("ok"), 9), sentCopy("old", "me", QStringLiteral("ok"), 3)},
         {1, 0}},
        {"a bare status update is no copy",
         {Sent{{}, QString(), QStringLiteral("text")}},
         {sentCopy("u", "me", std::nullopt, 5)},
         {-1}},
        {"someone else's message",
         {Sent{{}, QStringLiteral("hi"), QStringLiteral("text")}},
         {sentCopy("x", "customer", QStringLiteral("hi"), 5)},
         {-1}},
        {"another kind",
         {Sent{{}, QString(), QStringLiteral("audio")}},
         {sentCopy("t", "me", QString(), 5, "image", "https://cdn.example/a.png"),
          sentCopy("v", "me", QString(), 6, "audio", "https://cdn.example/v.ogg")},
         {1}},
        {"each copy once",
         {Sent{{QStringLiteral("s")}, QStringLiteral("hi"), QStringLiteral("text")},
          Sent{{}, QStringLiteral("hi"), QStringLiteral("text")}},
         {sentCopy("s", "me", QStringLiteral("hi"), 5)},
         {0, -1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(MessageUtils::pairSentMessages(c.sent, c.candidates, me), c.expected);
    }
}

// A newer run joins an older one when they share a message or it reaches back to the older
// run's newest time; otherwise there is a gap between them.
TEST(MessageUtils, JoinsOlderRun) {
    // Each call makes a new object, so a message shared by two runs is two objects with the same
    // id and time, as when a page and a cache both hold it.
    const auto at = [](const char* id, qint64 time) { return sentCopy(id, "c", QStringLiteral("x"), time); };
    struct Case {
        const char* name;
        QList<MessageModelPtr> newer;
        QList<MessageModelPtr> older;
        bool joins;
    };
    // Runs are newest first. In "gap" the newer run ends at 100, after the older run's newest time
    // of 50, so they stay apart; ending at 40 instead closes the gap without a common id. An empty
    // side joins because there is nothing to be apart from.
    const std::vector<Case> cases = {
        {"gap", {at("n2", 200), at("n1", 100)}, {at("o2", 50), at("o1", 10)}, false},
        {"shared message", {at("n2", 200), at("o2", 50)}, {at("o2", 50), at("o1", 10)}, true},
        {"reaches back in time", {at("n2", 200), at("n1", 40)}, {at("o2", 50), at("o1", 10)}, true},
        {"empty page", {}, {at("o1", 10)}, true},
        {"empty cache", {at("n1", 100)}, {}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(MessageUtils::joinsOlderRun(c.newer, c.older), c.joins);
    }
}

} // namespace
