/*
 * Paints two SVG marks as fixed-size widgets and renders one of them into a multi-size icon. Sizes
 * are used as given, without the layout scale, and rounded up to whole pixels in the hints.
 */
#include "kit/korva_brand_mark.h"

#include "kit/korva_channel_badge.h"
#include "kit/svg_picture.h"

#include <QPainter>
#include <QPixmap>

#include <cmath>

namespace korva {

KorvaBrandMark::KorvaBrandMark(double size, std::optional<QColor> color, QWidget* parent)
    : QWidget(parent)
    , _size(size)
    , _color(color) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize KorvaBrandMark::sizeHint() const {
    const QSizeF natural = SvgPicture::naturalSize(asset);
    // The width follows the picture's proportions: a 30 x 15 picture at size 20 asks for 40 x 20.
    // A picture with no height falls back to a square, which also avoids dividing by zero.
    const double w = natural.height() > 0 ? _size * natural.width() / natural.height() : _size;
    return {static_cast<int>(std::ceil(w)), static_cast<int>(std::ceil(_size))};
}

QIcon KorvaBrandMark::icon() {
    QIcon icon;
    for (const int side : {16, 24, 32, 48, 64, 128, 256}) {
        QPixmap picture(side, side);
        picture.fill(Qt::transparent);
        QPainter painter(&picture);
        SvgPicture::paint(painter, asset, QRectF(0, 0, side, side));
        // The painter must let go of the pixmap before the icon takes it.
        painter.end();
        icon.addPixmap(picture);
    }
    return icon;
}

void KorvaBrandMark::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    SvgPicture::paint(painter, asset, QRectF(rect()), _color);
}

KorvaWhatsAppMark::KorvaWhatsAppMark(double size, QWidget* parent)
    : QWidget(parent)
    , _size(size) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize KorvaWhatsAppMark::sizeHint() const {
    const int s = static_cast<int>(std::ceil(_size));
    return {s, s};
}

void KorvaWhatsAppMark::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // Centres the glyph at its exact size, since the widget may be larger than that.
    const QRectF box((width() - _size) / 2, (height() - _size) / 2, _size, _size);
    SvgPicture::paint(painter, channel_assets::whatsappGlyph, box, QColor::fromRgba(0xFF25D366));
}

} // namespace korva
