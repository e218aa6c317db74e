#pragma once

// A value from 0 (hidden) to 1 (shown) that runs forward or backward from where it stands,
// over the part of its duration that is left, and reports when it reaches either end.
// Qt's animations always run their whole duration, which would make a reversed overlay
// jump; this one scales the time by the distance left.

#include <QEasingCurve>
#include <QObject>
#include <QVariantAnimation>

#include <chrono>

namespace korva {

// Whether the platform asks for no animations; tests switch them off to be deterministic.
class MotionPolicy {
public:
    static bool animationsDisabled();
    static void setAnimationsDisabledForTesting(bool disabled);
    static void resetForTesting();
};

class Motion : public QObject {
    Q_OBJECT
    Q_PROPERTY(double value READ value NOTIFY valueChanged)
public:
    enum class Status { dismissed, forward, reverse, completed };
    Q_ENUM(Status)

    Motion(std::chrono::milliseconds forwardDuration, std::chrono::milliseconds reverseDuration,
           QObject* parent = nullptr);

    double value() const { return _value; }
    Status status() const { return _status; }
    bool isAnimating() const { return _anim.state() == QAbstractAnimation::Running; }
    // The eased value: ease-out-cubic while running forward, ease-in-cubic backward (a curve
    // that changes with the direction, as the drawer and the popover use).
    double curved() const;

    // Run to 1 or to 0 from the current value.
    void forward();
    void reverse();
    // Stops where it stands.
    void stop();
    // Jumps; reaching an end reports completed or dismissed.
    void setValue(double value);

Q_SIGNALS:
    void valueChanged(double value);
    void completed();
    void dismissed();

private:
    void run(double target);
    void apply(double value);
    void settle();

    std::chrono::milliseconds _forward;
    std::chrono::milliseconds _reverse;
    QVariantAnimation _anim;
    double _value = 0;
    Status _status = Status::dismissed;
    bool _lastForward = true;
};

} // namespace korva
