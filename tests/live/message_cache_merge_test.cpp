// The cache's merge over plain values: which records a conversation's stored rows and new
// copies become, in which order, and what of the file must change.
#include "live/message_cache_merge.h"

#include <QJsonObject>

#include <gtest/gtest.h>

using namespace korva;

namespace {

// One key of a message's JSON; texts given as UTF-8 literals.
struct MsgField {
    MsgField(const char* k, const char* text)
        : key(k)
        , value(QString::fromUtf8(text)) {}
    // Taken by values that are already a QString, such as kHi; the text goes in without a UTF-8
    // conversion.
    MsgField(const char* k, const QString& text)
        : key(k)
        , value(text) {}
    // The exact match on int is what keeps {"status", 0} a number: a literal 0 could also convert
    // to a null const char*, but that conversion ranks lower.
    MsgField(const char* k, int number)
        : key(k)
        , value(number) {}
    // Takes QJsonValue::Null to put an explicit JSON null under the key. Without this overload the
    // enum would promote to int and the field would hold a number instead.
    MsgField(const char* k, QJsonValue::Type null)
        : key(k)
        , value(null) {}
    // Not owned; the cases pass string literals, which live as long as the program.
    const char* key;
    QJsonValue value;
};

// Builds the object one key at a time. A key given twice keeps its last value, because insert
// replaces.
QJsonObject mergeMsg(std::initializer_list<MsgField> fields) {
    QJsonObject object;
    for (const MsgField& field : fields)
        object.insert(QString::fromUtf8(field.key), field.value);
    return object;
}

// A stored row given as its message's JSON. runMerge derives the columns and the identity rows
// from it, so the two cannot disagree within a case.
struct StoredMsg {
    qint64 rowKey;
    QJsonObject json;
};

struct MergeCase {
    const char* name;
    std::vector<StoredMsg> stored;
    std::vector<QJsonObject> incoming;
    QStringList expected; // the kept records, newest first (see summaryOf)
    // Row keys the plan must delete. They are compared as a vector, so their order counts too.
    std::vector<qint64> deleted;
    // How many records the merge may keep; only the case about the cut sets it.
    int keep = 500;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// MergeCase. Without it a failing case would be printed as raw bytes.
void PrintTo(const MergeCase& c, std::ostream* os) {
    *os << c.name;
}

// sortId#rowKey [identities] status text, then what must be written of a stored row.
QString summaryOf(const MergedRecord& r) {
    // "-" tells a missing status from status 0. The space before the text is written even when
    // there is no text, which is why expected lines end in "st=- " or show two spaces before
    // "row".
    QString line = r.columns.sortId + QLatin1Char('#') +
                   (r.rowKey ? QString::number(*r.rowKey) : QStringLiteral("new")) + QStringLiteral(" [") +
                   r.identities.join(QLatin1Char(',')) + QStringLiteral("] st=") +
                   (r.message.status ? QString::number(*r.message.status) : QStringLiteral("-")) +
                   QLatin1Char(' ') + r.message.text.value_or(QString());
    // An unsaved record gets no change marks, and neither does a new one, as it has no stored row
    // to compare with.
    if (!r.persistable)
        line += QStringLiteral(" unsaved");
    else if (r.rowKey)
        line += (r.rowChanged ? QStringLiteral(" row") : QString()) +
                (r.identitiesChanged ? QStringLiteral(" ids") : QString());
    return line;
}

// The rows and identity rows as the service stores them.
MergePlan runMerge(const std::vector<StoredMsg>& stored, const std::vector<QJsonObject>& incoming, int keep,
                   const std::vector<CachedIdentity>& extraIdentities = {}) {
    std::vector<CachedRow> rows;
    std::vector<CachedIdentity> identities;
    for (const StoredMsg& s : stored) {
        const MessageModelPtr m = MessageModel::fromJson(s.json);
        rows.push_back({s.rowKey, CachedColumns::of(*m)});
        // A client message id yields no identity row, so a message known only by that id adds
        // nothing here and is summarised with "[]".
        for (const QString& id : m->identityIds())
            identities.push_back({s.rowKey, id});
    }
    identities.insert(identities.end(), extraIdentities.begin(), extraIdentities.end());
    std::vector<MessageModel> messages;
    for (const QJsonObject& json : incoming)
        messages.push_back(*MessageModel::fromJson(json));
    return mergeCachedConversation(rows, identities, std::move(messages), keep);
}

// Must stay above kMergeCases: both are initialised at run time, in the order they are defined in
// this file, and the table copies this value.
const QString kHi = QStringLiteral("hi");

class MessageCacheMergeCases : public ::testing::TestWithParam<MergeCase> {};

TEST_P(MessageCacheMergeCases, KeepsTheExpectedRecords) {
    const MergeCase& c = GetParam();
    const MergePlan plan = runMerge(c.stored, c.incoming, c.keep);
    QStringList kept;
    for (const MergedRecord& r : plan.kept)
        kept << summaryOf(r);
    // Joined into one text so that a failure shows the whole list, with order, identities and
    // change marks, rather than the first record that differs.
    EXPECT_EQ(kept.join(QLatin1Char('\n')).toStdString(), c.expected.join(QLatin1Char('\n')).toStdString());
    EXPECT_EQ(plan.deletedRows, c.deleted);
    // The stored payloads here are made from decoded messages, so none may be reported as
    // unreadable.
    EXPECT_TRUE(plan.skipped.isEmpty());
}

// Stored messages come before incoming ones in each case. In the pending case, row 7 is known only
// by c1; the copy brings m1 and time 105 but no text, so "hello" stays, the key stays 7, and both
// the row and its identities need writing. In the joining case, one copy names m1 and x1, so rows
// 1 and 2 become one record under key 1, row 2 is deleted, and the later row's text wins. With
// keep at 2, times 30 and 20 stay and row 1, at time 10, goes.
const MergeCase kMergeCases[] = {
    {"NewMessagesAreSortedNewestFirst",
     {},
     {mergeMsg({{"message_id", "a"}, {"timestamp", 100}, {"text", "one"}}),
      mergeMsg({{"message_id", "b"}, {"timestamp", 300}, {"text", "three"}}),
      mergeMsg({{"message_id", "c"}, {"timestamp", 200}, {"text", "two"}})},
     {"b#new [b] st=- three", "c#new [c] st=- two", "a#new [a] st=- one"},
     {}},
    {"DuplicatesByIdBecomeOneRecordWithTheNewerValues",
     {},
     {mergeMsg({{"message_id", "m1"}, {"timestamp", 100}, {"text", "first"}}),
      mergeMsg({{"message_id", "m1"}, {"_id", "x1"}, {"timestamp", 100}, {"text", "second"}})},
     {"m1#new [m1,x1] st=- second"},
     {}},
    {"APendingRowMeetsItsServerCopyByClientId",
     {{7, mergeMsg({{"client_message_id", "c1"}, {"timestamp", 100}, {"text", "hello"}, {"status", 0}})}},
     {mergeMsg({{"message_id", "m1"}, {"client_message_id", "c1"}, {"timestamp", 105}, {"status", 1}})},
     {"m1#7 [m1] st=1 hello row ids"},
     {}},
    {"TiesGoBySortIdThenStoredRowThenNewRecord",
     // "k" twice as sort id without a shared key: once a message id, once a client id.
     {{4, mergeMsg({{"message_id", "k"}, {"timestamp", 100}, {"text", "by id"}})},
      {2, mergeMsg({{"client_message_id", "k"}, {"timestamp", 100}, {"text", "by client id"}})},
      {3, mergeMsg({{"message_id", "j"}, {"timestamp", 100}, {"text", "j"}})}},
     {mergeMsg({{"message_id", "new"}, {"client_message_id", "k2"}, {"timestamp", 100}, {"text", "later"}}),
      mergeMsg({{"client_message_id", "k"}, {"timestamp", 100}, {"text", "again"}})},
     {"j#3 [j] st=- j", "k#2 [] st=- again row", "k#4 [k] st=- by id", "new#new [new] st=- later"},
     {}},
    {"StatusNeverGoesBackAndFailedBeatsPending",
     {{1, mergeMsg({{"message_id", "read"}, {"timestamp", 40}, {"status", 2}})},
      {2, mergeMsg({{"message_id", "failed"}, {"timestamp", 30}, {"status", -1}})},
      {3, mergeMsg({{"message_id", "pending"}, {"timestamp", 20}, {"status", 0}})},
      {4, mergeMsg({{"message_id", "retried"}, {"timestamp", 10}, {"status", -1}})}},
     {mergeMsg({{"message_id", "read"}, {"status", 1}}), mergeMsg({{"message_id", "failed"}, {"status", 0}}),
      mergeMsg({{"message_id", "pending"}, {"status", -1}}),
      mergeMsg({{"message_id", "retried"}, {"status", 1}})},
     {"read#1 [read] st=2 ", "failed#2 [failed] st=-1 ", "pending#3 [pending] st=-1  row",
      "retried#4 [retried] st=1  row"},
     {}},
    {"EmptyAndNullValuesNeverErase",
     {{1, mergeMsg({{"message_id", "m1"}, {"timestamp", 10}, {"text", "kept"}, {"sender", "u9"}})}},
     {mergeMsg({{"message_id", "m1"}, {"text", ""}, {"sender", QJsonValue::Null}})},
     {"m1#1 [m1] st=- kept"},
     {}},
    {"UnidentifiedMessagesAreShownButNotStored",
     {},
     {mergeMsg({{"timestamp", 10}, {"text", "nobody"}}), mergeMsg({{"message_id", "m1"}, {"timestamp", 5}})},
     {"#new [] st=- nobody unsaved", "m1#new [m1] st=- "},
     {}},
    {"AnIncomingCopyJoinsTwoStoredRows",
     {{1, mergeMsg({{"message_id", "m1"}, {"timestamp", 10}, {"text", "from history"}})},
      {2, mergeMsg({{"_id", "x1"}, {"timestamp", 10}, {"text", "from the broker"}})}},
     {mergeMsg({{"message_id", "m1"}, {"_id", "x1"}})},
     {"m1#1 [m1,x1] st=- from the broker row ids"},
     {2}},
    {"TheCutDropsTheOldestRows",
     {{1, mergeMsg({{"message_id", "old"}, {"timestamp", 10}})},
      {2, mergeMsg({{"message_id", "mid"}, {"timestamp", 20}})}},
     {mergeMsg({{"message_id", "new"}, {"timestamp", 30}})},
     {"new#new [new] st=- ", "mid#2 [mid] st=- "},
     {1},
     2},
    {"AnUnchangedRowIsNotRewritten",
     {{5, mergeMsg({{"message_id", "m1"}, {"timestamp", 10}, {"text", kHi}})}},
     {mergeMsg({{"message_id", "m1"}, {"timestamp", 10}, {"text", kHi}})},
     {"m1#5 [m1] st=- hi"},
     {}},
};

// The case name becomes part of the test name, so it must be unique and use only letters and
// digits.
INSTANTIATE_TEST_SUITE_P(MessageCacheMerge, MessageCacheMergeCases, ::testing::ValuesIn(kMergeCases),
                         [](const auto& item) { return std::string(item.param.name); });

// A payload that no longer decodes is skipped and its row goes; identity rows of the
// conversation that point at no stored row are named for deletion.
TEST(MessageCacheMerge, UnreadableRowsAndStrayIdentitiesAreDropped) {
    // Rows 1 and 2 are written by hand because CachedColumns::of starts from a decoded message.
    // One payload is not JSON at all; the other is valid JSON but an array.
    std::vector<CachedRow> rows = {
        {1, {std::nullopt, 10, QStringLiteral("m1"), QByteArray("{not json")}},
        {2, {std::nullopt, 20, QStringLiteral("m2"), QByteArray("[1,2]")}},
        {3, CachedColumns::of(*MessageModel::fromJson(mergeMsg({{"message_id", "m3"}, {"timestamp", 30}})))}};
    // Row 1 is unreadable but still among the rows, so its identity is not a stray one. Row key 9
    // appears twice to show that it is named once.
    const std::vector<CachedIdentity> identities = {{1, QStringLiteral("m1")},
                                                    {3, QStringLiteral("m3")},
                                                    {9, QStringLiteral("gone")},
                                                    {9, QStringLiteral("gone2")},
                                                    {11, QStringLiteral("gone3")}};
    const MergePlan plan = mergeCachedConversation(rows, identities, {}, 500);
    // Stops the test here on a wrong count, since front() on an empty vector is undefined.
    ASSERT_EQ(plan.kept.size(), 1u);
    // No "row" or "ids" mark: dropping its neighbours does not cause the readable row to be
    // rewritten.
    EXPECT_EQ(summaryOf(plan.kept.front()), QStringLiteral("m3#3 [m3] st=- "));
    EXPECT_EQ(plan.deletedRows, (std::vector<qint64>{1, 2}));
    EXPECT_EQ(plan.strayIdentityRows, (std::vector<qint64>{9, 11}));
    ASSERT_EQ(plan.skipped.size(), 2);
    // Only the prefix is compared, which leaves the wording of the decoding error free.
    EXPECT_TRUE(plan.skipped[0].startsWith(QStringLiteral("row 1: ")));
    EXPECT_EQ(plan.skipped[1], QStringLiteral("row 2: payload is not a JSON object"));
}

} // namespace
