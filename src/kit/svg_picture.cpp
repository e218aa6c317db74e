/*
 * Paints SVG files with the help of two stores: parsed renderers, kept by path until the program
 * ends, and finished pixmaps in Qt's application-wide pixmap cache. paint() fits the picture into
 * the box, works out its size in device pixels and renders only when the cache has no match.
 */
#include "kit/svg_picture.h"

#include <QHash>
#include <QPainter>
#include <QPixmap>
#include <QPixmapCache>
#include <QSvgRenderer>

#include <cmath>
#include <memory>

namespace korva {

namespace {

// The hash holds pointers, so a returned reference stays good when later paths make the hash grow.
// A file that failed to load keeps its entry too and is not tried again.
QSvgRenderer& rendererFor(const QString& path) {
    static QHash<QString, std::shared_ptr<QSvgRenderer>> renderers;
    auto& slot = renderers[path];
    if (!slot)
        slot = std::make_shared<QSvgRenderer>(path);
    return *slot;
}

// A picture of 100 by 50 in a box of 40 by 40 gets scale 0.4 and becomes 40 by 20, placed 10 below
// the top.
QRectF fitted(QSizeF natural, const QRectF& box) {
    if (natural.isEmpty())
        return box;
    const double scale = std::min(box.width() / natural.width(), box.height() / natural.height());
    const QSizeF size = natural * scale;
    return {box.center().x() - size.width() / 2, box.center().y() - size.height() / 2, size.width(),
            size.height()};
}

} // namespace

QSizeF SvgPicture::naturalSize(const QString& resourcePath) {
    QSvgRenderer& r = rendererFor(resourcePath);
    const QRectF vb = r.viewBoxF();
    return vb.isEmpty() ? QSizeF(r.defaultSize()) : vb.size();
}

void SvgPicture::paint(QPainter& painter, const QString& resourcePath, const QRectF& box,
                       std::optional<QColor> tint) {
    QSvgRenderer& renderer = rendererFor(resourcePath);
    if (!renderer.isValid() || box.isEmpty())
        return;
    const QRectF target = fitted(naturalSize(resourcePath), box);
    const double dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const QSize px(static_cast<int>(std::ceil(target.width() * dpr)),
                   static_cast<int>(std::ceil(target.height() * dpr)));
    const QString key = QStringLiteral("korva-svg:%1:%2x%3:%4")
                            .arg(resourcePath)
                            .arg(px.width())
                            .arg(px.height())
                            .arg(tint ? QString::number(tint->rgba(), 16) : QStringLiteral("-"));
    QPixmap pixmap;
    if (!QPixmapCache::find(key, &pixmap)) {
        QImage image(px, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        {
            // The inner block ends this painter before the image is turned into a pixmap.
            QPainter p(&image);
            p.setRenderHint(QPainter::Antialiasing);
            renderer.render(&p, QRectF(QPointF(0, 0), QSizeF(px)));
            if (tint) {
                p.setCompositionMode(QPainter::CompositionMode_SourceIn);
                p.fillRect(image.rect(), *tint);
            }
        }
        pixmap = QPixmap::fromImage(image);
        QPixmapCache::insert(key, pixmap);
    }
    pixmap.setDevicePixelRatio(dpr);
    painter.drawPixmap(target, pixmap, QRectF(pixmap.rect()));
}

} // namespace korva
