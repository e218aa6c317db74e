/*
 * Paints a picture once per look and hands out copies from a cache. The cache is thread-local, so
 * no locking is needed; it holds up to 512 entries of cost one, and a look pushed out is painted
 * again on next use.
 */
#include "kit/kept_picture.h"

#include <QCache>
#include <QHash>
#include <QPainter>
#include <QRectF>

namespace korva {

size_t qHash(const PictureLook& look, size_t seed) {
    return qHashMulti(seed, int(look.kind), look.ink1, look.ink2, look.ink3, look.variant, look.text,
                      look.size.width(), look.size.height(), look.ratio);
}

namespace {

QCache<PictureLook, QPixmap>& keptPictures() {
    thread_local QCache<PictureLook, QPixmap> kept(512);
    return kept;
}

} // namespace

QPixmap findKeptPicture(const PictureLook& look) {
    const QPixmap* picture = keptPictures().object(look);
    return picture ? *picture : QPixmap();
}

QPixmap paintAndKeepPicture(const PictureLook& look,
                            const std::function<void(QPainter&, const QRectF&)>& paint) {
    // Allocated in device pixels: 20 x 20 at ratio 1.5 gives 30 x 30. Setting the ratio before
    // painting lets `paint` work in logical units.
    QPixmap picture(look.size * look.ratio);
    picture.setDevicePixelRatio(look.ratio);
    picture.fill(Qt::transparent);
    QPainter q(&picture);
    q.setRenderHint(QPainter::Antialiasing);
    paint(q, QRectF(QPointF(0, 0), QSizeF(look.size)));
    q.end();
    keptPictures().insert(look, new QPixmap(picture));
    return picture;
}

} // namespace korva
