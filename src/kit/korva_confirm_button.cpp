/*
 * Runs a round button that plays a success animation when its controller asks for it. The
 * controller's signal reaches onConfirm, which starts one linear animation; its value is stored in
 * _value, and the ConfirmPhases functions turn that into the overlapping stages that are painted.
 * The circle, icon, spinner and check mark are drawn by the button, and the particle burst by an
 * overlay in the same parent, which calls back into paintBurst. _playing marks a play from start
 * to finish: it blocks clicks and further requests. The overlay must follow each move, resize,
 * visibility or parent change of the button.
 */
#include "kit/korva_confirm_button.h"

#include "kit/korva_activity_spinner.h"
#include "theme/korva_colors.h"
#include "theme/korva_motion.h"
#include "theme/theme.h"
#include "utils/layout_scale.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>

namespace korva {

void KorvaConfirmButtonController::playSuccess() {
    // Counted before the signal, so a slot that reads the count already sees this request.
    ++_count;
    Q_EMIT successRequested();
}

// --- phases ----------------------------------------------------------------------------

double ConfirmPhases::easeOut(double x) {
    static const QEasingCurve curve = KorvaMotion::easeOut();
    // Clamping lets each stage pass progress from outside its own window: it stays at the curve's
    // start before the window and at its end afterwards.
    return curve.valueForProgress(std::clamp(x, 0.0, 1.0));
}

double ConfirmPhases::fade(double v) {
    return easeOut(v / fadeEnd);
}

double ConfirmPhases::grow(double v) {
    return easeOut((v - fadeEnd) / (1 - fadeEnd));
}

double ConfirmPhases::check(double v) {
    // Maps checkStart to 0 and checkEnd to 1, so the check mark is complete before the play ends
    // if checkEnd lies below 1.
    return easeOut((v - checkStart) / (checkEnd - checkStart));
}

double ConfirmPhases::burst(double v) {
    return easeOut((v - burstStart) / (1 - burstStart));
}

std::array<ConfirmPhases::Particle, 14> ConfirmPhases::particles() {
    // The fixed seed gives the same particles on each call, so each button and each play shows the
    // same burst.
    std::mt19937 gen(7);
    // Scaled by hand: the standard distributions differ between libraries.
    const auto next = [&gen] { return static_cast<double>(gen()) / 4294967296.0; };
    std::array<Particle, 14> out{};
    constexpr double step = 2 * std::numbers::pi / 14;
    for (int i = 0; i < 14; ++i) {
        // Drawn in separate statements to fix the order in which the random numbers are used.
        const double r1 = next();
        const double r2 = next();
        const double r3 = next();
        // Each particle has its own slot of about 25.7 degrees and moves at most 60 percent into
        // it, about 15.4 degrees, so neighbours can't swap places. The reach lies from 0.55 up to
        // 0.95 and the dot from 0.035 up to 0.06, both as shares of the burst's radius.
        out[static_cast<size_t>(i)] = {i * step + r1 * step * 0.6, 0.55 + 0.4 * r2, 0.035 + 0.025 * r3, i};
    }
    return out;
}

// --- burst overlay ---------------------------------------------------------------------

// The burst reaches beyond the button, so it paints in a sibling laid over it that lets
// every click through.
class ConfirmBurstOverlay : public QWidget {
public:
    ConfirmBurstOverlay(KorvaConfirmButton* button, QWidget* parent)
        : QWidget(parent)
        , _button(button) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        // The overlay belongs to the parent widget and is deleted later than the button, so it may
        // be asked to paint when the button is already gone.
        if (!_button)
            return;
        QPainter painter(this);
        _button->paintBurst(painter, QRectF(rect()));
    }

private:
    QPointer<KorvaConfirmButton> _button;
};

// --- button ----------------------------------------------------------------------------

KorvaConfirmButton::KorvaConfirmButton(KorvaConfirmButtonController* controller, const QIcon& icon,
                                       std::function<void()> onPressed, bool enabled, bool busy, double size,
                                       const QColor& activeColor, const QColor& inactiveColor,
                                       QWidget* parent)
    : QAbstractButton(parent)
    , _onPressed(std::move(onPressed))
    , _enabled(enabled)
    , _busy(busy)
    , _size(size)
    , _active(activeColor)
    , _inactive(inactiveColor)
    , _particles(ConfirmPhases::particles()) {
    setIcon(icon);
    setIconSize(QSize(20, 20));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);

    _anim.setDuration(ConfirmPhases::durationMs);
    _anim.setStartValue(0.0);
    _anim.setEndValue(1.0);
    _anim.setEasingCurve(QEasingCurve::Linear);
    connect(&_anim, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        // Both the button and the overlay paint from this one stored value, so both are repainted
        // at each step.
        _value = v.toDouble();
        update();
        if (_overlay)
            _overlay->update();
    });
    connect(&_anim, &QVariantAnimation::finished, this, &KorvaConfirmButton::onFinished);

    _spinnerTurn.setStartValue(0.0);
    _spinnerTurn.setEndValue(1.0);
    _spinnerTurn.setDuration(1000);
    _spinnerTurn.setLoopCount(-1);
    connect(&_spinnerTurn, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));

    connect(this, &QAbstractButton::clicked, this, [this] {
        // Being disabled is a flag of this class, not the widget's own enabled state, so clicks
        // still arrive and have to be filtered here.
        if (_enabled && !_playing && _onPressed)
            _onPressed();
    });
    connect(this, &QAbstractButton::pressed, this, qOverload<>(&QWidget::update));
    connect(this, &QAbstractButton::released, this, qOverload<>(&QWidget::update));
    connect(&Theme::instance(), &Theme::changed, this, qOverload<>(&QWidget::update));
    connect(&LayoutScale::instance(), &LayoutScale::changed, this, [this] {
        updateGeometry();
        placeOverlay();
        update();
    });
    setController(controller);
    placeOverlay();
    updateSpinner();
}

