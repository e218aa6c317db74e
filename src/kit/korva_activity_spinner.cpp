/*
 * Draws a ring of spokes whose bright one is chosen by a phase, and wraps that drawing in a widget
 * driven by an endless one-second animation. Each animation step only schedules a repaint; the
 * paint reads the phase back from the animation. The animation runs from show to hide, so a hidden
 * spinner causes no timer work.
 */
#include "kit/korva_activity_spinner.h"

#include <QPainter>

#include <cmath>
#include <numbers>

namespace korva {

void paintActivitySpinner(QPainter& painter, QPointF centre, double radius, const QColor& color,
                          double phase) {
    constexpr int kSpokes = 12;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(centre);
    // The remainder folds phase 1 back onto phase 0: floor(12) % 12 is spoke 0, so the loop has no
    // jump.
    const int lead = static_cast<int>(std::floor(phase * kSpokes)) % kSpokes;
    const double width = radius * 0.22;
    for (int i = 0; i < kSpokes; ++i) {
        // Spokes behind the bright one fade out over the turn.
        const int behind = (lead - i + kSpokes) % kSpokes;
        QColor c = color;
        // The bright spoke keeps the colour's full alpha, and the one 11 behind keeps 15 percent
        // of it.
        c.setAlphaF(color.alphaF() * (1.0 - 0.85 * behind / (kSpokes - 1)));
        QPen pen(c, width, Qt::SolidLine, Qt::RoundCap);
        painter.setPen(pen);
        // The quarter turn back puts spoke 0 at twelve o'clock; y grows downwards, so the spokes
        // run clockwise.
        const double angle = 2 * std::numbers::pi * i / kSpokes - std::numbers::pi / 2;
        const QPointF dir(std::cos(angle), std::sin(angle));
        // Stops half a pen width short, because the round cap adds that much.
        painter.drawLine(dir * radius * 0.5, dir * (radius - width / 2));
    }
    painter.restore();
}

KorvaActivitySpinner::KorvaActivitySpinner(double radius, const QColor& color, QWidget* parent)
    : QWidget(parent)
    , _radius(radius)
    , _color(color) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    _turn.setStartValue(0.0);
    _turn.setEndValue(1.0);
    _turn.setDuration(1000);
    _turn.setLoopCount(-1);
    connect(&_turn, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
}

void KorvaActivitySpinner::setColor(const QColor& color) {
    _color = color;
    update();
}

QSize KorvaActivitySpinner::sizeHint() const {
    const int d = static_cast<int>(std::ceil(_radius * 2));
    return {d, d};
}

void KorvaActivitySpinner::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    _turn.start();
}

void KorvaActivitySpinner::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    _turn.stop();
}

void KorvaActivitySpinner::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paintActivitySpinner(painter, QRectF(rect()).center(), _radius, _color, _turn.currentValue().toDouble());
}

} // namespace korva
