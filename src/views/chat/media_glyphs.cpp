/*
 * Draws small single-colour symbols with QPainter, and can turn one into an icon. Shapes are given
 * in fractions of the target rectangle, which at() maps to painter coordinates, so a glyph scales
 * with the rectangle it is handed. Line widths and most corner radii follow the rectangle's width
 * alone, so a square keeps the proportions. Each glyph holds an Antialiased scope, directly or
 * through strokes(), so the caller's pen, brush and hints return when it is done.
 */
#include "views/chat/media_glyphs.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <initializer_list>

namespace korva::glyphs {

namespace {

// Round caps reach half the line width beyond each end point, so glyph coordinates leave some room
// at the edges. They also close the corner where two separately drawn lines meet.
QPen strokePen(const QColor& color, double width) {
    QPen pen(color, width);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    return pen;
}

// The painter antialiased until the glyph is drawn, then as it was.
class Antialiased {
public:
    // save() also stores pen and brush, which is why the glyphs can change them freely. The
    // painter is held by reference and must outlive the scope.
    explicit Antialiased(QPainter& painter)
        : _painter(painter) {
        _painter.save();
        _painter.setRenderHint(QPainter::Antialiasing);
    }
    ~Antialiased() { _painter.restore(); }
    // A copy would call restore() a second time for a single save().
    Antialiased(const Antialiased&) = delete;
    Antialiased& operator=(const Antialiased&) = delete;

private:
    QPainter& _painter;
};

// Filled shapes in color, without an outline.
void solid(QPainter& painter, const QColor& color) {
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
}

// For a rectangle at (10, 20) sized 40x40, the fractions (0.5, 0.25) give (30, 30).
QPointF at(const QRectF& r, double fx, double fy) {
    return {r.left() + r.width() * fx, r.top() + r.height() * fy};
}

// Round-capped strokes of one width, each from (x1, y1) to (x2, y2) in fractions of r.
struct Stroke {
    double x1, y1, x2, y2;
};
void strokes(QPainter& painter, const QRectF& r, const QColor& color, double width,
             std::initializer_list<Stroke> lines) {
    const Antialiased scope(painter);
    painter.setPen(strokePen(color, width));
    for (const Stroke& l : lines)
        painter.drawLine(at(r, l.x1, l.y1), at(r, l.x2, l.y2));
}

} // namespace

void warningTriangle(QPainter& painter, const QRectF& r, const QColor& color) {
    const Antialiased scope(painter);
    QPainterPath tri;
    tri.moveTo(at(r, 0.5, 0.08));
    tri.lineTo(at(r, 0.95, 0.9));
    tri.lineTo(at(r, 0.05, 0.9));
    tri.closeSubpath();
    painter.setPen(strokePen(color, r.width() * 0.08));
    // Clears any brush the caller left set, which would otherwise fill the triangle and hide the
    // mark inside it.
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(tri);
    painter.drawLine(at(r, 0.5, 0.38), at(r, 0.5, 0.62));
    // The dot is filled without a pen; the outline pen would make it larger by half the stroke
    // width.
    solid(painter, color);
    painter.drawEllipse(at(r, 0.5, 0.76), r.width() * 0.05, r.width() * 0.05);
}

void playTriangle(QPainter& painter, const QRectF& r, const QColor& color) {
    const Antialiased scope(painter);
    QPainterPath tri;
    tri.moveTo(at(r, 0.25, 0.15));
    tri.lineTo(at(r, 0.85, 0.5));
    tri.lineTo(at(r, 0.25, 0.85));
    tri.closeSubpath();
    painter.fillPath(tri, color);
}

void stopSquare(QPainter& painter, const QRectF& r, const QColor& color) {
    const Antialiased scope(painter);
    solid(painter, color);
    // An inset of a fifth on each side leaves 60 percent: a 20 pixel rectangle gives a 12 pixel
    // square with a corner radius of 1.6.
    painter.drawRoundedRect(
        r.adjusted(r.width() * 0.2, r.height() * 0.2, -r.width() * 0.2, -r.height() * 0.2), r.width() * 0.08,
        r.width() * 0.08);
}

void soundWave(QPainter& painter, const QRectF& r, const QColor& color) {
    const Antialiased scope(painter);
    painter.setPen(strokePen(color, r.width() * 0.09));
    const double heights[] = {0.3, 0.6, 0.85, 0.6, 0.3};
    // Bars stand at 0.14, 0.32, 0.5, 0.68 and 0.86, symmetric about the middle. Each height is
    // halved to go up and down from the centre line, so the tallest runs from 0.075 to 0.925
    // before its caps.
    for (int i = 0; i < 5; ++i) {
        const double x = 0.14 + i * 0.18;
        const double h = heights[i] / 2;
        painter.drawLine(at(r, x, 0.5 - h), at(r, x, 0.5 + h));
    }
}

void videoCamera(QPainter& painter, const QRectF& r, const QColor& color) {
    const Antialiased scope(painter);
    solid(painter, color);
    painter.drawRoundedRect(QRectF(at(r, 0.06, 0.25), at(r, 0.68, 0.75)), r.width() * 0.08, r.width() * 0.08);
    QPainterPath lens;
    lens.moveTo(at(r, 0.72, 0.45));
    lens.lineTo(at(r, 0.96, 0.28));
    lens.lineTo(at(r, 0.96, 0.72));
    lens.lineTo(at(r, 0.72, 0.55));
    lens.closeSubpath();
    painter.drawPath(lens);
}

void microphone(QPainter& painter, const QRectF& r, const QColor& color) {
    const Antialiased scope(painter);
    solid(painter, color);
    // The radius is half the body's width of 0.28, which rounds its ends completely when the
    // rectangle is square.
    painter.drawRoundedRect(QRectF(at(r, 0.36, 0.08), at(r, 0.64, 0.6)), r.width() * 0.14, r.width() * 0.14);
    painter.setPen(strokePen(color, r.width() * 0.08));
    painter.setBrush(Qt::NoBrush);
    // Qt counts angles in sixteenths of a degree, counter-clockwise from three o'clock. Starting
    // at 180 and spanning 180 draws the lower half of the ellipse, whose lowest point at 0.72 is
    // where the stem begins.
    painter.drawArc(QRectF(at(r, 0.22, 0.2), at(r, 0.78, 0.72)), 180 * 16, 180 * 16);
    painter.drawLine(at(r, 0.5, 0.72), at(r, 0.5, 0.9));
    painter.drawLine(at(r, 0.36, 0.9), at(r, 0.64, 0.9));
}

void upArrow(QPainter& painter, const QRectF& r, const QColor& color) {
    strokes(painter, r, color, r.width() * 0.11,
            {{0.5, 0.85, 0.5, 0.18}, {0.22, 0.45, 0.5, 0.16}, {0.78, 0.45, 0.5, 0.16}});
}

void textFormat(QPainter& painter, const QRectF& r, const QColor& color) {
    strokes(painter, r, color, r.width() * 0.1,
            {{0.15, 0.2, 0.85, 0.2}, {0.5, 0.2, 0.5, 0.85}, {0.35, 0.85, 0.65, 0.85}});
}

void robot(QPainter& painter, const QRectF& r, const QColor& color) {
    const Antialiased scope(painter);
    solid(painter, color);
    QPainterPath head;
    head.addRoundedRect(QRectF(at(r, 0.14, 0.3), at(r, 0.86, 0.88)), r.width() * 0.14, r.width() * 0.14);
    QPainterPath eyes;
    eyes.addEllipse(at(r, 0.36, 0.56), r.width() * 0.07, r.width() * 0.07);
    eyes.addEllipse(at(r, 0.64, 0.56), r.width() * 0.07, r.width() * 0.07);
    // The eyes are cut out of the head rather than painted over it, so whatever lies behind the
    // glyph shows through on any background.
    painter.drawPath(head.subtracted(eyes));
    painter.drawRect(QRectF(at(r, 0.46, 0.12), at(r, 0.54, 0.3)));
    painter.drawEllipse(at(r, 0.5, 0.1), r.width() * 0.07, r.width() * 0.07);
}

void chevronDown(QPainter& painter, const QRectF& r, const QColor& color) {
    strokes(painter, r, color, r.width() * 0.12, {{0.22, 0.38, 0.5, 0.66}, {0.78, 0.38, 0.5, 0.66}});
}

// Here the width is in painter units, not a fraction of r, so the caller has to scale it together
// with the rectangle.
void cross(QPainter& painter, const QRectF& r, const QColor& color, double width) {
    strokes(painter, r, color, width, {{0.25, 0.25, 0.75, 0.75}, {0.75, 0.25, 0.25, 0.75}});
}

void pause(QPainter& painter, const QRectF& r, const QColor& color) {
    const Antialiased scope(painter);
    solid(painter, color);
    // The corner radius of 1.5 is also in painter units and stays the same at every glyph size.
    painter.drawRoundedRect(QRectF(at(r, 0.25, 0.18), at(r, 0.42, 0.82)), 1.5, 1.5);
    painter.drawRoundedRect(QRectF(at(r, 0.58, 0.18), at(r, 0.75, 0.82)), 1.5, 1.5);
}

void speaker(QPainter& painter, const QRectF& r, const QColor& color, bool muted) {
    const Antialiased scope(painter);
    QPainterPath body;
    body.moveTo(at(r, 0.12, 0.38));
    body.lineTo(at(r, 0.3, 0.38));
    body.lineTo(at(r, 0.52, 0.18));
    body.lineTo(at(r, 0.52, 0.82));
    body.lineTo(at(r, 0.3, 0.62));
    body.lineTo(at(r, 0.12, 0.62));
    body.closeSubpath();
    painter.fillPath(body, color);
    painter.setPen(strokePen(color, r.width() * 0.08));
    if (muted) {
        painter.drawLine(at(r, 0.64, 0.36), at(r, 0.9, 0.64));
        painter.drawLine(at(r, 0.9, 0.36), at(r, 0.64, 0.64));
    } else {
        // Both arcs run from 50 degrees below three o'clock to 50 degrees above it, opening away
        // from the speaker. Their ellipses end at 0.78 and 0.94, which sets the gap between the
        // waves.
        painter.drawArc(QRectF(at(r, 0.42, 0.3), at(r, 0.78, 0.7)), -50 * 16, 100 * 16);
        painter.drawArc(QRectF(at(r, 0.38, 0.14), at(r, 0.94, 0.86)), -50 * 16, 100 * 16);
    }
}

// The glyph is drawn at twice the side and then marked with a pixel ratio of 2: side 16 gives 32
// real pixels that count as 16, which stays sharp on dense screens. Only functions with exactly
// these three parameters fit; cross() and speaker() take a fourth and need a wrapper.
QIcon iconOf(void (*glyph)(QPainter&, const QRectF&, const QColor&), const QColor& color, int side) {
    QPixmap pixmap(side * 2, side * 2);
    // A new pixmap has undefined contents, so it is cleared before drawing.
    pixmap.fill(Qt::transparent);
    {
        // The inner block ends the painter before the pixmap is changed and copied into the icon.
        // The ratio is set only afterwards, because the glyph's rectangle is given in real pixels.
        QPainter painter(&pixmap);
        glyph(painter, QRectF(0, 0, side * 2, side * 2), color);
    }
    pixmap.setDevicePixelRatio(2);
    return QIcon(pixmap);
}

} // namespace korva::glyphs
