/*
 * Draws one chat row from a finished BubbleLayout: the layout says where things go, the theme says
 * in which colours, and BubblePaintEnv brings what changes between paints, such as the hover and
 * the clock. paintBubble works from the date pill down to the time and delivery mark, so later
 * parts lie over earlier ones. The helpers in bubble_paint draw single glyphs, text blocks and
 * quote thumbnails into whatever rectangle they get. Pictures and audio state come from
 * BubbleMedia, which may be null. The only state kept between paints here is the cache of shaped
 * short texts.
 */
#include "views/chat/bubble_painter.h"

#include "kit/korva_activity_spinner.h"
#include "kit/korva_avatar.h"
#include "kit/korva_text.h"
#include "l10n/app_translations.h"
#include "theme/korva_colors.h"
#include "views/chat/bubble_media.h"
#include "views/chat/sent_status_icon.h"

#include <QCache>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QPainter>
#include <QPainterPath>
#include <QStaticText>

#include <algorithm>
#include <iterator>

namespace korva {

namespace bubble_paint {

// Walks clockwise from the top edge. Qt counts angles counter-clockwise from three o'clock, so
// each corner sweeps -90, and each arc box is twice the radius: with tr = 12 it is 24 by 24 in the
// top right corner. Radii are not limited here, so two neighbours must fit on their shared side
// together.
QPainterPath roundedRect(const QRectF& r, double tl, double tr, double br, double bl) {
    QPainterPath path;
    path.moveTo(r.left() + tl, r.top());
    path.lineTo(r.right() - tr, r.top());
    path.arcTo(QRectF(r.right() - 2 * tr, r.top(), 2 * tr, 2 * tr), 90, -90);
    path.lineTo(r.right(), r.bottom() - br);
    path.arcTo(QRectF(r.right() - 2 * br, r.bottom() - 2 * br, 2 * br, 2 * br), 0, -90);
    path.lineTo(r.left() + bl, r.bottom());
    path.arcTo(QRectF(r.left(), r.bottom() - 2 * bl, 2 * bl, 2 * bl), 270, -90);
    path.lineTo(r.left(), r.top() + tl);
    path.arcTo(QRectF(r.left(), r.top(), 2 * tl, 2 * tl), 180, -90);
    path.closeSubpath();
    return path;
}

void warningTriangle(QPainter& p, const QRectF& r, const QColor& color) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath t;
    t.moveTo(r.center().x(), r.top() + r.height() * 0.08);
    t.lineTo(r.right() - r.width() * 0.04, r.bottom() - r.height() * 0.1);
    t.lineTo(r.left() + r.width() * 0.04, r.bottom() - r.height() * 0.1);
    t.closeSubpath();
    // The stroke grows with the glyph but has a floor: 16 px wide gives 1.6, and 12 px or less
    // gives 1.2. The round cap is also what turns the drawPoint below into a visible dot.
    p.setPen(QPen(color, std::max(1.2, r.width() * 0.1), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPath(t);
    p.drawLine(QPointF(r.center().x(), r.top() + r.height() * 0.38),
               QPointF(r.center().x(), r.top() + r.height() * 0.6));
    p.drawPoint(QPointF(r.center().x(), r.top() + r.height() * 0.74));
    p.restore();
}

// Each of the five bars stands in the middle of its own fifth of the width. For a width of 20 the
// step is 4, the pen 1.8, and the bars stand at 2, 6, 10, 14 and 18.
void waveform(QPainter& p, const QRectF& r, const QColor& color) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const double heights[] = {0.35, 0.7, 1.0, 0.55, 0.8};
    const double step = r.width() / 5;
    p.setPen(QPen(color, std::max(1.5, step * 0.45), Qt::SolidLine, Qt::RoundCap));
    for (int i = 0; i < 5; ++i) {
        const double x = r.left() + step * (i + 0.5);
        // The tallest bar takes 80% of the height, which leaves room for the round caps that reach
        // half a pen width past both ends.
        const double h = r.height() * 0.8 * heights[i];
        p.drawLine(QPointF(x, r.center().y() - h / 2), QPointF(x, r.center().y() + h / 2));
    }
    p.restore();
}

// The side comes from the width alone, so the shape stays square in a rectangle that is not.
// fillRect with a colour leaves pen and brush as they were, hence no save and restore.
void stopSquare(QPainter& p, const QRectF& r, const QColor& color) {
    const double s = r.width() * 0.6;
    p.fillRect(QRectF(r.center().x() - s / 2, r.center().y() - s / 2, s, s), color);
}

void cross(QPainter& p, const QRectF& r, const QColor& color) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(color, 1.6, Qt::SolidLine, Qt::RoundCap));
    // A quarter is cut from each side, so in a 16 px box the strokes span the middle 8 px.
    const QRectF c = r.adjusted(r.width() * 0.25, r.height() * 0.25, -r.width() * 0.25, -r.height() * 0.25);
    p.drawLine(c.topLeft(), c.bottomRight());
    p.drawLine(c.topRight(), c.bottomLeft());
    p.restore();
}

