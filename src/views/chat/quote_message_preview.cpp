/*
 * Draws the preview of the message being quoted, with a cross to dismiss it, and turns clicks into
 * opening media, toggling audio or a close request. setQuote() derives the description that
 * painting, sizing and hit testing all read; without one the widget is hidden. The rects are
 * computed from the current size at each call, so what is painted and what is clickable agree.
 * setMedia() has to come before setQuote() for a missing audio duration to be requested; the media
 * object then asks for repaints through repaintNeeded.
 */
#include "views/chat/quote_message_preview.h"

#include "theme/korva_colors.h"
#include "theme/theme.h"
#include "views/chat/bubble_layout.h"
#include "views/chat/bubble_media.h"
#include "views/chat/bubble_painter.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>

namespace korva {

namespace {
constexpr double kPadH = 12;
constexpr double kPadV = 8;
constexpr double kClose = 24;
constexpr double kGap = 4;
constexpr double kGlyph = 20;
} // namespace

QuoteMessagePreview::QuoteMessagePreview(QWidget* parent)
    : QWidget(parent) {
    // Move events must arrive with no button held, or the pointing cursor in mouseMoveEvent()
    // would not follow the mouse.
    setMouseTracking(true);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setVisible(false);
    connect(&Theme::instance(), &Theme::changed, this, qOverload<>(&QWidget::update));
}

void QuoteMessagePreview::setQuote(const MessageModelPtr& quoted) {
    _quoted = quoted;
    _description = QuoteDescription::forComposer(quoted);
    // Only a URL that passes the check and has no stored duration is requested; until there is
    // one, the paint shows "...".
    if (_description && _description->body == QuoteDescription::Body::audio && _media &&
        bubble::isAllowedMediaUrl(_description->url) && !_media->cachedAudioDuration(_description->url))
        _media->loadAudioDuration(_description->url);
    setVisible(_description.has_value());
    // The fixed vertical policy takes the height from sizeHint(), which depends on the body, so
    // the layout has to ask again for each new quote.
    updateGeometry();
    update();
}

void QuoteMessagePreview::setMedia(BubbleMedia* media) {
    // The old object must be disconnected, or its signals would keep repainting this widget after
    // a switch.
    if (_media)
        disconnect(_media, nullptr, this, nullptr);
    _media = media;
    if (media)
        connect(media, &BubbleMedia::repaintNeeded, this, qOverload<>(&QWidget::update));
}

double QuoteMessagePreview::bodyHeight() const {
    if (!_description)
        return 0;
    switch (_description->body) {
    case QuoteDescription::Body::media:
        return BubbleLayout::kQuoteThumb;
    case QuoteDescription::Body::audio:
        return kGlyph;
    default:
        return 18;
    }
}

QSize QuoteMessagePreview::sizeHint() const {
    // With 8 above and below, a text body of 18 gives 34 and an audio body of 20 gives 36.
    return {320, int(std::ceil(bodyHeight() + 2 * kPadV))};
}

QSize QuoteMessagePreview::minimumSizeHint() const {
    return {120, sizeHint().height()};
}

QRectF QuoteMessagePreview::closeRect() const {
    return {width() - kPadH - kClose, (height() - kClose) / 2.0, kClose, kClose};
}

QRectF QuoteMessagePreview::bodyRect() const {
    // The extra 3 is the accent bar at the left edge. At a width of 320 the cross starts at 284,
    // so the body runs from 15 to 280, 265 wide; a very narrow widget gets width 0, not a negative
    // one.
    return QRectF(kPadH + 3, kPadV, std::max(0.0, closeRect().left() - kGap - kPadH - 3), bodyHeight());
}

double QuoteMessagePreview::labelWidth() const {
    if (!_description || _description->label.isEmpty())
        return 0;
    const double natural = QFontMetricsF(bubble_fonts::quote()).horizontalAdvance(_description->label);
    const double room = bodyRect().width() - BubbleLayout::kQuoteThumb - 60; // the label shrinks first
    // The result includes the gap after the label. With a natural width of 80 and enough room it
    // is 84; with no room left the label gets 0 and only the gap of 4 remains.
    return std::max(0.0, std::min(natural, room)) + kGap;
}

QRectF QuoteMessagePreview::thumbRect() const {
    if (!_description || _description->body != QuoteDescription::Body::media)
        return {};
    const QRectF b = bodyRect();
    return {b.left() + labelWidth(), b.top(), BubbleLayout::kQuoteThumb, BubbleLayout::kQuoteThumb};
}

QRectF QuoteMessagePreview::playerRect() const {
    // A null rect contains no point, so callers can test a position without checking the body
    // first.
    if (!_description || _description->body != QuoteDescription::Body::audio)
        return {};
    const QRectF b = bodyRect();
    // The width is measured on a fixed sample instead of the real duration, so the clickable area
    // stays the same when the duration arrives.
    const double dur = QFontMetricsF(bubble_fonts::quote()).horizontalAdvance(QStringLiteral("0000s"));
    return {b.left() + labelWidth(), b.top(), kGlyph + kGap + dur, kGlyph};
}

void QuoteMessagePreview::paintEvent(QPaintEvent*) {
    if (!_description)
        return;
    const KorvaColors& c = KorvaColors::of();
    const QuoteDescription& d = *_description;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(c.muted);
    p.drawRoundedRect(QRectF(rect()), 8, 8);
    p.fillRect(QRectF(0, 0, 3, height()), c.accent);

    const QRectF b = bodyRect();
    const QFont font = bubble_fonts::quote();
    const QFontMetricsF fm(font);
    p.setFont(font);
    switch (d.body) {
    case QuoteDescription::Body::text: {
        // One line: the label in the secondary colour, then the text, cut with an ellipsis.
        const QString label = fm.elidedText(d.label, Qt::ElideRight, b.width());
        p.setPen(c.textSecondary);
        p.drawText(b, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, label);
        const double lw = fm.horizontalAdvance(label);
        QString flat = d.text;
        // Line breaks become spaces so that a message of several lines still reads as one.
        flat.replace(QLatin1Char('\n'), QLatin1Char(' '));
        p.setPen(c.primary);
        p.drawText(b.adjusted(lw, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                   fm.elidedText(flat, Qt::ElideRight, std::max(0.0, b.width() - lw)));
        break;
    }
    case QuoteDescription::Body::media:
        if (!d.label.isEmpty()) {
            p.setPen(c.textSecondary);
            p.drawText(QRectF(b.left(), b.top(), labelWidth() - kGap, b.height()),
                       Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                       fm.elidedText(d.label, Qt::ElideRight, labelWidth() - kGap));
        }
        bubble_paint::quoteThumb(p, thumbRect(), d.mediaKind, d.url, _media);
        break;
    case QuoteDescription::Body::audio: {
        if (!d.label.isEmpty()) {
            p.setPen(c.textSecondary);
            p.drawText(QRectF(b.left(), b.top(), labelWidth() - kGap, b.height()),
                       Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                       fm.elidedText(d.label, Qt::ElideRight, labelWidth() - kGap));
        }
        const QRectF player = playerRect();
        const QRectF glyph(player.left(), player.top(), kGlyph, kGlyph);
        if (_media && _media->isAudioPlaying(d.playerKey))
            bubble_paint::stopSquare(p, glyph, c.primary);
        else
            bubble_paint::waveform(p, glyph, c.primary);
        p.setPen(c.textSecondary);
        const auto duration = _media ? _media->cachedAudioDuration(d.url) : std::nullopt;
        p.drawText(
            QRectF(glyph.right() + kGap, player.top(), player.width() - kGlyph - kGap, player.height()),
            Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, QuoteDescription::durationText(duration));
        break;
    }
    case QuoteDescription::Body::empty:
    case QuoteDescription::Body::notFound:
        break;
    }
    bubble_paint::cross(p, closeRect(), c.textSecondary);
}

void QuoteMessagePreview::mousePressEvent(QMouseEvent* event) {
    _pressed = event->button() == Qt::LeftButton;
    event->accept();
}

void QuoteMessagePreview::mouseReleaseEvent(QMouseEvent* event) {
    event->accept();
    // The flag is cleared whichever button comes up, so a press counts once, and only when the
    // left button was both pressed and released.
    if (!std::exchange(_pressed, false) || event->button() != Qt::LeftButton || !_description)
        return;
    const QPointF pos = event->position();
    const QuoteDescription& d = *_description;
    if (closeRect().contains(pos)) {
        // Nothing may read d after this signal: a slot may clear the quote, and d refers into
        // _description.
        Q_EMIT closeRequested();
        return;
    }
    if (!bodyRect().contains(pos) || !_media || !bubble::isAllowedMediaUrl(d.url))
        return;
    if (d.body == QuoteDescription::Body::media)
        _media->openMedia(d.mediaKind, d.url, this); // the whole row opens the viewer
    else if (d.body == QuoteDescription::Body::audio && playerRect().contains(pos))
        _media->toggleAudio(d.url, d.playerKey);
}

void QuoteMessagePreview::mouseMoveEvent(QMouseEvent* event) {
    const QPointF pos = event->position();
    const bool pointing =
        closeRect().contains(pos) ||
        (_description && _description->body == QuoteDescription::Body::media && bodyRect().contains(pos)) ||
        playerRect().contains(pos);
    if (pointing)
        setCursor(Qt::PointingHandCursor);
    else
        unsetCursor();
}

} // namespace korva
