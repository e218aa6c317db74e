/*
 * Gives the media areas a plain default look and otherwise answers that nothing is available:
 * clicks are not taken, thumbnails are null, no audio plays and no duration is known. It holds no
 * state and emits neither signal, so a subclass that loads or plays something has to emit them
 * itself.
 */
#include "views/chat/bubble_media.h"

#include "theme/korva_colors.h"

#include <QPainter>
#include <QPainterPath>

namespace korva {

void BubbleMedia::paintContent(QPainter& p, const QRectF& rect, MediaArea area, const MessageModel&,
                               const QString&, bool own, const QString&) {
    const KorvaColors& c = KorvaColors::of();
    if (area == MediaArea::audio) {
        // A play triangle and a flat line where the voice player goes.
        const QColor ink = own ? c.onPrimary : c.primary;
        // The triangle's anchor lies 20 in from the left edge. The line starts 18 after it and
        // ends 12 before the right edge, so in a rect 250 wide it runs from 38 to 238.
        const QPointF mid(rect.left() + 12 + 8, rect.center().y());
        QPainterPath triangle;
        triangle.moveTo(mid + QPointF(-5, -7));
        triangle.lineTo(mid + QPointF(7, 0));
        triangle.lineTo(mid + QPointF(-5, 7));
        triangle.closeSubpath();
        p.fillPath(triangle, ink);
        p.setPen(QPen(ink, 2, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(mid.x() + 18, mid.y()), QPointF(rect.right() - 12, mid.y()));
        return;
    }
    p.fillRect(rect, c.muted);
}

bool BubbleMedia::activateContent(MediaArea, const MessageModel&, const QString&, const QString&, QPointF,
                                  QWidget*) {
    return false;
}

QPixmap BubbleMedia::quoteThumbnail(const QString&, const QString&, QSize) {
    return {};
}

void BubbleMedia::openMedia(const QString&, const QString&, QWidget*) {}

bool BubbleMedia::isAudioPlaying(const QString&) const {
    return false;
}

std::optional<qint64> BubbleMedia::cachedAudioDuration(const QString&) const {
    return std::nullopt;
}

void BubbleMedia::loadAudioDuration(const QString&) {}

void BubbleMedia::toggleAudio(const QString&, const QString&) {}

} // namespace korva