namespace {

void photoGlyph(QPainter& p, const QRectF& r, const QColor& color) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(color, 1.4));
    p.setBrush(Qt::NoBrush);
    // The larger inset above and below makes the frame wider than tall: a 16 by 16 box gives 14 by
    // 12.
    const QRectF f = r.adjusted(1, 2, -1, -2);
    p.drawRoundedRect(f, 2, 2);
    QPainterPath hill;
    hill.moveTo(f.left() + 1, f.bottom() - 1);
    hill.lineTo(f.left() + f.width() * 0.4, f.top() + f.height() * 0.45);
    hill.lineTo(f.right() - 1, f.bottom() - 1);
    p.drawPath(hill);
    p.restore();
}

// The body takes the left 65% of the width. The lens is a triangle whose tip touches the body's
// right edge and which opens towards the right edge of the box.
void cameraGlyph(QPainter& p, const QRectF& r, const QColor& color) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(color, 1.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    const QRectF body(r.left(), r.top() + r.height() * 0.25, r.width() * 0.65, r.height() * 0.5);
    p.drawRoundedRect(body, 2, 2);
    QPainterPath lens;
    lens.moveTo(body.right(), body.center().y());
    lens.lineTo(r.right(), body.top());
    lens.lineTo(r.right(), body.bottom());
    lens.closeSubpath();
    p.drawPath(lens);
    p.restore();
}

} // namespace

// Three outcomes: an unusable URL gives a plain muted square with a glyph, a usable one with a
// picture gives the cropped picture, and a usable one without a picture gives the rounded muted
// square, with the camera added for video only.
void quoteThumb(QPainter& p, const QRectF& r, const QString& kind, const QString& url, BubbleMedia* media) {
    const KorvaColors& c = KorvaColors::of();
    const bool video = kind == QLatin1String("video");
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // This test stands before the media call, so an address that is not allowed is never passed on
    // for a thumbnail.
    if (url.isEmpty() || !bubble::isAllowedMediaUrl(url)) {
        p.fillRect(r, c.muted);
        const QRectF g(r.center().x() - 8, r.center().y() - 8, 16, 16);
        if (video)
            cameraGlyph(p, g, c.textSecondary);
        else
            photoGlyph(p, g, c.textSecondary);
        p.restore();
        return;
    }
    const QPainterPath clip = roundedRect(r, 3, 3, 3, 3);
    p.fillPath(clip, c.muted);
    const QPixmap pix = media ? media->quoteThumbnail(kind, url, r.size().toSize()) : QPixmap();
    if (!pix.isNull()) {
        p.setClipPath(clip);
        // Cropped to fill the square.
        const QSizeF s = QSizeF(pix.size()).scaled(r.size(), Qt::KeepAspectRatioByExpanding);
        p.drawPixmap(
            QRectF(r.center().x() - s.width() / 2, r.center().y() - s.height() / 2, s.width(), s.height()),
            pix, QRectF(pix.rect()));
        p.setClipping(false);
    } else if (video) {
        // A frame that cannot be had shows the camera.
        cameraGlyph(p, QRectF(r.center().x() - 8, r.center().y() - 8, 16, 16), c.textSecondary);
    }
    if (video && !pix.isNull()) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 0, 0, 128));
        p.drawEllipse(r.center(), 10, 10);
        QPainterPath tri;
        const QPointF m = r.center();
        // The corners lie at -3, 5 and -3 around the centre, so their mean is close to zero and
        // the triangle looks centred in its circle.
        tri.moveTo(m + QPointF(-3, -5));
        tri.lineTo(m + QPointF(5, 0));
        tri.lineTo(m + QPointF(-3, 5));
        tri.closeSubpath();
        p.fillPath(tri, Qt::white);
    }
    p.restore();
}

