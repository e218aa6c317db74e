#pragma once

// What a quote shows, in the composer and under a bubble: one pure description that both
// the painted quote box and the composer's preview follow.

#include "models/message_model.h"

#include <QString>

#include <optional>

namespace korva {

struct QuoteDescription {
    enum class Body { notFound, text, media, audio, empty };
    enum class Place { composer, bubble };

    Body body = Body::empty;
    QString label;     // "name：" or "" (no label)
    QString text;      // the text body; the not-found text
    QString mediaKind; // "image" or "video" for media
    QString url;       // media or audio URL ("" when none)
    QString playerKey; // the compact audio player's key

    // The composer's preview of the quoted message (none: nothing to show).
    static std::optional<QuoteDescription> forComposer(const MessageModelPtr& quoted);
    // The box under a bubble: the found message (or none), the quoted id and the owner's id.
    static QuoteDescription forBubble(const MessageModelPtr& found, const QString& quotedId,
                                      const QString& ownerId);

    // The quoted id as the not-found text shows it: whole up to 20 UTF-16 units, else the
    // first 20 and "…".
    static QString shortenedId(const QString& id);
    // "name：" when the sender's full name is not empty.
    static QString nameLabel(const MessageModel& quoted);
    // The compact player's duration: "..." without one (or under 1 ms), else whole seconds.
    static QString durationText(std::optional<qint64> ms);
};

// What a tap on a bubble's quote box does.
enum class QuoteTapAction { nothing, openMedia, scrollTo };
// A tap on the box outside its compact player; the player's own rect is hit first.
QuoteTapAction quoteTapAction(const MessageModelPtr& found, bool longPressOrSecondary);

// The URL a quoted message's media opens: metadata.src, else text; "" for other kinds.
QString quotedMediaUrl(const MessageModel& quoted);

} // namespace korva
