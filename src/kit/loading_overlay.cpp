/*
 * Covers a window with a painted mask and a centred box, and holds back that window's input while
 * a loading state is up. The calls that show something meet in present(), which rebuilds the box
 * from the shared style, then either switches blocking on or starts the timer that ends in
 * clear(). Blocking is an event filter on the application, so eventFilter() sees input before its
 * target does. The same filter sits on the parent window for good, to follow its size.
 */
#include "kit/loading_overlay.h"

#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <QtMath>

namespace korva {

namespace {

// Built on the first call, so it is ready whenever another part of the program asks for it. The
// reference lets setStyle() write straight into the shared value.
LoadingOverlayStyle& currentStyle() {
    static LoadingOverlayStyle style;
    return style;
}

// Twelve dots on a circle whose opacity fades around it, turning one step per tick.
class FadingCircle final : public QWidget {
public:
    // The colour and size are copied here, so a later setStyle() does not touch a spinner that is
    // already showing.
    FadingCircle(QWidget* parent, const LoadingOverlayStyle& style)
        : QWidget(parent)
        , _color(style.indicatorColor) {
        setFixedSize(style.indicatorSize, style.indicatorSize);
        // Twelve steps of 100 ms make one full turn in 1.2 s.
        _timer.setInterval(100);
        QObject::connect(&_timer, &QTimer::timeout, this, [this] {
            _step = (_step + 1) % kDots;
            update();
        });
    }
    void setRunning(bool on) {
        if (on) {
            _timer.start();
        } else {
            _timer.stop();
        }
    }
    bool isRunning() const { return _timer.isActive(); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        const QPointF centre = QRectF(rect()).center();
        const double radius = width() / 2.0;
        const double dot = radius * 0.15;
        for (int i = 0; i < kDots; ++i) {
            // The quarter turn taken off puts dot 0 at the top. Since y grows downwards, the dots
            // then run clockwise: dot 3 has angle 0 and sits at the right.
            const double angle = 2 * M_PI * i / kDots - M_PI / 2;
            // The dot at the current step is brightest; the ones behind it fade out.
            const int age = (_step - i + kDots) % kDots;
            // At step 2, dot 2 has age 0 and full opacity, dot 1 has age 1 and 11/12 of it, and
            // dot 3 has age (2 - 3 + 12) % 12 = 11 and 1/12. Adding kDots first keeps the
            // remainder from going negative.
            QColor c = _color;
            c.setAlphaF(static_cast<float>(1.0 - age / double(kDots)) * _color.alphaF());
            p.setBrush(c);
            // The dot centres lie one dot radius inside the edge so that no dot is cut off. At 40
            // pixels the radius is 20, a dot 3, and the centres lie 17 from the middle.
            const QPointF at(centre.x() + (radius - dot) * std::cos(angle),
                             centre.y() + (radius - dot) * std::sin(angle));
            p.drawEllipse(at, dot, dot);
        }
    }

private:
    static constexpr int kDots = 12;
    QColor _color;
    QTimer _timer;
    int _step = 0;
};

// A thick cross inside a circle.
class ErrorIcon final : public QWidget {
public:
    ErrorIcon(QWidget* parent, const LoadingOverlayStyle& style)
        : QWidget(parent)
        , _color(style.errorIconColor) {
        setFixedSize(style.errorIconSize, style.errorIconSize);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const double stroke = width() / 12.0;
        QPen pen(_color, stroke, Qt::SolidLine, Qt::RoundCap);
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        // The pen draws half its width outside the path, so the circle is inset to stay within the
        // widget. At 48 pixels the stroke is 4, the circle 40 wide and each arm of the cross
        // reaches 8 from the centre in both directions.
        const QRectF circle = QRectF(rect()).adjusted(stroke, stroke, -stroke, -stroke);
        p.drawEllipse(circle);
        const double arm = circle.width() * 0.2;
        const QPointF c = circle.center();
        p.drawLine(QPointF(c.x() - arm, c.y() - arm), QPointF(c.x() + arm, c.y() + arm));
        p.drawLine(QPointF(c.x() + arm, c.y() - arm), QPointF(c.x() - arm, c.y() + arm));
    }

private:
    QColor _color;
};

// The rounded background behind the spinner, icon and label, which are its children and so paint
// on top of it.
class Box final : public QWidget {
public:
    Box(QWidget* parent, const LoadingOverlayStyle& style)
        : QWidget(parent)
        , _color(style.boxColor)
        , _radius(style.boxRadius) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(_color);
        p.drawRoundedRect(QRectF(rect()), _radius, _radius);
    }

private:
    QColor _color;
    int _radius;
};

// Separates what the user does from the paint, timer and layout events that must go on reaching
// the window while it is blocked. The shortcut types are listed because a key combination can
// trigger an action through them without a KeyPress being delivered.
bool isInput(QEvent::Type type) {
    switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::InputMethod:
    case QEvent::ContextMenu:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TabletPress:
    case QEvent::TabletRelease:
    case QEvent::TabletMove:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
        return true;
    default:
        return false;
    }
}

} // namespace