namespace {

void shortText(QPainter& p, const QRectF& rect, Qt::Alignment align, const QString& text) {
    // Times, initials and labels repeat on every row: each is shaped once per font, not on every
    // paint. Drawn where drawText(rect, align | single line) puts it; plain text always.
    static QCache<QString, QStaticText> shaped(2000);
    const QFont& font = p.font();
    // The separator keeps the font's description and the text from running together into the same
    // key. Colour is no part of the key because the painter's pen is applied when the text is
    // drawn.
    const QString key = font.key() + QChar(0x1f) + text;
    QStaticText* st = shaped.object(key);
    if (!st) {
        st = new QStaticText(text);
        st->setTextFormat(Qt::PlainText);
        QTextOption option;
        option.setWrapMode(QTextOption::NoWrap);
        st->setTextOption(option);
        st->setPerformanceHint(QStaticText::AggressiveCaching);
        st->prepare(QTransform(), font);
        // The cache owns the object from here on. Each entry costs 1 of 2000, so the new one is
        // not dropped on insertion and the pointer stays good for the drawing below; it must not
        // be kept beyond this call.
        shaped.insert(key, st);
    }
    // Start from the left and top, then shift by the free space: a text 24 wide in a 40 wide
    // rectangle, centred, starts 8 px in. Qt::AlignCenter holds both centre bits, so it takes the
    // first branch on each axis.
    const QSizeF size = st->size();
    double x = rect.left();
    if (align & Qt::AlignHCenter)
        x += (rect.width() - size.width()) / 2;
    else if (align & Qt::AlignRight)
        x = rect.right() - size.width();
    double y = rect.top();
    if (align & Qt::AlignVCenter)
        y += (rect.height() - size.height()) / 2;
    else if (align & Qt::AlignBottom)
        y = rect.bottom() - size.height();
    p.drawStaticText(QPointF(x, y), *st);
}

} // namespace

// Draws at the stored baselines and breaks no lines itself. The painter keeps the block's font and
// the last pen afterwards, so code that follows has to set its own.
void textBlock(QPainter& p, const BubbleTextBlock& block, const QColor& color, const QColor& labelColor) {
    p.setFont(block.font);
    const QFontMetricsF fm(block.font);
    for (const auto& line : block.lines) {
        // labelLength counts from the start of the whole block, sourceStart says where this line
        // begins in it. With a label of 6 and lines starting at 0 and 10, the first line gets up
        // to 6 label characters and the second gets clamp(-4) = 0.
        const int labelPart = std::clamp(block.labelLength - line.sourceStart, 0, int(line.text.size()));
        // A line holding part of the label needs two colours, so it is drawn as two strings, the
        // second moved right by the measured width of the first.
        if (labelPart > 0) {
            const QString label = line.text.left(labelPart);
            p.setPen(labelColor);
            p.drawText(line.baseline, label);
            p.setPen(color);
            p.drawText(line.baseline + QPointF(fm.horizontalAdvance(label), 0), line.text.mid(labelPart));
        } else {
            // The glyphs the layout made, never shaped again; plain text always.
            p.setPen(color);
            // The runs are placed from the top of the line and not from its baseline, so the
            // ascent is taken off first; without that the text would sit one ascent too low.
            const QPointF topLeft = line.baseline - QPointF(0, fm.ascent());
            for (const QGlyphRun& run : line.glyphs)
                p.drawGlyphRun(topLeft, run);
        }
    }
}

} // namespace bubble_paint