KorvaConfirmButton::~KorvaConfirmButton() {
    _anim.stop();
    // As a child of the parent widget, the overlay wouldn't go away with the button.
    if (_overlay)
        _overlay->deleteLater();
}

void KorvaConfirmButton::setController(KorvaConfirmButtonController* controller) {
    if (controller == _controller)
        return;
    // Without this the previous controller could still start plays here. On the first call there
    // is no connection yet, and disconnecting does nothing.
    QObject::disconnect(_controllerConnection);
    _controller = controller;
    if (controller)
        _controllerConnection = connect(controller, &KorvaConfirmButtonController::successRequested, this,
                                        &KorvaConfirmButton::onConfirm);
}

void KorvaConfirmButton::setActionEnabled(bool enabled) {
    _enabled = enabled;
    update();
}

void KorvaConfirmButton::setBusy(bool busy) {
    _busy = busy;
    updateSpinner();
    update();
}

void KorvaConfirmButton::setColors(const QColor& active, const QColor& inactive) {
    _active = active;
    _inactive = inactive;
    update();
}

void KorvaConfirmButton::onConfirm() {
    // A request during a play is dropped, not queued.
    if (_playing || _anim.state() == QAbstractAnimation::Running)
        return;
    // Set before playStarted goes out, so a slot that asks for another success from there is
    // turned away by the check above.
    _playing = true;
    // The light haptic tap has no desktop counterpart.
    updateSpinner();
    _anim.setCurrentTime(0);
    _anim.start();
    Q_EMIT playStarted();
    update();
}

void KorvaConfirmButton::onFinished() {
    _playing = false;
    _value = 0;
    _anim.setCurrentTime(0);
    // Rewinding can emit valueChanged, whose handler writes _value, so it is cleared again after
    // it.
    _value = 0;
    updateSpinner();
    update();
    if (_overlay)
        _overlay->update();
}

void KorvaConfirmButton::updateSpinner() {
    if (spinnerVisible()) {
        if (_spinnerTurn.state() != QAbstractAnimation::Running)
            _spinnerTurn.start();
    } else {
        // Stopping the animation when no spinner shows avoids needless repaints. Call this after
        // each change of _busy or _playing.
        _spinnerTurn.stop();
    }
}

double KorvaConfirmButton::side() const {
    return LayoutScale::instance().w(_size);
}

QSize KorvaConfirmButton::sizeHint() const {
    const int s = static_cast<int>(std::ceil(side()));
    return {s, s};
}

QColor KorvaConfirmButton::fillColor() const {
    // A play keeps the active colour even if the action is disabled while it runs.
    return (_enabled || _playing) ? _active : _inactive;
}

QColor KorvaConfirmButton::checkColor() const {
    const KorvaColors& c = KorvaColors::of();
    // Compared as rgba values, because QColor's own comparison also tells apart equal colours held
    // in different colour models.
    return _active.rgba() == c.primary.rgba() ? c.onPrimary : QColor(Qt::white);
}

void KorvaConfirmButton::placeOverlay() {
    QWidget* host = parentWidget();
    if (!host) {
        if (_overlay)
            _overlay->deleteLater();
        return;
    }
    // A widget can't paint outside itself, so the overlay must live in the button's current
    // parent. After a move to another parent the old overlay is dropped and a new one made.
    if (!_overlay || _overlay->parentWidget() != host) {
        if (_overlay)
            _overlay->deleteLater();
        _overlay = new ConfirmBurstOverlay(this, host);
        // Installing the same filter again doesn't make it run twice; Qt keeps one entry per
        // filter object.
        installEventFilter(this);
    }
    const double s = side();
    const QPointF c = QRectF(geometry()).center();
    // Three sides wide around the button's centre, in the parent's coordinates: a side of 40
    // centred at (100, 100) gives 120 x 120 at (40, 40). Rounding goes outwards, so nothing is
    // trimmed.
    _overlay->setGeometry(QRectF(c.x() - 1.5 * s, c.y() - 1.5 * s, 3 * s, 3 * s).toAlignedRect());
    // A sibling isn't hidden along with the button, so its visibility is copied.
    _overlay->setVisible(isVisible());
    _overlay->raise();
}

