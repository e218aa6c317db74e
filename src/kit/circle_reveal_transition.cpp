/*
 * Reveals a page through a growing circle, driven by one linear animation value. Each tick stores
 * that value, and the radius is derived from it together with the status and window size. Painting
 * clips a still picture of the page to the circle, while the real page stays hidden until the
 * opening has finished. open() and close() choose status and direction, and the finished handler
 * settles into either the live page or a hidden widget. The status has to be set before the
 * animation starts, because the radius formula depends on it.
 */
#include "kit/circle_reveal_transition.h"

#include "theme/korva_colors.h"
#include "theme/korva_motion.h"
#include "theme/theme.h"

#include <QEvent>
#include <QLayout>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace korva {

double CircleRevealTransition::revealFraction(double v, Status status) {
    // Maps 1/6..1 onto 0..1: v = 0.5 gives 0.4, and from v = 1/6 down the clamp holds 0, so the
    // last 50 of the 300 ms show no circle.
    if (status == Status::reverse)
        return std::clamp((v - 1.0 / 6) / (5.0 / 6), 0.0, 1.0);
    if (status == Status::completed)
        return 1;
    if (status == Status::dismissed)
        return 0;
    static const QEasingCurve curve = KorvaMotion::easeOutCubic();
    return curve.valueForProgress(std::clamp(v, 0.0, 1.0));
}

double CircleRevealTransition::fullRadius(QSizeF windowSize) {
    // Half the diagonal: a 1280 x 720 window gives hypot(640, 360), about 734.
    return std::hypot(windowSize.width() / 2, windowSize.height() / 2);
}

double CircleRevealTransition::radiusFor(double v, Status status, QSizeF windowSize) {
    return fullRadius(windowSize) * revealFraction(v, status);
}

CircleRevealTransition::CircleRevealTransition(QWidget* page, QWidget* container)
    : QWidget(container)
    , _page(page) {
    setAttribute(Qt::WA_NoSystemBackground);
    setGeometry(container->rect());
    container->installEventFilter(this);
    if (page) {
        page->setParent(this);
        page->setGeometry(rect());
        page->hide();
    }
    _anim.setDuration(durationMs);
    _anim.setStartValue(0.0);
    _anim.setEndValue(1.0);
    // Linear because revealFraction() applies the easing itself, and only while opening; a curve
    // here would ease twice.
    _anim.setEasingCurve(QEasingCurve::Linear);
    connect(&_anim, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        _value = v.toDouble();
        // Repaint only when the clip actually changes.
        const double r = radius();
        const QPointF o = origin();
        // _clipRadius starts at -1, which no real radius equals, so the first tick always
        // repaints.
        if (r != _clipRadius || o != _clipOrigin) {
            _clipRadius = r;
            _clipOrigin = o;
            update();
        }
    });
    connect(&_anim, &QVariantAnimation::finished, this, [this] {
        // Stopping a run before its end emits no finished, so an opening interrupted by close()
        // does not pass through here.
        if (_anim.direction() == QAbstractAnimation::Forward) {
            setStatus(Status::completed);
            _snapshot = QPixmap();
            if (_page) {
                _page->setGeometry(rect());
                _page->show();
            }
            update();
            Q_EMIT completed();
        } else {
            setStatus(Status::dismissed);
            _snapshot = QPixmap();
            hide();
            Q_EMIT dismissed();
        }
    });
    connect(&Theme::instance(), &Theme::changed, this, qOverload<>(&QWidget::update));
    QWidget::show();
    raise();
}

QSizeF CircleRevealTransition::windowSize() const {
    return window()->size();
}

QPointF CircleRevealTransition::origin() const {
    const QSizeF size = windowSize();
    return mapFrom(window(), QPointF(size.width() / 2, size.height() / 2));
}

double CircleRevealTransition::radius() const {
    return radiusFor(_value, _status, windowSize());
}

void CircleRevealTransition::setStatus(Status status) {
    if (status == _status)
        return;
    _status = status;
    Q_EMIT statusChanged(status);
}

void CircleRevealTransition::takeSnapshot() {
    if (!_page)
        return;
    // A page that has not been shown may not be laid out yet, so its size is set and its layout
    // forced before the picture is taken.
    _page->setGeometry(rect());
    if (QLayout* layout = _page->layout())
        layout->activate();
    _snapshot = _page->grab();
}

void CircleRevealTransition::open() {
    show();
    raise();
    takeSnapshot();
    if (_page)
        _page->hide();
    _anim.stop();
    _anim.setDirection(QAbstractAnimation::Forward);
    // Reset before setStatus(), whose listeners may read value() or radius() at once.
    _value = 0;
    setStatus(Status::forward);
    _anim.start();
    update();
}

void CircleRevealTransition::close() {
    // The page takes no input from the first frame of the closing.
    const bool wasShown = _page && _page->isVisible();
    // A page on show is grabbed afresh, since its content may have changed since opening. A close
    // during the opening finds the page hidden and reuses the opening's picture.
    if (wasShown)
        _snapshot = _page->grab();
    else if (_snapshot.isNull())
        takeSnapshot();
    if (_page)
        _page->hide();
    // An interrupted run turns back from where it stands: at 120 ms, _value becomes 0.4 and the
    // closing fraction 0.28.
    const int from = _anim.state() == QAbstractAnimation::Running ? _anim.currentTime() : durationMs;
    _anim.stop();
    _value = static_cast<double>(from) / durationMs;
    setStatus(Status::reverse);
    _anim.setDirection(QAbstractAnimation::Backward);
    _anim.start();
    // Starting a stopped animation backwards rewinds it to its full duration, so the time can only
    // be set after start().
    _anim.setCurrentTime(from);
    update();
}

void CircleRevealTransition::paintEvent(QPaintEvent*) {
    if (_status == Status::completed || _status == Status::dismissed)
        return;
    const double r = radius();
    if (r <= 0)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath circle;
    circle.addEllipse(origin(), r, r);
    painter.setClipPath(circle);
    // The picture is not retaken on a resize, so the background fills what it does not cover.
    painter.fillRect(rect(), KorvaColors::of().background);
    if (!_snapshot.isNull())
        painter.drawPixmap(0, 0, _snapshot);
}

void CircleRevealTransition::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (_page)
        _page->setGeometry(rect());
}

bool CircleRevealTransition::event(QEvent* event) {
    switch (event->type()) {
    // Also applies once completed: an event the page ignores travels up to here and stops, instead
    // of reaching the container.
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
        // Nothing below or inside the circle takes pointer input during the transition.
        event->accept();
        return true;
    default:
        return QWidget::event(event);
    }
}

bool CircleRevealTransition::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        setGeometry(parentWidget()->rect());
    return QWidget::eventFilter(watched, event);
}

} // namespace korva