namespace {

using namespace bubble_paint;

// Each star is four curves whose control point is the star's own centre, which pulls the sides
// inwards and leaves four sharp tips. At s = 20 the tips lie 7.6 px from the centre of the large
// star and 3.6 px from that of the small one.
void sparkles(QPainter& p, const QPointF& c, double s, const QColor& color) {
    const auto star = [&](QPointF m, double r) {
        QPainterPath path;
        path.moveTo(m.x(), m.y() - r);
        path.quadTo(m, QPointF(m.x() + r, m.y()));
        path.quadTo(m, QPointF(m.x(), m.y() + r));
        path.quadTo(m, QPointF(m.x() - r, m.y()));
        path.quadTo(m, QPointF(m.x(), m.y() - r));
        p.fillPath(path, color);
    };
    star(c + QPointF(-s * 0.1, s * 0.08), s * 0.38);
    star(c + QPointF(s * 0.3, -s * 0.3), s * 0.18);
}

// With ai set the name is ignored and the sparkles take the place of the initial. Otherwise colour
// and initial both derive from the name, which may be absent.
void paintAvatar(QPainter& p, const QRectF& r, const std::optional<QString>& name, bool ai) {
    const KorvaColors& c = KorvaColors::of();
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    if (ai) {
        p.setBrush(c.primary);
        p.drawEllipse(r);
        sparkles(p, r.center(), r.width() * 0.6, c.onPrimary);
    } else {
        p.setBrush(KorvaAvatar::colorFor(name));
        p.drawEllipse(r);
        p.setPen(Qt::white);
        // shortText reads the font from the painter, for the cache key as well as for shaping, so
        // it has to be set before the call.
        p.setFont(bubble_fonts::avatar());
        shortText(p, r, Qt::AlignCenter, KorvaAvatar::initialOf(name));
    }
    p.restore();
}

// Sets no brush, so the caller's brush fills the wedge between the strokes. In the failed row that
// is still the chip's own ground, and only the two strokes show.
void chevron(QPainter& p, const QRectF& r, const QColor& color) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(color, 1.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    QPainterPath path;
    path.moveTo(r.left() + r.width() * 0.3, r.top());
    path.lineTo(r.right() - r.width() * 0.2, r.center().y());
    path.lineTo(r.left() + r.width() * 0.3, r.bottom());
    p.drawPath(path);
    p.restore();
}

void globe(QPainter& p, const QRectF& r, const QColor& color) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(color, 1.1));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(r.adjusted(0.5, 0.5, -0.5, -0.5));
    // The inner ellipse is the meridian, 44% of the width, and the line below is the equator. The
    // half-pixel insets keep the thin strokes inside the rectangle.
    p.drawEllipse(QRectF(r.center().x() - r.width() * 0.22, r.top() + 0.5, r.width() * 0.44, r.height() - 1));
    p.drawLine(QPointF(r.left() + 0.5, r.center().y()), QPointF(r.right() - 0.5, r.center().y()));
    p.restore();
}

} // namespace

