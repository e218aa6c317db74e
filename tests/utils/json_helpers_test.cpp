/*
 * Checks the text helpers at the edges where a plain Qt call or a simpler parser would give
 * another answer: trimming, ISO-8601 times, typed reads from a JSON object, and JSON text written
 * in insertion order. Absent or unusable text is expected to come back as an empty optional, while
 * a JSON value of the wrong type must throw an error that carries its key path. The writer is
 * checked by its exact bytes, because a comparison of parsed objects cannot see key order. The
 * tests share no state, so they can run in any order.
 */
#include "utils/iso_date_time.h"
#include "utils/json_reader.h"
#include "utils/ordered_json.h"
#include "utils/unicode_trim.h"

#include <QDateTime>
#include <QJsonDocument>
#include <gtest/gtest.h>

using namespace korva;

namespace {
// Malformed text gives an empty object here, not an error, so a typo in a test's JSON shows up as
// missing keys.
QJsonObject parse(const char* text) {
    return QJsonDocument::fromJson(QByteArray(text)).object();
}
} // namespace

// Trimming removes Unicode white space and the byte-order mark, which Qt's trimmed() keeps.
TEST(UnicodeTrim, RemovesUnicodeSpaceAndBom) {
    // Only the ends are trimmed: the space between a and b stays.
    EXPECT_EQ(unicodeTrim(u"\ufeff\u00a0 a b\u3000\u2009\n"), QStringLiteral("a b"));
    // The zero-width space stops the trimming at the first character, so the ordinary space behind
    // it stays too.
    EXPECT_EQ(unicodeTrim(u"\u200b x"),
              QString::fromUtf16(u"\u200b x")); // zero-width space is no white space
    // Text that trims to nothing counts as absent, the same result as for no text at all.
    EXPECT_EQ(nonEmptyTrimmed(QString::fromUtf16(u" \ufeff ")), std::nullopt);
    EXPECT_EQ(nonEmptyTrimmed(std::nullopt), std::nullopt);
    EXPECT_EQ(nonEmptyTrimmed(QStringLiteral(" 0912 ")), QStringLiteral("0912"));
}