bool KorvaConfirmButton::eventFilter(QObject* watched, QEvent* event) {
    if (watched == this) {
        switch (event->type()) {
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::Show:
        case QEvent::Hide:
        case QEvent::ZOrderChange:
            placeOverlay();
            break;
        default:
            break;
        }
    }
    return QAbstractButton::eventFilter(watched, event);
}

void KorvaConfirmButton::changeEvent(QEvent* event) {
    QAbstractButton::changeEvent(event);
    // Also makes the first overlay of a button built without a parent: the event filter isn't
    // installed until an overlay exists.
    if (event->type() == QEvent::ParentChange)
        placeOverlay();
}

void KorvaConfirmButton::paintEvent(QPaintEvent*) {
    const double s = side();
    const QPointF centre = QRectF(rect()).center();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Dims just for a press that would run the action.
    if (isDown() && _enabled && !_playing)
        painter.setOpacity(0.7);

    const double v = _playing ? _value : 0.0;
    const double scale = _playing ? ConfirmPhases::scale(v) : 1.0;
    const double iconOpacity = _playing ? ConfirmPhases::iconOpacity(v) : 1.0;

    painter.save();
    // With the origin at the centre, scaling grows the circle evenly instead of shifting it.
    painter.translate(centre);
    painter.scale(scale, scale);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fillColor());
    painter.drawEllipse(QPointF(0, 0), s / 2, s / 2);
    if (!icon().isNull() && iconOpacity > 0) {
        // Multiplied in, so the icon keeps the dimming of a pressed button.
        painter.setOpacity(painter.opacity() * iconOpacity);
        const QSize is = iconSize();
        icon().paint(&painter, QRect(-is.width() / 2, -is.height() / 2, is.width(), is.height()));
    }
    painter.restore();

    // Painted after the restore, so the play's scale doesn't affect it; its radius of 9 is fixed.
    if (spinnerVisible())
        paintActivitySpinner(painter, centre, 9, checkColor(), _spinnerTurn.currentValue().toDouble());

    const double progress = _playing ? ConfirmPhases::check(v) : 0.0;
    if (progress > 0) {
        const QPointF origin = centre - QPointF(s / 2, s / 2);
        const QPointF p0 = origin + QPointF(0.28, 0.52) * s;
        const QPointF p1 = origin + QPointF(0.44, 0.68) * s;
        const QPointF p2 = origin + QPointF(0.72, 0.34) * s;
        const double l1 = std::hypot(p1.x() - p0.x(), p1.y() - p0.y());
        const double l2 = std::hypot(p2.x() - p1.x(), p2.y() - p1.y());
        // The tick is revealed by length, so the pen keeps its pace across the corner. With s =
        // 100 the strokes are about 22.6 and 44.0 long; at progress 0.5 about 33.3 is drawn: the
        // whole first stroke and 24 percent of the second.
        const double drawn = (l1 + l2) * std::clamp(progress, 0.0, 1.0);
        QPainterPath path(p0);
        if (drawn <= l1) {
            path.lineTo(p0 + (p1 - p0) * (drawn / l1));
        } else {
            path.lineTo(p1);
            path.lineTo(p1 + (p2 - p1) * ((drawn - l1) / l2));
        }
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(checkColor(), 0.09 * s, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.drawPath(path);
    }
    // Without an overlay the same square is used, but the part beyond the widget is clipped.
    if (!_overlay)
        paintBurst(painter, QRectF(centre.x() - 1.5 * s, centre.y() - 1.5 * s, 3 * s, 3 * s));
}

void KorvaConfirmButton::paintBurst(QPainter& painter, const QRectF& square) const {
    const double p = _playing ? ConfirmPhases::burst(_value) : 0.0;
    // At both ends nothing is drawn, so no dots sit at the centre before the burst starts.
    if (p <= 0 || p >= 1)
        return;
    const KorvaColors& c = KorvaColors::of();
    const std::array<QColor, 3> colors{_active, c.online, c.primary};
    const double R = square.width() / 2;
    const QPointF C = square.center();
    // Opaque up to 0.6, then fading evenly: p = 0.8 gives 0.5.
    const double alpha = p <= 0.6 ? 1.0 : std::clamp(1 - (p - 0.6) / 0.4, 0.0, 1.0);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    for (const auto& particle : _particles) {
        QColor color = colors[static_cast<size_t>(particle.colorIndex) % colors.size()];
        color.setAlphaF(alpha);
        painter.setBrush(color);
        // Particles fly straight out from the centre. Even the largest reach plus its shrunken
        // dot, 0.95 + 0.036 of R, stays inside the square.
        const QPointF at =
            C + QPointF(std::cos(particle.angle), std::sin(particle.angle)) * R * particle.reach * p;
        const double radius = particle.dot * R * (1 - 0.4 * p);
        painter.drawEllipse(at, radius, radius);
    }
    painter.restore();
}

} // namespace korva