// An overlay that is already up keeps its look, because present() takes its own copy of the style.
void LoadingOverlay::setStyle(const LoadingOverlayStyle& style) {
    currentStyle() = style;
}

LoadingOverlayStyle LoadingOverlay::style() {
    return currentStyle();
}

void configureLoadingOverlay() {
    LoadingOverlay::setStyle(LoadingOverlayStyle{});
}

LoadingOverlay::LoadingOverlay(QWidget* window)
    : QWidget(window) {
    setObjectName(QStringLiteral("loadingOverlay"));
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    // A child that was not hidden explicitly would appear together with its window.
    hide();
    _autoDismiss.setSingleShot(true);
    connect(&_autoDismiss, &QTimer::timeout, this, &LoadingOverlay::clear);
    if (window) {
        window->installEventFilter(this);
        setGeometry(window->rect());
    }
}

// Takes the application filter off if the overlay goes away in the middle of a loading state;
// otherwise this does nothing.
LoadingOverlay::~LoadingOverlay() {
    setBlocking(false);
}

QString LoadingOverlay::text() const {
    return _label ? _label->text() : QString();
}

// The cast holds because present() stores nothing but a FadingCircle in _spinner.
bool LoadingOverlay::isSpinning() const {
    return _spinner && static_cast<FadingCircle*>(_spinner)->isRunning();
}

bool LoadingOverlay::showsErrorIcon() const {
    return _errorIcon && _mode == Mode::Error;
}

void LoadingOverlay::show(const QString& status) {
    present(Mode::Loading, status);
}

void LoadingOverlay::showError(const QString& text) {
    present(Mode::Error, text);
}

void LoadingOverlay::showToast(const QString& text) {
    present(Mode::Toast, text);
}

void LoadingOverlay::dismiss() {
    // Ends a loading state only: an error or a toast keeps its own time, so a call that shows
    // its failure and then ends (the safe call) leaves the message on screen.
    if (_mode == Mode::Loading)
        clear();
}

// May be called when nothing shows: the box is null then and setBlocking() returns early.
void LoadingOverlay::clear() {
    _autoDismiss.stop();
    _mode = Mode::Hidden;
    if (_box) {
        // The box is deleted later from the event loop, but the pointers into it are cleared at
        // once so that text() and isSpinning() do not read a widget about to go.
        _box->deleteLater();
        _box = nullptr;
        _spinner = nullptr;
        _errorIcon = nullptr;
        _label = nullptr;
    }
    setBlocking(false);
    hide();
}