// ISO-8601 times in milliseconds, floored from the microsecond; garbage gives none.
TEST(IsoDateTime, ParsesAndFloorsToTheMillisecond) {
    // Times before 1970 tell flooring from truncation: 23:59:59.9995 is half a millisecond before
    // zero, so flooring gives -1 where truncation would give 0. Offsets are subtracted: 05:04:05
    // at +02:00 and 01:34:05 at -0130 are both 03:04:05 UTC.
    const struct {
        const char16_t* text;
        std::optional<qint64> ms;
    } cases[] = {
        {u"2024-01-02T03:04:05.678Z", 1704164645678},
        {u"1970-01-01T00:00:01.000Z", 1000},
        {u"1970-01-01T00:00:00Z", 0},
        {u"1969-12-31T23:59:59.9995Z", -1},
        {u"1969-12-31T23:59:59.999999999Z", -1},
        {u"2024-01-02T03:04:05.678999Z", 1704164645678},
        {u"2024-01-02T03:04:05.6789999Z", 1704164645678},
        {u"2024-01-02T03:04:05.5z", 1704164645500},
        {u"2024-01-02T05:04:05.678+02:00", 1704164645678},
        {u"2024-01-02T01:34:05.678-0130", 1704164645678},
        {u"2024-01-02T04:04:05.678+01", 1704164645678},
        {u"2024-01-02 03:04:05Z", 1704164645000},
        {u"2024-01-02T03:04Z", 1704164640000},
        {u"2024-02-29T00:00:00Z", 1709164800000},
        {u"yesterday", std::nullopt},
        {u"", std::nullopt},
        {u"2024-02-30T00:00:00Z", std::nullopt},
        {u"2024-13-01T00:00:00Z", std::nullopt},
        {u"2024-01-02T24:00:00Z", std::nullopt},
        {u"2024-01-02T03:04:05.Z", std::nullopt},
        {u"2024-01-02T03:04:05Zjunk", std::nullopt},
        {u"2024-1-2T03:04:05Z", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(parseIso8601ToMs(QStringView(c.text)), c.ms) << QString::fromUtf16(c.text).toStdString();
}

// Without a zone designator the text is local time.
TEST(IsoDateTime, NoZoneMeansLocalTime) {
    // Qt computes the expected value in the machine's own zone, so the test holds wherever it
    // runs.
    const qint64 expected =
        QDateTime(QDate(2024, 6, 1), QTime(12, 30, 15, 250), Qt::LocalTime).toMSecsSinceEpoch();
    EXPECT_EQ(parseIso8601ToMs(u"2024-06-01T12:30:15.250"), expected);
    // A date alone means local midnight, not midnight UTC.
    EXPECT_EQ(parseIso8601ToMs(u"2024-06-01"),
              QDateTime(QDate(2024, 6, 1), QTime(0, 0), Qt::LocalTime).toMSecsSinceEpoch());
}

// An integral number is one without a fraction part, however it is written.
TEST(JsonReader, IntegersAndTypeErrorsNameTheKey) {
    // "g" is 2^53 + 1, which a double cannot hold: a read by way of double would give
    // 9007199254740992.
    const QJsonObject o = parse(R"({"a": 200, "b": 200.0, "c": 1e3, "d": 1.5, "e": "7", "f": null,
                                   "g": 9007199254740993, "h": 0, "i": -4, "j": 1e300, "t": true})");
    const JsonReader r(o, QLatin1String("Root"));
    EXPECT_EQ(r.integer(QLatin1String("a")), 200);
    EXPECT_EQ(r.integer(QLatin1String("b")), 200);
    EXPECT_EQ(r.integer(QLatin1String("c")), 1000);
    // An explicit null reads like a missing key, without an error.
    EXPECT_EQ(r.integer(QLatin1String("f")), std::nullopt);
    EXPECT_EQ(r.integer(QLatin1String("missing")), std::nullopt);
    EXPECT_EQ(r.integer(QLatin1String("g")), 9007199254740993LL);
    EXPECT_EQ(r.integer(QLatin1String("h")), 0);
    EXPECT_EQ(r.integer(QLatin1String("i")), -4);
    // A fraction, a string, a whole number beyond 64 bits and a boolean: each must throw, not be
    // converted or clamped.
    for (const char* bad : {"d", "e", "j", "t"}) {
        try {
            (void)r.integer(QLatin1String(bad));
            ADD_FAILURE() << bad << " read as an integer";
        } catch (const JsonDecodeError& e) {
            EXPECT_EQ(e.keyPath(), QStringLiteral("Root.") + QLatin1String(bad));
        }
    }
    EXPECT_THROW((void)r.text(QLatin1String("a")), JsonDecodeError);
    EXPECT_THROW((void)r.boolean(QLatin1String("e")), JsonDecodeError);
    EXPECT_THROW((void)r.list(QLatin1String("t")), JsonDecodeError);
}

// The writer keeps insertion order, writes compact UTF-8 and escapes only what JSON needs.
TEST(OrderedJson, CompactOrderedText) {
    // "z" goes in before "a" because a QJsonObject would sort them; only a writer that keeps
    // insertion order passes.
    OrderedJson inner = OrderedJson::object();
    inner.add(QLatin1String("z"), qint64(1));
    // A default-constructed value is written as null.
    inner.add(QLatin1String("a"), OrderedJson());
    OrderedJson o = OrderedJson::object();
    o.add(QLatin1String("type"), QStringLiteral("text"));
    o.add(QLatin1String("language"), QStringLiteral("en"));
    o.add(QLatin1String("esc"), QString::fromUtf16(u"q\"b\\/\n\t\u0001é中😀"));
    o.add(QLatin1String("n"), -3.25);
    o.add(QLatin1String("whole"), 2.0);
    o.add(QLatin1String("list"), OrderedJson(QStringList{QStringLiteral("x"), QStringLiteral("y")}));
    o.add(QLatin1String("inner"), std::move(inner));
    o.add(QLatin1String("f"), false);
    const QByteArray text = o.toJsonText();
    EXPECT_EQ(text, QByteArray(R"({"type":"text","language":"en","esc":"q\"b\\/\n\t\u0001é中😀","n":-3.25,)"
                               R"("whole":2,"list":["x","y"],"inner":{"z":1,"a":null},"f":false})"));
    // What it writes is JSON that Qt reads back to the same values.
    QJsonParseError error{};
    const QJsonDocument back = QJsonDocument::fromJson(text, &error);
    ASSERT_EQ(error.error, QJsonParseError::NoError);
    // This equality ignores key order, so the keys are compared separately below.
    EXPECT_EQ(back.object(), o.toJsonObject());
    EXPECT_EQ(o.keys(), (QStringList{"type", "language", "esc", "n", "whole", "list", "inner", "f"}));
}

// Objects inside arrays keep their order too, and so do objects built from a field list.
TEST(OrderedJson, ObjectsInsideArraysKeepTheirOrder) {
    OrderedJson item = OrderedJson::object();
    item.add(QLatin1String("b"), 1);
    item.add(QLatin1String("a"), 2);
    OrderedJson list = OrderedJson::array();
    list.append(std::move(item));
    OrderedJson o = OrderedJson::object();
    o.add(QLatin1String("list"), std::move(list));
    EXPECT_EQ(o.toJsonText(), QByteArray(R"({"list":[{"b":1,"a":2}]})"));

    const OrderedJson fields =
        OrderedJson::object({{QStringLiteral("z"), 1},
                             {QStringLiteral("y"), QStringLiteral("t")},
                             {QStringLiteral("z"), 3}}); // the repeated key keeps its first place
    EXPECT_EQ(fields.toJsonText(), QByteArray(R"({"z":3,"y":"t"})"));
    EXPECT_EQ(fields,
              OrderedJson::object({{QStringLiteral("z"), 3}, {QStringLiteral("y"), QStringLiteral("t")}}));
    // Equality counts order: the same pairs the other way round are not equal.
    EXPECT_FALSE(fields ==
                 OrderedJson::object({{QStringLiteral("y"), QStringLiteral("t")}, {QStringLiteral("z"), 3}}));
}

// A lone surrogate cannot be UTF-8: it is written as an escape, keeping the text valid.
TEST(OrderedJson, LoneSurrogateIsEscaped) {
    // A high surrogate without its low half, unlike the complete pair of an emoji, which is
    // written as plain UTF-8.
    QString s = QStringLiteral("a");
    s.append(QChar(0xD83D));
    const QByteArray text = OrderedJson(s).toJsonText();
    EXPECT_EQ(text, QByteArray(R"("a\ud83d")"));
}
