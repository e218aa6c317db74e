/*
 * Maps free channel texts to a channel value and channel values back to fixed names. Each
 * candidate is trimmed, lower-cased and tested against rules in a fixed order, and the first
 * candidate that gives a known channel ends the search. No state is kept between calls.
 */
#include "utils/korva_channel.h"

#include "utils/unicode_trim.h"

namespace korva {
namespace {

// The token stands at the start of the text or right after anything but a lower-case
// ASCII letter; nothing is required after it ("lineapp" has it, "online" has not).
bool _hasChannelToken(const QString& text, QLatin1String token) {
    // A refused hit doesn't end the search: in "online line" the hit at 2 follows "n", but the one
    // at 7 follows a blank and counts.
    for (qsizetype at = text.indexOf(token); at >= 0; at = text.indexOf(token, at + 1)) {
        if (at == 0)
            return true;
        const char16_t before = text[at - 1].unicode();
        if (before < u'a' || before > u'z')
            return true;
    }
    return false;
}

KorvaChannel _matchChannel(const std::optional<QString>& raw) {
    // Lower-casing must come before the tests, which are case-sensitive. An absent text and a
    // blank one both end up empty.
    const QString text = raw ? unicodeTrim(*raw).toLower() : QString();
    if (text.isEmpty())
        return KorvaChannel::unknown;
    // Tested first, so a text naming both, such as "line-whatsapp", gives whatsapp.
    if (text.contains(QLatin1String("whatsapp")) || text == QLatin1String("waba"))
        return KorvaChannel::whatsapp;
    if (_hasChannelToken(text, QLatin1String("line")))
        return KorvaChannel::line;
    // "web-site" matches, but "website" doesn't, as its token follows a "b".
    if (text == QLatin1String("dire21") || text == QLatin1String("widget") ||
        _hasChannelToken(text, QLatin1String("site")))
        return KorvaChannel::site;
    return KorvaChannel::unknown;
}

} // namespace

KorvaChannel resolveChannel(const std::optional<QString>& first, const std::optional<QString>& second,
                            const std::optional<QString>& requestChannel) {
    if (const KorvaChannel c = _matchChannel(first); c != KorvaChannel::unknown)
        return c;
    if (const KorvaChannel c = _matchChannel(second); c != KorvaChannel::unknown)
        return c;
    return _matchChannel(requestChannel);
}

QString korvaChannelName(KorvaChannel channel) {
    switch (channel) {
    case KorvaChannel::whatsapp:
        return QStringLiteral("whatsapp");
    case KorvaChannel::line:
        return QStringLiteral("line");
    case KorvaChannel::site:
        return QStringLiteral("site");
    case KorvaChannel::unknown:
        break;
    }
    return QStringLiteral("unknown");
}

QString korvaChannelText(KorvaChannel channel) {
    return QStringLiteral("KorvaChannel.") + korvaChannelName(channel);
}

} // namespace korva
