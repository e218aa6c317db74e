/*
 * Draws the pages' line glyphs as vector strokes, so one set of shapes serves every size and
 * colour. Shapes are given as fractions of the box's shorter side, measured from its centre, and a
 * helper turns them into painter coordinates. Icons reuse the same drawing on transparent pixmaps
 * at single and double resolution.
 */
#include "views/pages/page_glyphs.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace korva {

void paintPageGlyph(QPainter& painter, PageGlyph glyph, const QRectF& box, const QColor& color) {
    // Pen, brush and render hint are changed below; the matching restore gives the caller its
    // painter back as it was, so cases must leave by break, not return.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const double s = std::min(box.width(), box.height());
    const QPointF c = box.center();
    // The stroke grows with the glyph but never falls below 1.5: a side of 16 gives 1.33 and is
    // raised to 1.5, a side of 24 gives 2.
    QPen pen(color, std::max(1.5, s / 12), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    // Maps fractions to the box, with y growing downwards. In a 20 by 20 box at the origin,
    // at(-0.42, 0) is (1.6, 10).
    auto at = [&](double x, double y) { return QPointF(c.x() + x * s, c.y() + y * s); };
    switch (glyph) {
    case PageGlyph::eye:
    case PageGlyph::eyeCrossed: {
        QPainterPath eye;
        eye.moveTo(at(-0.42, 0));
        // The curve rises only halfway to its control point, so the lid peaks at 0.21 of the side,
        // not 0.42.
        eye.quadTo(at(0, -0.42), at(0.42, 0));
        eye.quadTo(at(0, 0.42), at(-0.42, 0));
        painter.drawPath(eye);
        painter.drawEllipse(c, s * 0.12, s * 0.12);
        if (glyph == PageGlyph::eyeCrossed)
            painter.drawLine(at(-0.36, -0.36), at(0.36, 0.36));
        break;
    }
    case PageGlyph::chevronLeft:
        painter.drawPolyline(QPolygonF{at(0.1, -0.25), at(-0.15, 0), at(0.1, 0.25)});
        break;
    case PageGlyph::chevronRight:
        painter.drawPolyline(QPolygonF{at(-0.1, -0.25), at(0.15, 0), at(-0.1, 0.25)});
        break;
    case PageGlyph::chevronDown:
        painter.drawPolyline(QPolygonF{at(-0.25, -0.1), at(0, 0.15), at(0.25, -0.1)});
        break;
    case PageGlyph::chevronUp:
        painter.drawPolyline(QPolygonF{at(-0.25, 0.1), at(0, -0.15), at(0.25, 0.1)});
        break;
    case PageGlyph::check:
        painter.drawPolyline(QPolygonF{at(-0.3, 0), at(-0.08, 0.22), at(0.32, -0.22)});
        break;
    case PageGlyph::openOutside:
        painter.drawPolyline(
            QPolygonF{at(0.05, -0.3), at(-0.3, -0.3), at(-0.3, 0.3), at(0.3, 0.3), at(0.3, -0.05)});
        painter.drawLine(at(-0.02, 0.02), at(0.32, -0.32));
        painter.drawPolyline(QPolygonF{at(0.08, -0.32), at(0.32, -0.32), at(0.32, -0.08)});
        break;
    case PageGlyph::refresh: {
        QRectF r(at(-0.3, -0.3), at(0.3, 0.3));
        // Angles are in sixteenths of a degree, counterclockwise from three o'clock: the arc runs
        // from 60 to 340 degrees and leaves an 80 degree gap at the right, with the arrow head at
        // its upper end.
        painter.drawArc(r, 60 * 16, 280 * 16);
        painter.drawPolyline(QPolygonF{at(0.05, -0.42), at(0.2, -0.27), at(0.03, -0.15)});
        break;
    }
    case PageGlyph::folderOpen:
        painter.drawPolyline(QPolygonF{at(-0.4, 0.3), at(-0.4, -0.3), at(-0.12, -0.3), at(-0.02, -0.18),
                                       at(0.3, -0.18), at(0.3, -0.05)});
        painter.drawPolygon(QPolygonF{at(-0.4, 0.3), at(-0.25, -0.05), at(0.45, -0.05), at(0.3, 0.3)});
        break;
    case PageGlyph::errorCircle:
        painter.drawEllipse(c, s * 0.4, s * 0.4);
        painter.drawLine(at(0, -0.2), at(0, 0.05));
        // The round pen cap turns this single point into a visible dot.
        painter.drawPoint(at(0, 0.2));
        break;
    case PageGlyph::globe:
        painter.drawEllipse(c, s * 0.4, s * 0.4);
        painter.drawEllipse(c, s * 0.17, s * 0.4);
        painter.drawLine(at(-0.4, 0), at(0.4, 0));
        break;
    }
    painter.restore();
}

QIcon pageGlyphIcon(PageGlyph glyph, const QColor& color, int size) {
    QIcon icon;
    for (int scale : {1, 2}) {
        QPixmap pixmap(size * scale, size * scale);
        // Set before the painter opens, so it works in logical units: for size 20 the second
        // pixmap has 40 pixels a side, yet the same 20 by 20 box fills it.
        pixmap.setDevicePixelRatio(scale);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        paintPageGlyph(painter, glyph, QRectF(0, 0, size, size), color);
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

} // namespace korva