// A null rectangle in the layout means that part is absent, so most blocks begin with that test.
// Coordinates are relative to the row, and one outer save and restore hands the painter back
// unchanged.
void paintBubble(QPainter& p, const BubbleLayout& L, const BubblePaintEnv& env) {
    if (L.hidden)
        return;
    const KorvaColors& c = KorvaColors::of();
    const MessageBubbleFacts& f = L.facts;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);

    // The date pill.
    if (!L.dateBand.isNull()) {
        // The wording depends on env.now, so it is made at paint time and can change without a new
        // layout. An empty text leaves the band blank.
        const QString pill = bubble::datePillText(L.dateText, env.now, env.languageCode);
        if (!pill.isEmpty()) {
            const QFont pf = bubble_fonts::pill();
            // Ten pixels of padding on each side: a text of 60 gives a pill of 80. A corner radius
            // of half the height makes the ends full half circles.
            const double w = QFontMetricsF(pf).horizontalAdvance(pill) + 20;
            const double h = BubbleLayout::kDatePillHeight;
            const QRectF r(L.dateBand.center().x() - w / 2, L.dateBand.center().y() - h / 2, w, h);
            p.setPen(Qt::NoPen);
            p.setBrush(c.muted);
            p.drawRoundedRect(r, h / 2, h / 2);
            p.setPen(c.textSecondary);
            p.setFont(pf);
            p.drawText(r, Qt::AlignCenter | Qt::TextSingleLine, pill);
        }
    }

    // Avatar and sender label.
    paintAvatar(p, L.avatar, f.own ? env.agentFirstName : f.name, !f.own && f.aiSender);
    if (!L.senderName.isEmpty()) {
        textBlock(p, L.senderName, c.textSecondary, c.textSecondary);
        // The badge belongs to the sender label, so it is looked at only when there is one.
        if (!L.aiBadge.isNull()) {
            p.setPen(Qt::NoPen);
            p.setBrush(c.primary);
            p.drawRoundedRect(L.aiBadge, 4, 4);
            p.setPen(c.onPrimary);
            p.setFont(bubble_fonts::badge());
            p.drawText(L.aiBadge, Qt::AlignCenter | Qt::TextSingleLine, QStringLiteral("AI"));
        }
    }

    // The bubble.
    const bool imagePlaceholder = f.content == BubbleContent::imageFailed;
    // The order is that of roundedRect: top left, top right, bottom right, bottom left. The 4 px
    // corner is at the bottom left for others and moves to the bottom right for own messages.
    double radii[4] = {16, 16, 16, 4};
    // Media is tested before ownership, so photos and videos get four equal corners whoever sent
    // them. Audio matches neither media test and keeps the 4 px corner.
    if (L.media == MediaArea::image || imagePlaceholder)
        std::fill(std::begin(radii), std::end(radii), 12.0);
    else if (L.media == MediaArea::video)
        std::fill(std::begin(radii), std::end(radii), 8.0);
    else if (f.own)
        radii[2] = 4, radii[3] = 16;
    // The radii grow with the edges, which keeps the outlines concentric: a corner of 16 becomes
    // 16.5 outside and 15.5 inside, so the band is one pixel wide in the curves too.
    const auto shapeAt = [&](double grow) {
        return roundedRect(L.bubble.adjusted(-grow, -grow, grow, grow), radii[0] + grow, radii[1] + grow,
                           radii[2] + grow, radii[3] + grow);
    };
    const QPainterPath shape = shapeAt(0);
    QColor fill = c.surface;
    QColor border = c.border;
    QColor ink = c.primary;
    // Failure has to be tested first, since a failed own message would also match the next branch
    // and look like a sent one.
    if (f.own && f.failed) {
        fill = c.dangerSoft;
        border = c.danger;
        ink = c.danger;
    } else if (f.own) {
        fill = c.primary;
        // An invalid colour stands for no outline; the isValid tests below rely on it.
        border = QColor();
        ink = c.onPrimary;
    }
    // The outer fill covers the whole shape, so the inner one must be opaque or the border colour
    // would show through it. A translucent fill therefore takes the slower stroke.
    if (border.isValid() && fill.alpha() == 255) {
        // A 1-px outline as two fills (the band between the outer and the inner edge): the
        // raster engine strokes a curved antialiased path several times slower than it fills one.
        p.fillPath(shapeAt(0.5), border);
        p.fillPath(shapeAt(-0.5), fill);
    } else {
        p.setPen(border.isValid() ? QPen(border, 1) : QPen(Qt::NoPen));
        p.setBrush(fill);
        p.drawPath(shape);
    }

    if (L.media) {
        const MessageModel* m = env.message;
        // Audio takes its address from the message's metadata, the other kinds from the facts. A
        // missing message, metadata or src gives an empty address.
        const QString url = L.media == MediaArea::audio
                                ? (m && m->metadata && m->metadata->src ? *m->metadata->src : QString())
                                : f.mediaUrl;
        p.save();
        // The clip cuts pictures and frames to the bubble's corners; the restore below drops it,
        // or the quote box and everything after would be cut off as well.
        if (L.media != MediaArea::audio)
            p.setClipPath(shape);
        if (env.media && m)
            env.media->paintContent(p, L.content, *L.media, *m, url, f.own, f.ownId);
        else if (m) {
            // Stands in when the caller has no media object. It lives for this one call and so
            // carries nothing over to the next paint. Without a message nothing is drawn over the
            // bubble's ground.
            BubbleMedia fallback;
            fallback.paintContent(p, L.content, *L.media, *m, url, f.own, f.ownId);
        }
        p.restore();
    } else if (imagePlaceholder) {
        // Like a photo's box while it has no picture: muted, the text in its middle.
        p.save();
        // The content rectangle has square corners, so it needs the bubble's shape as clip.
        p.setClipPath(shape);
        p.fillRect(L.content, c.muted);
        p.restore();
        textBlock(p, L.text, c.textSecondary, c.textSecondary);
    } else if (!L.warningGlyph.isNull()) {
        warningTriangle(p, L.warningGlyph, f.own ? c.onPrimary : c.textSecondary);
        textBlock(p, L.text, f.own ? c.onPrimary : c.primary, c.textSecondary);
    } else {
        textBlock(p, L.text, ink, ink);
    }

    // The quote box.
    if (L.quote) {
        const QuoteDescription& q = *L.quote;
        // The audio control lies in the quote box, so hovering either one strengthens the border.
        const bool hovered = env.hovered == BubbleHit::quoteBox || env.hovered == BubbleHit::quoteAudio;
        p.setPen(QPen(hovered ? c.borderStrong : c.border, 1));
        p.setBrush(c.muted);
        // A 1 px pen is centred on its path; moving the path in by half a pixel puts the line
        // inside the box and on whole pixels.
        p.drawRoundedRect(L.quoteBox.adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
        switch (q.body) {
        case QuoteDescription::Body::notFound:
            textBlock(p, L.quoteText, c.textSecondary, c.textSecondary);
            break;
        case QuoteDescription::Body::text:
            textBlock(p, L.quoteText, c.primary, c.textSecondary);
            break;
        case QuoteDescription::Body::media:
            textBlock(p, L.quoteText, c.textSecondary, c.textSecondary);
            quoteThumb(p, L.quoteThumb, q.mediaKind, q.url, env.media);
            break;
        case QuoteDescription::Body::audio: {
            textBlock(p, L.quoteText, c.textSecondary, c.textSecondary);
            // Playing is asked by player key, the duration by URL, so quotes of the same recording
            // can share the length and still show separate play states.
            const bool playing = env.media && env.media->isAudioPlaying(q.playerKey);
            if (playing)
                stopSquare(p, L.quoteGlyph, c.primary);
            else
                waveform(p, L.quoteGlyph, c.primary);
            p.setPen(c.textSecondary);
            p.setFont(bubble_fonts::quote());
            // Read before the load is asked for, so a paint that starts the load still draws the
            // text for an unknown duration.
            const auto duration = env.media ? env.media->cachedAudioDuration(q.url) : std::nullopt;
            // The media side reads a duration once per address, however often this paints.
            if (!duration && env.media && bubble::isAllowedMediaUrl(q.url))
                env.media->loadAudioDuration(q.url);
            p.drawText(L.quoteDuration, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                       QuoteDescription::durationText(duration));
            break;
        }
        case QuoteDescription::Body::empty:
            break;
        }
    }

    // The translation box.
    if (!L.translationBox.isNull()) {
        // The small corner is the upper one on the sender's side: top right for own messages, top
        // left for others.
        const QPainterPath box = f.own ? roundedRect(L.translationBox, 12, 4, 12, 12)
                                       : roundedRect(L.translationBox, 4, 12, 12, 12);
        if (f.own) {
            QColor a = c.accent;
            a.setAlphaF(0.9);
            p.fillPath(box, a);
            QColor label(Qt::white);
            label.setAlphaF(0.85);
            globe(p, L.translationGlobe, label);
            textBlock(p, L.translationLabel, label, label);
            textBlock(p, L.translationText, Qt::white, Qt::white);
        } else {
            p.setPen(QPen(c.border, 1));
            p.setBrush(c.muted);
            p.drawPath(box);
            globe(p, L.translationGlobe, c.textSecondary);
            textBlock(p, L.translationLabel, c.textSecondary, c.textSecondary);
            textBlock(p, L.translationText, c.primary, c.primary);
        }
    }

    // The failed row.
    if (!L.failedChip.isNull()) {
        p.setPen(Qt::NoPen);
        p.setBrush(env.hovered == BubbleHit::failedChip ? c.muted : c.dangerSoft);
        p.drawRoundedRect(L.failedChip, 12, 12);
        warningTriangle(p, L.chipGlyph, c.danger);
        p.setPen(c.danger);
        p.setFont(bubble_fonts::chip());
        // Leaves 4 px free next to the glyph and the chevron. With the glyph ending at 30 and the
        // chevron starting at 150, the text starts at 34, is 112 wide and ends at 146.
        const QRectF textRect(L.chipGlyph.right() + 4, L.failedChip.top(),
                              L.chipChevron.left() - 4 - L.chipGlyph.right() - 4, L.failedChip.height());
        p.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, L.chipText);
        chevron(p, L.chipChevron, c.danger);
        p.setPen(QPen(c.danger, 1));
        // The button is an outline until hovered. The brush must be cleared explicitly, or the
        // chip's ground would fill it.
        p.setBrush(env.hovered == BubbleHit::retryButton ? QBrush(c.muted) : QBrush(Qt::NoBrush));
        p.drawRoundedRect(L.retryButton.adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
        p.setPen(c.danger);
        p.drawText(L.retryButton, Qt::AlignCenter | Qt::TextSingleLine,
                   AppTranslations::tr(QStringLiteral("retry")));
    }

    // Time and delivery mark.
    p.setPen(c.textSecondary);
    // Must come before shortText, which takes its font from the painter.
    p.setFont(bubble_fonts::small());
    shortText(p, L.timeText, Qt::AlignLeft | Qt::AlignVCenter, L.time);
    if (!L.statusIcon.isNull())
        sent_status::paint(p, L.statusIcon, L.mark);
    p.restore();
}

// Centres spinner, gap and label as one group. With a label 76 wide the total is 100; around a
// centre of 200 it starts at 150, the spinner's middle is at 158 and the text begins at 174. The
// phase comes from the caller, so nothing is animated here.
void paintLoadingRow(QPainter& p, const QRectF& rect, double phase) {
    const KorvaColors& c = KorvaColors::of();
    const QString label = AppTranslations::tr(QStringLiteral("loading_more"));
    const QFont f = bubble_fonts::quote();
    const double tw = QFontMetricsF(f).horizontalAdvance(label);
    const double total = 16 + 8 + tw;
    const double x = rect.center().x() - total / 2;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    paintActivitySpinner(p, QPointF(x + 8, rect.center().y()), 8, c.textSecondary, phase);
    p.setPen(c.textSecondary);
    p.setFont(f);
    p.drawText(QRectF(x + 24, rect.top(), tw + 2, rect.height()),
               Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, label);
    p.restore();
}

} // namespace korva
