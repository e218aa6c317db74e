/*
 * Drives a value between 0 and 1 with a QVariantAnimation whose length is cut to the distance
 * left. forward() and reverse() both go through run(), which starts the animation or, with no time
 * left to run, jumps to the target. New values pass through apply(), which signals only real
 * changes; settle() then reports an end if the value stands at one.
 */
#include "views/main/motion.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace korva {

namespace {
std::optional<bool>& disabledOverride() {
    static std::optional<bool> value;
    return value;
}
} // namespace

bool MotionPolicy::animationsDisabled() {
    // Linux desktops publish no such preference to Qt 6.4; only tests set it.
    return disabledOverride().value_or(false);
}

void MotionPolicy::setAnimationsDisabledForTesting(bool disabled) {
    disabledOverride() = disabled;
}

void MotionPolicy::resetForTesting() {
    disabledOverride().reset();
}

Motion::Motion(std::chrono::milliseconds forwardDuration, std::chrono::milliseconds reverseDuration,
               QObject* parent)
    : QObject(parent)
    , _forward(forwardDuration)
    , _reverse(reverseDuration) {
    // Setting the start and end values can itself emit valueChanged, so values count only while
    // the animation runs.
    connect(&_anim, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        if (_anim.state() == QAbstractAnimation::Running)
            apply(v.toDouble());
    });
    connect(&_anim, &QVariantAnimation::finished, this, [this] {
        apply(_anim.endValue().toDouble());
        settle();
    });
}

double Motion::curved() const {
    const QEasingCurve curve(_lastForward ? QEasingCurve::OutCubic : QEasingCurve::InCubic);
    return curve.valueForProgress(std::clamp(_value, 0.0, 1.0));
}

void Motion::forward() {
    run(1.0);
}

void Motion::reverse() {
    run(0.0);
}

void Motion::run(double target) {
    // The second test keeps the ease-out curve when forward() is called at 1 already.
    _lastForward = target > _value || (target == 1.0);
    _anim.stop();
    const double distance = std::abs(target - _value);
    const auto full = target >= _value ? _forward : _reverse;
    // With 200 ms for the whole way, a run from 0.25 to 1 gets 150 ms.
    const int ms = int(std::lround(double(full.count()) * distance));
    if (ms <= 0) {
        apply(target);
        settle();
        return;
    }
    _status = target >= _value ? Status::forward : Status::reverse;
    _anim.setStartValue(_value);
    _anim.setEndValue(target);
    _anim.setDuration(ms);
    _anim.start();
}

void Motion::stop() {
    _anim.stop();
    // Between the ends the status keeps its last direction and nothing is reported.
    if (_value <= 0 || _value >= 1)
        settle();
}

void Motion::setValue(double value) {
    _anim.stop();
    _lastForward = value >= _value;
    apply(std::clamp(value, 0.0, 1.0));
    settle();
}

void Motion::apply(double value) {
    if (value == _value)
        return;
    _value = value;
    Q_EMIT valueChanged(_value);
}

void Motion::settle() {
    if (_value >= 1.0) {
        // Set before the signal, so that listeners already read the end state.
        _status = Status::completed;
        Q_EMIT completed();
    } else if (_value <= 0.0) {
        _status = Status::dismissed;
        Q_EMIT dismissed();
    }
}

} // namespace korva
