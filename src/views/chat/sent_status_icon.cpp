/*
 * Gives each delivery mark its size and draws it with vector strokes. A caller can reserve room
 * with sizeOf and then hand the rectangle to paint, which picks the drawing by mark. Coordinates
 * are fractions of the rectangle, so the marks scale, and each drawing function saves and restores
 * the painter, leaving its state unchanged.
 */
#include "views/chat/sent_status_icon.h"

#include <QPainter>
#include <QPainterPath>

namespace korva::sent_status {

QSizeF sizeOf(SentStatusMark mark) {
    switch (mark) {
    case SentStatusMark::failed:
        return {14, 14};
    case SentStatusMark::clock:
        return {12, 12};
    case SentStatusMark::greyTicks:
    case SentStatusMark::blueTicks:
        return {15, 15 * 0.75};
    // Falls to the empty size below; with no default case, compilers can warn when a new mark is
    // left out.
    case SentStatusMark::none:
        break;
    }
    return {0, 0};
}

QColor tickColor(SentStatusMark mark) {
    if (mark == SentStatusMark::greyTicks)
        return kGrey;
    if (mark == SentStatusMark::blueTicks)
        return kBlue;
    return {};
}

void paint(QPainter& p, const QRectF& rect, SentStatusMark mark) {
    switch (mark) {
    case SentStatusMark::failed:
        paintErrorCircle(p, rect);
        break;
    case SentStatusMark::clock:
        paintClock(p, rect, kGrey);
        break;
    case SentStatusMark::greyTicks:
    case SentStatusMark::blueTicks:
        paintDoubleTick(p, rect, tickColor(mark));
        break;
    case SentStatusMark::none:
        break;
    }
}

void paintDoubleTick(QPainter& p, const QRectF& r, const QColor& color) {
    const double w = r.width();
    const double h = r.height();
    // Maps fractions to the rectangle: with 15 x 11.25 at the origin, (0.26, 0.78) becomes (3.9,
    // 8.775).
    const auto at = [&](double fx, double fy) { return QPointF(r.left() + fx * w, r.top() + fy * h); };
    QPainterPath first;
    first.moveTo(at(0.06, 0.56));
    first.lineTo(at(0.26, 0.78));
    first.lineTo(at(0.62, 0.18));
    QPainterPath second;
    second.moveTo(at(0.42, 0.60));
    second.lineTo(at(0.60, 0.80));
    second.lineTo(at(0.96, 0.16));
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(Qt::NoBrush);
    // Follows the height, so 11.25 gives a stroke of about 2.5.
    p.setPen(QPen(color, 0.22 * h, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(first);
    p.drawPath(second);
    p.restore();
}

void paintErrorCircle(QPainter& p, const QRectF& r) {
    const double s = std::min(r.width(), r.height());
    // The square sits at the top left of a wider or taller rectangle and is not centred, unlike
    // the clock.
    const QRectF sq(r.left(), r.top(), s, s);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(kErrorRed);
    p.drawEllipse(sq);
    // The exclamation mark is a bar with a separate dot: for s = 14 the bar runs from 3.64 to 8.4
    // and the dot is centred at 10.64.
    p.setPen(QPen(Qt::white, 0.14 * s, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(sq.left() + 0.5 * s, sq.top() + 0.26 * s),
               QPointF(sq.left() + 0.5 * s, sq.top() + 0.60 * s));
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawEllipse(QPointF(sq.left() + 0.5 * s, sq.top() + 0.76 * s), 0.08 * s, 0.08 * s);
    p.restore();
}

void paintClock(QPainter& p, const QRectF& r, const QColor& color) {
    const double s = std::min(r.width(), r.height());
    // Never thinner than 1, so small clocks stay visible: 12 gives 1.44, while 8 would give 0.96
    // and is raised to 1.
    const double pen = std::max(1.0, s * 0.12);
    const QPointF c = r.center();
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(color, pen, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    // Half the pen is taken off the radius because a stroke straddles its outline; at size 12 the
    // radius is 5.28 and the outer edge lands on 6.
    p.drawEllipse(c, s / 2 - pen / 2, s / 2 - pen / 2);
    QPainterPath hands;
    hands.moveTo(c.x(), c.y() - s * 0.28);
    hands.lineTo(c);
    hands.lineTo(c.x() + s * 0.2, c.y() + s * 0.12);
    p.drawPath(hands);
    p.restore();
}

} // namespace korva::sent_status
