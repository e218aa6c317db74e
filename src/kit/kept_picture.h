#pragma once

#include <QPixmap>
#include <QRgb>
#include <QSize>
#include <QString>

#include <functional>
#include <utility>

class QPainter;
class QRectF;

namespace korva {

// A small picture painted once per look and kept (per thread): the shapes every repaint draws
// the same (a row's avatar, a chip's pill) cost far more antialiased than copied.
struct PictureLook {
    enum Kind { avatar, channelMark, star, unreadPill, chip, box } kind;
    QRgb ink1 = 0;
    QRgb ink2 = 0;
    QRgb ink3 = 0;
    int variant = 0; // what else tells two looks apart: a channel, a filled star
    QString text;
    QSize size;
    qreal ratio = 1; // the device pixel ratio it is drawn at
    bool operator==(const PictureLook&) const = default;
};

size_t qHash(const PictureLook& look, size_t seed = 0);

// The look's picture if it is kept, else a null one.
QPixmap findKeptPicture(const PictureLook& look);
// Paints the look's picture with `paint` (antialiased, into a box of the look's size at (0, 0))
// and keeps it.
QPixmap paintAndKeepPicture(const PictureLook& look,
                            const std::function<void(QPainter&, const QRectF&)>& paint);

// The look's picture, painted the first time. A template so that a kept look, every repaint's
// case, costs a look-up and no wrapped painter.
template <typename Paint> QPixmap keptPicture(const PictureLook& look, Paint&& paint) {
    QPixmap kept = findKeptPicture(look);
    return kept.isNull() ? paintAndKeepPicture(look, std::forward<Paint>(paint)) : kept;
}

} // namespace korva
