/*
 * Supplies the shared easing curves and pop-up shadows, and paints box shadows as blurred images.
 * paintBoxShadows looks up each shadow in a cache and, on a miss, has shadowImage draw a rounded
 * mask, blur it with repeated boxBlur passes and tint it. Sizes and offsets are in logical units,
 * while the blur runs on device pixels.
 */
#include "theme/korva_motion.h"

#include <QCache>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <vector>

namespace korva {

QList<BoxShadow> KorvaMotion::shadowPop() {
    return {BoxShadow{QColor::fromRgba(0x1F000000), QPointF(0, 8), 32, 0}};
}

QList<BoxShadow> KorvaMotion::shadowPopDark() {
    return {BoxShadow{QColor::fromRgba(0x99000000), QPointF(0, 8), 32, 0}};
}

namespace {

// The curve starts at (0,0) by itself; ending the segment at (1,1) makes it a complete timing
// curve.
QEasingCurve bezier(QPointF c1, QPointF c2) {
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(c1, c2, QPointF(1, 1));
    return curve;
}

// One horizontal or vertical box-blur pass over an 8-bit alpha plane.
void boxBlur(std::vector<float>& plane, int w, int h, int radius, bool horizontal) {
    if (radius <= 0)
        return;
    const int lines = horizontal ? h : w;
    const int len = horizontal ? w : h;
    // The results overwrite the plane in place, so the window must read the unblurred values from
    // this copy.
    std::vector<float> line(static_cast<size_t>(len));
    const float norm = 1.0f / static_cast<float>(2 * radius + 1);
    for (int l = 0; l < lines; ++l) {
        const auto at = [&](int i) -> float& {
            return horizontal ? plane[static_cast<size_t>(l * w + i)] : plane[static_cast<size_t>(i * w + l)];
        };
        for (int i = 0; i < len; ++i)
            line[static_cast<size_t>(i)] = at(i);
        float sum = 0;
        for (int i = -radius; i <= radius; ++i)
            sum += (i >= 0 && i < len) ? line[static_cast<size_t>(i)] : 0.0f;
        for (int i = 0; i < len; ++i) {
            at(i) = sum * norm;
            const int out = i - radius;
            const int in = i + radius + 1;
            if (out >= 0)
                sum -= line[static_cast<size_t>(out)];
            if (in < len)
                sum += line[static_cast<size_t>(in)];
        }
    }
}

// A blurred, tinted rounded rectangle of the given size, with room for the blur around it.
QImage shadowImage(QSizeF size, double radius, const BoxShadow& shadow, double dpr, QPointF* originOut) {
    // Blur radius to Gaussian sigma, as box shadows define it.
    const double sigma = shadow.blurRadius > 0 ? shadow.blurRadius * 0.57735 + 0.5 : 0;
    // Three sigmas hold nearly all of the blur: a blur radius of 32 gives sigma 18.98 and a margin
    // of 57.
    const double margin = std::ceil(sigma * 3);
    const QSizeF shape(size.width() + 2 * shadow.spread, size.height() + 2 * shadow.spread);
    const int w = static_cast<int>(std::ceil((shape.width() + 2 * margin) * dpr));
    const int h = static_cast<int>(std::ceil((shape.height() + 2 * margin) * dpr));
    *originOut = QPointF(-margin - shadow.spread, -margin - shadow.spread);
    if (w <= 0 || h <= 0)
        return {};

    QImage mask(w, h, QImage::Format_Alpha8);
    mask.fill(0);
    {
        // The block ends the painter before the mask's pixels are read.
        QPainter p(&mask);
        p.setRenderHint(QPainter::Antialiasing);
        p.scale(dpr, dpr);
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::black);
        p.drawRoundedRect(QRectF(QPointF(margin, margin), shape), radius + shadow.spread,
                          radius + shadow.spread);
    }
    // Floats keep the six passes from rounding to 8 bits each time.
    std::vector<float> plane(static_cast<size_t>(w) * static_cast<size_t>(h));
    for (int y = 0; y < h; ++y) {
        const uchar* row = mask.constScanLine(y);
        for (int x = 0; x < w; ++x)
            plane[static_cast<size_t>(y * w + x)] = row[x];
    }
    // Three box passes per axis come close to a Gaussian of this sigma.
    const double s = sigma * dpr;
    // Three boxes of width 2r+1 have the variance ((2r+1)² - 1) / 4; solved for s² and rounded, s
    // = 18.98 gives r = 18. A sigma of 0 gives r = 0, and boxBlur then leaves the plane as it is.
    const int box = static_cast<int>(std::floor((std::sqrt(4 * s * s + 1) - 1) / 2 + 0.5));
    for (int pass = 0; pass < 3; ++pass) {
        boxBlur(plane, w, h, box, true);
        boxBlur(plane, w, h, box, false);
    }
    QImage out(w, h, QImage::Format_ARGB32_Premultiplied);
    const QColor c = shadow.color;
    for (int y = 0; y < h; ++y) {
        auto* row = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < w; ++x) {
            const double a = std::clamp(plane[static_cast<size_t>(y * w + x)] / 255.0, 0.0, 1.0) * c.alphaF();
            // The image format expects colour channels already multiplied by alpha.
            row[x] =
                qPremultiply(qRgba(c.red(), c.green(), c.blue(), static_cast<int>(std::lround(a * 255))));
        }
    }
    out.setDevicePixelRatio(dpr);
    return out;
}

} // namespace

QEasingCurve KorvaMotion::easeOut() {
    return bezier(QPointF(0, 0), QPointF(0.58, 1));
}

QEasingCurve KorvaMotion::easeOutCubic() {
    return bezier(QPointF(0.215, 0.61), QPointF(0.355, 1));
}

void paintBoxShadows(QPainter& painter, const QRectF& rect, double cornerRadius,
                     const QList<BoxShadow>& shadows) {
    struct Entry {
        QImage image;
        QPointF origin;
    };
    // Each entry costs 1, so this holds up to 64 images; it is shared by all calls without a lock.
    static QCache<QString, Entry> cache(64);
    const double dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    for (const auto& shadow : shadows) {
        // Must name every input that shapes the image. The offset is left out because it is
        // applied when drawing, so shadows differing just in offset share an image.
        const QString key = QStringLiteral("%1x%2/%3/%4/%5/%6/%7")
                                .arg(rect.width())
                                .arg(rect.height())
                                .arg(cornerRadius)
                                .arg(shadow.blurRadius)
                                .arg(shadow.spread)
                                .arg(shadow.color.rgba())
                                .arg(dpr);
        Entry* entry = cache.object(key);
        if (!entry) {
            entry = new Entry;
            entry->image = shadowImage(rect.size(), cornerRadius, shadow, dpr, &entry->origin);
            // The cache owns the entry from here on and may delete older ones to make room.
            cache.insert(key, entry);
        }
        if (!entry->image.isNull())
            painter.drawImage(rect.topLeft() + shadow.offset + entry->origin, entry->image);
    }
}

} // namespace korva
