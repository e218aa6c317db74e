#pragma once

#include <QColor>
#include <QEasingCurve>
#include <QList>
#include <QPointF>
#include <QRectF>

class QPainter;

namespace korva {

struct BoxShadow {
    QColor color;
    QPointF offset;
    double blurRadius = 0;
    double spread = 0;
};

// Pop-up shadows and the easing curves the widgets share.
class KorvaMotion {
public:
    static QList<BoxShadow> shadowPop();     // on light surfaces
    static QList<BoxShadow> shadowPopDark(); // on dark surfaces

    // Cubic Bezier timing curves (0,0)-(0.58,1) and (0.215,0.61)-(0.355,1).
    static QEasingCurve easeOut();
    static QEasingCurve easeOutCubic();
};

// Paints the shadows of a rounded rectangle (blurred once per size and cached).
void paintBoxShadows(QPainter& painter, const QRectF& rect, double cornerRadius,
                     const QList<BoxShadow>& shadows);

} // namespace korva
