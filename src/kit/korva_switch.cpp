/*
 * Draws a switch from one number, _position, which runs from 0 (off) to 1 (on) and sets the track
 * colour, thumb colour and thumb place together. A tap does not touch that number: it sends the
 * opposite value to the owner through the signal and then the callback. Only when the owner
 * answers with setValue() does the animation move _position and repaint.
 */
#include "kit/korva_switch.h"

#include "theme/korva_colors.h"
#include "theme/korva_motion.h"
#include "theme/theme.h"
#include "utils/layout_scale.h"

#include <QMouseEvent>
#include <QPainter>

#include <cmath>

namespace korva {

namespace {
const BoxShadow kThumbShadow{QColor::fromRgba(0x33000000), QPointF(0, 1), 3, 0};
}

KorvaSwitch::KorvaSwitch(bool value, std::function<void(bool)> onChanged, QWidget* parent)
    : QWidget(parent)
    , _value(value)
    , _position(value ? 1 : 0)
    , _onChanged(std::move(onChanged)) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
    _anim.setDuration(150);
    _anim.setEasingCurve(KorvaMotion::easeOutCubic());
    connect(&_anim, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        _position = v.toDouble();
        update();
    });
    connect(&Theme::instance(), &Theme::changed, this, qOverload<>(&QWidget::update));
    connect(&LayoutScale::instance(), &LayoutScale::changed, this, [this] {
        updateGeometry();
        update();
    });
}

// _value takes the new state at once, while _position follows. Starting from the current _position
// lets a change in mid-animation turn back without a jump.
void KorvaSwitch::setValue(bool value) {
    if (value == _value)
        return;
    _value = value;
    _anim.stop();
    _anim.setStartValue(_position);
    _anim.setEndValue(value ? 1.0 : 0.0);
    _anim.start();
}

QSize KorvaSwitch::sizeHint() const {
    const auto& s = LayoutScale::instance();
    return {static_cast<int>(std::ceil(s.w(44))), static_cast<int>(std::ceil(s.h(26)))};
}

QColor KorvaSwitch::trackColor() const {
    const KorvaColors& c = KorvaColors::of();
    return lerpColor(c.border, _onTrack ? _onTrack() : c.primary, _position);
}

QColor KorvaSwitch::thumbColor() const {
    return lerpColor(Qt::white, KorvaColors::of().onPrimary, _position);
}

// At a scale of 1 the thumb's left edge runs from 2 to 44 - 2 - 22 = 20, so halfway it is at 11.
// The diameter uses the width scale in both directions, which keeps the thumb round.
QRectF KorvaSwitch::thumbRect() const {
    const auto& s = LayoutScale::instance();
    const double pad = s.w(2);
    const double d = s.w(22);
    const QRectF track(0, 0, s.w(44), s.h(26));
    const double left = track.left() + pad;
    const double right = track.right() - pad - d;
    return {left + (right - left) * _position, track.center().y() - d / 2, d, d};
}

void KorvaSwitch::paintEvent(QPaintEvent*) {
    const auto& s = LayoutScale::instance();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(trackColor());
    const double radius = s.r(13);
    painter.drawRoundedRect(QRectF(0, 0, s.w(44), s.h(26)), radius, radius);
    const QRectF thumb = thumbRect();
    paintBoxShadows(painter, thumb, thumb.width() / 2, {kThumbShadow});
    painter.setBrush(thumbColor());
    painter.drawEllipse(thumb);
}

void KorvaSwitch::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        _pressed = true;
        event->accept();
    }
}

void KorvaSwitch::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !_pressed)
        return;
    // Cleared before the position check, so a release outside the switch cancels the tap.
    _pressed = false;
    if (!rect().contains(event->position().toPoint()))
        return;
    // Only asks: the owner decides and sets the value.
    const bool requested = !_value;
    Q_EMIT changeRequested(requested);
    if (_onChanged)
        _onChanged(requested);
}

} // namespace korva
