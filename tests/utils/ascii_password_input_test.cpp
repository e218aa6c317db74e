// The password key mapping: the same ASCII password from the same keys on any layout or
// input mode, the rewrite of arriving text, and the insertion and length rules.
#include "utils/ascii_password_input.h"

#include <gtest/gtest.h>

namespace korva {
namespace {

using namespace password_input;

std::optional<QString> press(int qtKey, Qt::KeyboardModifiers mods, quint32 scan, const QString& text,
                             bool caps) {
    const PasswordKeyIdentity key = identifyKey(qtKey, mods, scan, text);
    return characterForKey(caps, text, key, mods.testFlag(Qt::ShiftModifier));
}

struct KeyRow {
    const char* layout;
    int qtKey;
    Qt::KeyboardModifiers mods;
    quint32 scan; // 0: a synthesized event without a place
    const char16_t* text;
    bool caps;
    const char* expected; // nullptr: none (left to the field)
};

#ifndef _WIN32
// X11 keycodes: digit row 10..19, Q row 24.., A row 38.., Z row 52.., ";" 47, "," 59, space 65.
constexpr Qt::KeyboardModifiers kNone = Qt::NoModifier;
constexpr Qt::KeyboardModifiers kShift = Qt::ShiftModifier;
constexpr Qt::KeyboardModifiers kPad = Qt::KeypadModifier;

TEST(AsciiPasswordKeys, SameCharactersOnEveryLayout) {
    const KeyRow rows[] = {
        // US
        {"us", Qt::Key_2, kNone, 11, u"2", false, "2"},
        {"us", Qt::Key_At, kShift, 11, u"@", false, "@"},
        {"us caps", Qt::Key_2, kNone, 11, u"2", true, "2"},
        {"us", Qt::Key_A, kNone, 38, u"a", false, "a"},
        {"us", Qt::Key_A, kShift, 38, u"A", false, "A"},
        {"us caps", Qt::Key_A, kNone, 38, u"A", true, "A"},
        {"us caps+shift", Qt::Key_A, kShift, 38, u"a", true, "a"},
        {"us", Qt::Key_Minus, kNone, 20, u"-", false, "-"},
        {"us", Qt::Key_Underscore, kShift, 20, u"_", false, "_"},
        {"us", Qt::Key_QuoteDbl, kShift, 48, u"\"", false, "\""},
        {"us", Qt::Key_Bar, kShift, 51, u"|", false, "|"},
        {"us", Qt::Key_Space, kNone, 65, u" ", false, " "},
        // French AZERTY: the digit row gives digits, letters follow their labels.
        {"azerty", Qt::Key_Eacute, kNone, 11, u"é", false, "2"},
        {"azerty", Qt::Key_2, kShift, 11, u"2", false, "@"},
        {"azerty", Qt::Key_Ampersand, kNone, 10, u"&", false, "1"},
        {"azerty", Qt::Key_A, kNone, 24, u"a", false, "a"},
        {"azerty", Qt::Key_Q, kNone, 38, u"q", false, "q"},
        {"azerty", Qt::Key_Comma, kNone, 58, u",", false, ","},
        {"azerty", Qt::Key_Question, kShift, 58, u"?", false, "?"},
        // German QWERTZ: "ß" sits at the US minus place.
        {"qwertz", Qt::Key_ssharp, kNone, 20, u"ß", false, "-"},
        {"qwertz", Qt::Key_Z, kNone, 29, u"z", false, "z"},
        // Russian: letters by their US place, signs by their place.
        {"russian", 0x0424, kNone, 38, u"ф", false, "a"},
        {"russian caps", 0x0424, kNone, 38, u"Ф", true, "A"},
        {"russian", 0x0416, kNone, 47, u"ж", false, ";"},
        {"russian", 0x0416, kShift, 47, u"Ж", false, ":"},
        {"russian", 0x0411, kNone, 59, u"б", false, ","},
        // A full-width input mode: full-width characters come out as ASCII.
        {"full width", Qt::Key_2, kNone, 11, u"２", false, "2"},
        {"full width", Qt::Key_At, kShift, 11, u"＠", false, "@"},
        {"full width", Qt::Key_Exclam, kShift, 10, u"！", false, "!"},
        {"full width", Qt::Key_Space, kNone, 65, u"\u3000", false, " "},
        {"full width", Qt::Key_Minus, kNone, 20, u"ー", false, "-"},
        // Japanese JIS yen key.
        {"jis", Qt::Key_yen, kNone, 132, u"¥", false, "$"},
        // Numpad: the digit whatever Shift says.
        {"numpad", Qt::Key_7, kPad, 79, u"7", false, "7"},
        {"numpad shift", Qt::Key_7, kPad | kShift, 79, u"7", false, "7"},
        {"numpad", Qt::Key_Plus, kPad, 86, u"+", false, "+"},
        {"numpad", Qt::Key_Asterisk, kPad, 63, u"*", false, "*"},
        {"numpad", Qt::Key_Slash, kPad, 106, u"/", false, "/"},
        {"numpad", Qt::Key_Minus, kPad, 82, u"-", false, "-"},
        {"numpad", Qt::Key_Period, kPad, 91, u".", false, "."},
        {"numpad de", Qt::Key_Comma, kPad, 91, u",", false, "."},
        {"numpad", Qt::Key_Equal, kPad, 125, u"=", false, "="},
        {"numpad off", Qt::Key_Home, kPad, 79, u"", false, nullptr},
        // Keys with no character stay with the field.
        {"arrow", Qt::Key_Left, kNone, 113, u"", false, nullptr},
        {"f5", Qt::Key_F5, kNone, 71, u"", false, nullptr},
        {"chinese text", Qt::Key_unknown, kNone, 0, u"中", false, nullptr},
        {"accented", Qt::Key_Egrave, kNone, 0, u"è", false, nullptr},
        {"control char", Qt::Key_Escape, kNone, 9, u"\x1b", false, nullptr},
        // Synthesized events without a place: the Qt key decides.
        {"synthetic", Qt::Key_5, kNone, 0, u"", false, "5"},
        {"synthetic", Qt::Key_Period, kNone, 0, u"", false, "."},
        {"synthetic", Qt::Key_Percent, kShift, 0, u"%", false, "%"},
    };
    for (const KeyRow& row : rows) {
        SCOPED_TRACE(std::string(row.layout) + " key " + std::to_string(row.qtKey));
        const auto got = press(row.qtKey, row.mods, row.scan, QString::fromUtf16(row.text), row.caps);
        if (row.expected)
            EXPECT_EQ(got, QString::fromUtf8(row.expected));
        else
            EXPECT_FALSE(got.has_value()) << got->toStdString();
    }
}
#endif

// Every one of the 38 rows, with and without Shift; Caps Lock changes none of them.
TEST(AsciiPasswordKeys, TableRows) {
    const char* plain = "1234567890-=[]\\;',./` 0123456789+-*/.=";
    const char* shifted = "!@#$%^&*()_+{}|:\"<>?~ 0123456789+-*/.=";
    int rows = 0;
    for (int k = int(PasswordKey::digit1); k <= int(PasswordKey::numpadEqual); ++k, ++rows) {
        const auto key = PasswordKey(k);
        const int i = k - int(PasswordKey::digit1);
        ASSERT_TRUE(tableCharacters(key).has_value());
        for (bool caps : {false, true}) {
            EXPECT_EQ(characterForKey(caps, QString(), {key, QChar()}, false),
                      QString(QChar::fromLatin1(plain[i])));
            EXPECT_EQ(characterForKey(caps, QString(), {key, QChar()}, true),
                      QString(QChar::fromLatin1(shifted[i])));
        }
    }
    EXPECT_EQ(rows, 38);
    EXPECT_FALSE(tableCharacters(PasswordKey::none).has_value());
}

TEST(AsciiPasswordKeys, RuneEdges) {
    const std::pair<char32_t, const char*> rows[] = {
        {0x001F, nullptr}, {0x0020, " "}, {0x007E, "~"},     {0x007F, nullptr}, {0xFF00, nullptr},
        {0xFF01, "!"},     {0xFF21, "A"}, {0xFF5E, "~"},     {0xFF5F, nullptr}, {0x00A5, "$"},
        {0xFFE5, "$"},     {0x3000, " "}, {0x00E9, nullptr}, {0x4E2D, nullptr}, {0x1F600, nullptr},
    };
    for (const auto& [point, expected] : rows) {
        SCOPED_TRACE(uint32_t(point));
        const auto got = normalizeRune(point);
        if (expected)
            EXPECT_EQ(got, QString::fromLatin1(expected));
        else
            EXPECT_FALSE(got.has_value());
    }
}

TEST(AsciiPasswordKeys, TextNormalisation) {
    EXPECT_EQ(normalizeText(QStringLiteral("ＡＢＣ１２３￥中")), QStringLiteral("ABC123$"));
    EXPECT_EQ(normalizeText(QStringLiteral("pa\u3000ss\u00e9\t\n")), QStringLiteral("pa ss"));
    // A surrogate pair is one code point (dropped); a lone surrogate is dropped alone.
    QString text = QStringLiteral("a");
    text += QChar(0xD83D);
    text += QChar(0xDE00);
    text += QLatin1Char('b');
    text += QChar(0xD83D);
    text += QLatin1Char('c');
    text += QChar(0xDE00);
    EXPECT_EQ(normalizeText(text), QStringLiteral("abc"));
}

TEST(AsciiPasswordKeys, InsertionAndLimits) {
    const QString full(kMaxLength, QLatin1Char('x'));
    // At the caret, at the end without a selection, over a selection.
    EXPECT_EQ(insertCharacter({QStringLiteral("abcd"), 2, 2}, QStringLiteral("Z"))->text,
              QStringLiteral("abZcd"));
    EXPECT_EQ(insertCharacter({QStringLiteral("abcd"), -1, -1}, QStringLiteral("Z"))->text,
              QStringLiteral("abcdZ"));
    const auto replaced = insertCharacter({QStringLiteral("abcd"), 3, 1}, QStringLiteral("Z"));
    EXPECT_EQ(replaced->text, QStringLiteral("aZd"));
    EXPECT_EQ(replaced->selectionStart, 2);
    EXPECT_EQ(replaced->selectionEnd, 2);
    EXPECT_EQ(insertCharacter({QStringLiteral("ab"), 9, 9}, QStringLiteral("Z"))->text,
              QStringLiteral("abZ"));
    // At 32 nothing more goes in, but a selection is replaced.
    EXPECT_FALSE(insertCharacter({full, 32, 32}, QStringLiteral("y")).has_value());
    EXPECT_EQ(insertCharacter({full, 0, 1}, QStringLiteral("y"))->text, QStringLiteral("y") + full.mid(1));

    // The formatter leaves a composition alone and moves the caret to the end on a change.
    const PasswordEditValue composing{QStringLiteral("ｎｉ"), 2, 2, 0, 2};
    EXPECT_EQ(formatEdit(composing), composing);
    const PasswordEditValue pasted = formatEdit({QStringLiteral("ａｂ中c"), 1, 1});
    EXPECT_EQ(pasted.text, QStringLiteral("abc"));
    EXPECT_EQ(pasted.selectionEnd, 3);
    const PasswordEditValue same{QStringLiteral("abc"), 1, 1};
    EXPECT_EQ(formatEdit(same), same);

    // 40 pasted into an empty field keep 32; at 32 without a selection the old text stays.
    const PasswordEditValue forty{QString(40, QLatin1Char('p')), 40, 40};
    EXPECT_EQ(limitLength({}, forty).text, QString(32, QLatin1Char('p')));
    const PasswordEditValue atLimit{full, 32, 32};
    EXPECT_EQ(limitLength(atLimit, {full + QStringLiteral("y"), 33, 33}), atLimit);
    const PasswordEditValue selected{full, 0, 4};
    EXPECT_EQ(limitLength(selected, {full + QStringLiteral("yy"), 34, 34}).text.size(), 32);
}

} // namespace
} // namespace korva
