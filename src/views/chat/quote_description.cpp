/*
 * Turns a quoted message into what its box shows: a body kind, a label, a URL and a key for the
 * audio player. forComposer() and forBubble() share describeFound() and differ in the URL they
 * pass in and in how they build the key. The tap functions read the message's type again,
 * independent of the description.
 */
#include "views/chat/quote_description.h"

#include "l10n/app_translations.h"

namespace korva {

namespace {

bool isMedia(const QString& kind) {
    return kind == QLatin1String("image") || kind == QLatin1String("video");
}

QString srcOf(const MessageModel& m) {
    return m.metadata && m.metadata->src ? *m.metadata->src : QString();
}

QString srcElseText(const MessageModel& m) {
    const QString src = srcOf(m);
    return !src.isEmpty() ? src : m.text.value_or(QString());
}

// The label and body of a found quote: its text, its media at mediaUrl, or its audio at
// mediaUrl (none there: empty). True for audio, whose player the caller names.
bool describeFound(QuoteDescription& d, const MessageModel& q, QString mediaUrl) {
    using Body = QuoteDescription::Body;
    d.label = QuoteDescription::nameLabel(q);
    const QString kind = q.resolvedType();
    if (kind == QLatin1String("text")) {
        d.body = Body::text;
        d.text = q.text.value_or(QString());
        return false;
    }
    // Set after the text branch, so a text quote carries no URL. Every kind that is neither text
    // nor media is handled as audio below.
    d.url = std::move(mediaUrl);
    if (isMedia(kind)) {
        d.body = Body::media;
        d.mediaKind = kind;
        return false;
    }
    d.body = d.url.isEmpty() ? Body::empty : Body::audio;
    return true;
}

} // namespace

QString QuoteDescription::nameLabel(const MessageModel& q) {
    if (!q.senderFullname || q.senderFullname->isEmpty())
        return {};
    return *q.senderFullname + QChar(0xFF1A);
}

QString QuoteDescription::shortenedId(const QString& id) {
    if (id.size() <= 20)
        return id;
    return id.left(20) + QChar(0x2026);
}

QString QuoteDescription::durationText(std::optional<qint64> ms) {
    if (!ms || *ms < 1)
        return QStringLiteral("...");
    // Whole seconds, never minutes: 65999 ms gives "65s" and 999 ms gives "0s".
    return QString::number(*ms / 1000) + QLatin1Char('s');
}

std::optional<QuoteDescription> QuoteDescription::forComposer(const MessageModelPtr& q) {
    if (!q)
        return std::nullopt;
    QuoteDescription d;
    // The fixed prefix keeps the composer's player apart from one under a bubble that plays the
    // same URL, because the playing flag is kept per key.
    if (describeFound(d, *q, srcElseText(*q)))
        d.playerKey = QStringLiteral("__input__") + d.url;
    return d;
}

QuoteDescription QuoteDescription::forBubble(const MessageModelPtr& q, const QString& quotedId,
                                             const QString& ownerId) {
    QuoteDescription d;
    // No message was found for the id; url and playerKey stay empty, so there is nothing to play
    // or open.
    if (!q) {
        d.body = Body::notFound;
        d.text = AppTranslations::tr(QStringLiteral("quote_not_found")) + QStringLiteral(" (") +
                 shortenedId(quotedId) + QLatin1Char(')');
        return d;
    }
    // No fallback to the text here.
    if (describeFound(d, *q, srcOf(*q)))
        d.playerKey = d.url.isEmpty() ? QString() : ownerId + QLatin1Char('_') + d.url;
    return d;
}

QuoteTapAction quoteTapAction(const MessageModelPtr& found, bool longPressOrSecondary) {
    if (!found)
        return QuoteTapAction::nothing;
    if (longPressOrSecondary)
        return QuoteTapAction::scrollTo;
    const QString kind = found->resolvedType();
    if (isMedia(kind))
        return QuoteTapAction::openMedia;
    if (kind == QLatin1String("audio"))
        return QuoteTapAction::nothing; // the compact player inside takes its own taps
    return QuoteTapAction::scrollTo;
}

QString quotedMediaUrl(const MessageModel& q) {
    const QString kind = q.resolvedType();
    if (!isMedia(kind))
        return {};
    // Media without a src opens its text as the URL, as in the composer and unlike the URL
    // forBubble() stores.
    return srcElseText(q);
}

} // namespace korva
