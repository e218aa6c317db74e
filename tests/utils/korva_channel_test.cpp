/*
 * Runs tables of texts through resolveChannel and compares the KorvaChannel that comes back, first
 * with one text and then with three. A last test pins the number and the printed name behind each
 * enumerator. The tables are plain data walked by a loop, so a new rule is covered by adding a
 * row, and nothing is shared between the tests.
 */
#include "utils/korva_channel.h"

#include <gtest/gtest.h>

#include <optional>

using namespace korva;

namespace {
using Opt = std::optional<QString>;
// Always gives an optional that holds a string, so t(u"") is an empty text while std::nullopt is
// no text at all; the tables test both.
Opt t(const char16_t* s) {
    return QString::fromUtf16(s);
}

// The three texts stand in the order resolveChannel takes them, which is also their order of
// precedence.
struct ChannelCase {
    Opt first, second, requestChannel;
    KorvaChannel expected;
};
} // namespace

// One text alone: case and surrounding blanks never matter; "waba", "dire21" and "widget"
// must be the whole text, "whatsapp" may stand anywhere, "line" and "site" must start a word.
TEST(KorvaChannel, ClassifiesSingleTexts) {
    // "waba_line" is not "waba" as a whole, so it falls through to "line", where the underscore
    // before it counts as a word start. "online" fails because a letter stands before "line",
    // while "lineapp" passes because nothing is asked of what follows. The rows with two channel
    // words fix the precedence inside one text: whatsapp before line, line before site.
    const struct {
        Opt text;
        KorvaChannel expected;
    } cases[] = {
        {std::nullopt, KorvaChannel::unknown},
        {t(u""), KorvaChannel::unknown},
        {t(u" \t\u00a0\ufeff"), KorvaChannel::unknown},
        {t(u" WhatsApp "), KorvaChannel::whatsapp},
        {t(u"my_whatsapp_channel"), KorvaChannel::whatsapp},
        {t(u"WABA"), KorvaChannel::whatsapp},
        {t(u"\ufeffwaba\u00a0"), KorvaChannel::whatsapp},
        {t(u"waba_line"), KorvaChannel::line},
        {t(u"wabax"), KorvaChannel::unknown},
        {t(u"LINE"), KorvaChannel::line},
        {t(u"line_official"), KorvaChannel::line},
        {t(u"line-oa"), KorvaChannel::line},
        {t(u"lineapp"), KorvaChannel::line},
        {t(u"my line"), KorvaChannel::line},
        {t(u"2line"), KorvaChannel::line},
        {t(u"\u00e9line"), KorvaChannel::line}, // a non-ASCII letter is a word boundary
        {t(u"online"), KorvaChannel::unknown},
        {t(u"pipeline"), KorvaChannel::unknown},
        {t(u"whatsapp line"), KorvaChannel::whatsapp},
        {t(u"Dire21"), KorvaChannel::site},
        {t(u"Widget"), KorvaChannel::site},
        {t(u"dire21-widget"), KorvaChannel::unknown},
        {t(u"site"), KorvaChannel::site},
        {t(u"web-site"), KorvaChannel::site},
        {t(u"site_widget"), KorvaChannel::site},
        {t(u"website"), KorvaChannel::unknown},
        {t(u"line site"), KorvaChannel::line},
        {t(u"telegram"), KorvaChannel::unknown},
    };
    for (const auto& c : cases)
        EXPECT_EQ(resolveChannel(c.text), c.expected)
            << c.text.value_or(QStringLiteral("<none>")).toStdString();
}

// The first of the three texts that names a known channel wins, even over a later one.
TEST(KorvaChannel, FirstKnownTextWins) {
    // An absent, blank or unrecognised text is passed over: "telegram" gives nothing, so "LINE"
    // decides and "whatsapp" is not reached. The first row shows the texts are judged one by one,
    // since joined together they would contain "whatsapp".
    const ChannelCase cases[] = {
        {t(u"dire21"), t(u"whatsapp"), std::nullopt, KorvaChannel::site},
        {std::nullopt, t(u""), t(u"waba"), KorvaChannel::whatsapp},
        {t(u"telegram"), t(u"sms"), std::nullopt, KorvaChannel::unknown},
        {t(u"telegram"), t(u"LINE"), t(u"whatsapp"), KorvaChannel::line},
        {t(u"  "), std::nullopt, t(u"widget"), KorvaChannel::site},
        {std::nullopt, std::nullopt, std::nullopt, KorvaChannel::unknown},
        {t(u"whatsapp"), t(u"line"), t(u"site"), KorvaChannel::whatsapp},
    };
    for (const auto& c : cases)
        EXPECT_EQ(resolveChannel(c.first, c.second, c.requestChannel), c.expected)
            << c.first.value_or(QStringLiteral("<none>")).toStdString() << " / "
            << c.second.value_or(QStringLiteral("<none>")).toStdString() << " / "
            << c.requestChannel.value_or(QStringLiteral("<none>")).toStdString();
}

// The indices are fixed (other code branches on their order) and so are the names.
TEST(KorvaChannel, OrderAndNames) {
    // Zero is whatsapp, so a value-initialised KorvaChannel does not mean unknown.
    EXPECT_EQ(int(KorvaChannel::whatsapp), 0);
    EXPECT_EQ(int(KorvaChannel::line), 1);
    EXPECT_EQ(int(KorvaChannel::site), 2);
    EXPECT_EQ(int(KorvaChannel::unknown), 3);
    EXPECT_EQ(korvaChannelName(KorvaChannel::whatsapp), QStringLiteral("whatsapp"));
    EXPECT_EQ(korvaChannelName(KorvaChannel::line), QStringLiteral("line"));
    EXPECT_EQ(korvaChannelName(KorvaChannel::site), QStringLiteral("site"));
    EXPECT_EQ(korvaChannelName(KorvaChannel::unknown), QStringLiteral("unknown"));
    // Unlike the name, this form carries the type name in front.
    EXPECT_EQ(korvaChannelText(KorvaChannel::line), QStringLiteral("KorvaChannel.line"));
}