void LoadingOverlay::present(Mode mode, const QString& text) {
    // Each call replaces what the overlay shows; the style is read afresh.
    const LoadingOverlayStyle style = currentStyle();
    // Without this, the timer of an earlier toast would run on and take down the state being shown
    // now.
    _autoDismiss.stop();
    if (_box)
        _box->deleteLater();
    _mode = mode;
    _maskColor = style.maskColor;

    auto* box = new Box(this, style);
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(12);
    _spinner = nullptr;
    _errorIcon = nullptr;
    if (mode == Mode::Loading) {
        auto* spinner = new FadingCircle(box, style);
        spinner->setRunning(true);
        layout->addWidget(spinner, 0, Qt::AlignHCenter);
        _spinner = spinner;
    } else if (mode == Mode::Error) {
        _errorIcon = new ErrorIcon(box, style);
        layout->addWidget(_errorIcon, 0, Qt::AlignHCenter);
    }
    _label = new QLabel(text, box);
    // Status and error texts may hold angle brackets, which must show as characters and not be
    // read as markup.
    _label->setTextFormat(Qt::PlainText);
    _label->setWordWrap(true);
    _label->setAlignment(Qt::AlignCenter);
    QFont font = _label->font();
    font.setPixelSize(style.textPixelSize);
    _label->setFont(font);
    QPalette palette = _label->palette();
    palette.setColor(QPalette::WindowText, style.textColor);
    _label->setPalette(palette);
    // A hidden label takes no room in the layout, so a spinner without a status gets a box of 20 +
    // 40 + 20 = 80 pixels a side in the default style.
    _label->setVisible(!text.isEmpty());
    layout->addWidget(_label, 0, Qt::AlignHCenter);
    _box = box;

    if (parentWidget())
        setGeometry(parentWidget()->rect());
    // Needs the geometry set just before, since the box is limited by and centred in the overlay's
    // own size.
    layoutBox();
    box->show();
    QWidget::show();
    // Widgets added to the window after the overlay would otherwise lie above it.
    raise();
    // Only a call that is still running holds the page: a toast or an error after it (or from
    // background work) lets every key and click through, and the focused field keeps its focus.
    const bool holds = mode == Mode::Loading;
    setAttribute(Qt::WA_TransparentForMouseEvents, !holds);
    setBlocking(holds);
    update();
    if (mode != Mode::Loading)
        _autoDismiss.start(style.displayDuration);
}

// Runs on each present() and each resize of the window. The label may take half the width but is
// not limited below 120 pixels: 400 in a window of 800, 120 in one of 200.
void LoadingOverlay::layoutBox() {
    if (!_box)
        return;
    if (_label && !_label->text().isEmpty())
        _label->setMaximumWidth(std::max(120, width() / 2));
    _box->adjustSize();
    QRect r(QPoint(0, 0), _box->sizeHint().expandedTo(_box->minimumSizeHint()));
    r.moveCenter(rect().center());
    _box->setGeometry(r);
}

// The early return keeps installing and removing in pairs, however often the same state is asked
// for.
void LoadingOverlay::setBlocking(bool on) {
    if (on == _blocking)
        return;
    _blocking = on;
    if (on) {
        // The mask alone can catch only the mouse; keys go to the focused widget, so they have to
        // be caught at the application.
        qApp->installEventFilter(this);
    } else {
        qApp->removeEventFilter(this);
    }
}

bool LoadingOverlay::blocks(QObject* target) const {
    // Shortcuts and actions are not widgets: they count as part of the widget they live in.
    QObject* object = target;
    while (object && !object->isWidgetType())
        object = object->parent();
    if (!object)
        return false;
    auto* widget = static_cast<QWidget*>(object);
    // The overlay and its box are exempt, so mouse events on the mask still arrive at the handlers
    // below.
    if (widget == this || isAncestorOf(widget))
        return false;
    // Other top-level windows, such as a separate dialog, stay usable while this one is held.
    return widget->window() == window();
}

bool LoadingOverlay::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize) {
        setGeometry(parentWidget()->rect());
        layoutBox();
        return false;
    }
    // Returning true ends the event here. The cheap tests come first because this runs for the
    // events of the whole application while blocking.
    if (_blocking && isInput(event->type()) && blocks(watched))
        return true;
    return false;
}

void LoadingOverlay::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), _maskColor);
}

// While loading, the mask takes every press and scroll so that none reaches the window behind it.
void LoadingOverlay::mousePressEvent(QMouseEvent* event) {
    // An event that is not accepted would travel on to the parent window.
    event->accept();
}
void LoadingOverlay::mouseReleaseEvent(QMouseEvent* event) {
    event->accept();
}
void LoadingOverlay::mouseDoubleClickEvent(QMouseEvent* event) {
    event->accept();
}
void LoadingOverlay::wheelEvent(QWheelEvent* event) {
    event->accept();
}

} // namespace korva
