/*
 * Draws channel marks in two styles and wraps them in two widgets. The tinted glyph works for each
 * channel, with the globe as the fallback, while the brand picture exists for WhatsApp and LINE
 * alone. The badge lays a tinted glyph and a short label on a rounded background; the icon picks
 * the brand picture where there is one and the tinted globe elsewhere. Sizes are stored unscaled
 * and pass through the layout scale at each hint and paint, so both measure alike.
 */
#include "kit/korva_channel_badge.h"

#include "kit/korva_text.h"
#include "kit/svg_picture.h"
#include "theme/korva_colors.h"
#include "theme/theme.h"
#include "utils/layout_scale.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace korva {

namespace {

constexpr double kGlyph = 9;
constexpr double kLabelFont = 10;
constexpr double kLineHeight = 1.2;

QColor glyphColor(KorvaChannel channel, const KorvaColors& c) {
    switch (channel) {
    case KorvaChannel::whatsapp:
        return c.whatsapp;
    case KorvaChannel::line:
        return c.line;
    // Sites and unknown channels share the neutral text colour.
    default:
        return c.textSecondary;
    }
}

QFont labelFont() {
    return text::font(LayoutScale::instance().sp(kLabelFont), 600);
}

// Both widgets depend on theme colours or scaled sizes. Passing the widget as context ends the
// connections when it is destroyed.
void repaintOnChanges(QWidget* w) {
    QObject::connect(&Theme::instance(), &Theme::changed, w, qOverload<>(&QWidget::update));
    QObject::connect(&LayoutScale::instance(), &LayoutScale::changed, w, [w] {
        w->updateGeometry();
        w->update();
    });
}

} // namespace

void paintChannelGlyph(QPainter& painter, KorvaChannel channel, const QRectF& box, const QColor& color) {
    switch (channel) {
    case KorvaChannel::whatsapp:
        SvgPicture::paint(painter, channel_assets::whatsappGlyph, box, color);
        break;
    case KorvaChannel::line:
        SvgPicture::paint(painter, channel_assets::lineGlyph, box, color);
        break;
    default:
        SvgPicture::paint(painter, channel_assets::globe, box, color);
        break;
    }
}

void paintChannelBrand(QPainter& painter, KorvaChannel channel, const QRectF& box) {
    // The picture is kept square and centred, so a box of 60 x 40 gives a 40 x 40 mark without
    // stretching.
    const double s = std::min(box.width(), box.height());
    const QRectF square(box.center().x() - s / 2, box.center().y() - s / 2, s, s);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    // Any other channel matches neither branch and leaves the box empty, so callers must choose
    // paintChannelGlyph for those.
    if (channel == KorvaChannel::whatsapp) {
        painter.setBrush(QColor::fromRgba(0xFF25D366));
        painter.drawEllipse(square);
        // The glyph takes a share of the square and is centred in it: at s = 40 it is 24.8 wide on
        // the circle.
        const double g = 0.62 * s;
        SvgPicture::paint(painter, channel_assets::whatsappGlyph,
                          QRectF(square.center().x() - g / 2, square.center().y() - g / 2, g, g));
    } else if (channel == KorvaChannel::line) {
        painter.setBrush(QColor::fromRgba(0xFF06C755));
        painter.drawRoundedRect(square, 0.225 * s, 0.225 * s);
        const double g = 0.74 * s;
        SvgPicture::paint(painter, channel_assets::lineGlyph,
                          QRectF(square.center().x() - g / 2, square.center().y() - g / 2, g, g));
    }
    painter.restore();
}

// --- badge -----------------------------------------------------------------------------

KorvaChannelBadge::KorvaChannelBadge(KorvaChannel channel, QWidget* parent)
    : QWidget(parent)
    , _channel(channel) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    repaintOnChanges(this);
}

void KorvaChannelBadge::setChannel(KorvaChannel channel) {
    if (channel == _channel)
        return;
    _channel = channel;
    // The label's width, and whether there is a badge at all, depends on the channel, so the
    // layout has to ask for the hint again.
    updateGeometry();
    update();
}

QString KorvaChannelBadge::labelFor(KorvaChannel channel) {
    switch (channel) {
    case KorvaChannel::whatsapp:
        return QStringLiteral("WABA");
    case KorvaChannel::line:
        return QStringLiteral("LINE");
    case KorvaChannel::site:
        return QStringLiteral("Site");
    default:
        // An unknown channel has no label; the hint and the paint return before they would use it.
        return {};
    }
}

QSize KorvaChannelBadge::sizeHint() const {
    if (_channel == KorvaChannel::unknown)
        return {0, 0};
    const auto& s = LayoutScale::instance();
    const double labelW = QFontMetricsF(labelFont()).horizontalAdvance(labelFor(_channel));
    const double labelH = s.sp(kLabelFont) * kLineHeight;
    // Side padding, glyph, gap and label, in the order paintEvent places them. At scale 1 with a
    // label 28 wide this is 10 + 9 + 3 + 28 = 50. Change the numbers here and there together, or
    // the label may be cut.
    const double w = s.w(5) * 2 + s.w(kGlyph) + s.w(3) + labelW;
    // The taller of glyph and text line decides: at scale 1 that is 4 + max(9, 12) = 16.
    const double h = s.h(2) * 2 + std::max(s.w(kGlyph), labelH);
    return {static_cast<int>(std::ceil(w)), static_cast<int>(std::ceil(h))};
}

void KorvaChannelBadge::paintEvent(QPaintEvent*) {
    if (_channel == KorvaChannel::unknown)
        return;
    const auto& s = LayoutScale::instance();
    const KorvaColors& c = KorvaColors::of();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(c.muted);
    painter.drawRoundedRect(QRectF(rect()), 4, 4);

    const double glyph = s.w(kGlyph);
    const double x = s.w(5);
    const QRectF glyphBox(x, (height() - glyph) / 2, glyph, glyph);
    paintChannelGlyph(painter, _channel, glyphBox, glyphColor(_channel, c));

    const double labelX = glyphBox.right() + s.w(3);
    const double labelH = s.sp(kLabelFont) * kLineHeight;
    // The box runs to the widget's right edge, taking in the right padding. At the hinted width
    // the label thus has 5 scaled units to spare and isn't elided over a rounding difference.
    const QRectF labelBox(labelX, (height() - labelH) / 2, width() - labelX, labelH);
    text::drawElided(painter, labelBox, labelFor(_channel), labelFont(), c.textSecondary);
}

// --- icon ------------------------------------------------------------------------------

KorvaChannelIcon::KorvaChannelIcon(KorvaChannel channel, double size, const QColor& color, QWidget* parent)
    : QWidget(parent)
    , _channel(channel)
    , _size(size)
    , _color(color) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    repaintOnChanges(this);
}

void KorvaChannelIcon::setChannel(KorvaChannel channel) {
    _channel = channel;
    // The icon's size doesn't depend on the channel, so a repaint is enough.
    update();
}

QSize KorvaChannelIcon::sizeHint() const {
    const int s = static_cast<int>(std::ceil(LayoutScale::instance().w(_size)));
    return {s, s};
}

void KorvaChannelIcon::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double s = LayoutScale::instance().w(_size);
    const QRectF box((width() - s) / 2, (height() - s) / 2, s, s);
    // This test must cover the same channels as paintChannelBrand, which draws nothing for others.
    // The stored colour is used for the globe alone.
    if (_channel == KorvaChannel::whatsapp || _channel == KorvaChannel::line)
        paintChannelBrand(painter, _channel, box);
    else
        paintChannelGlyph(painter, _channel, box, _color);
}

} // namespace korva
