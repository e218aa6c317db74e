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
        const QList<MessageModelPtr> before = list;
        MessageUtils::reverseSortMessages(list);
        EXPECT_EQ(tags(list), c.expected);
        // In place: the same objects, only moved.
        for (const auto& m : list)
            EXPECT_TRUE(before.contains(m));
    }
}

} // namespace
