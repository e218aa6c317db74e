/*
 * Implements two text buttons that carry their action as a stored function. The base class turns
 * presses into clicks, and a click runs whichever action is stored at that moment, so replacing it
 * needs no reconnecting. Both take fonts and margins from the same helpers when measuring and
 * painting, which keeps the hint, the reported label scale and the drawn label in step. They
 * differ without an action: the primary button is disabled, while the ghost button stays enabled
 * and passes mouse presses on.
 */
#include "kit/korva_buttons.h"

#include "kit/korva_text.h"
#include "theme/korva_colors.h"
#include "theme/theme.h"
#include "utils/layout_scale.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>

#include <cmath>

namespace korva {

namespace {

// Room kept between a shrunk label and the rounded ends.
constexpr double kLabelInset = 12;

// The widget is the context of both connections, so they end with it. A scale change alters the
// size hints and needs a new layout; a theme change alters just the colours.
void followChanges(QWidget* w) {
    QObject::connect(&Theme::instance(), &Theme::changed, w, qOverload<>(&QWidget::update));
    QObject::connect(&LayoutScale::instance(), &LayoutScale::changed, w, [w] {
        w->updateGeometry();
        w->update();
    });
}

} // namespace

// --- primary ---------------------------------------------------------------------------

KorvaPrimaryButton::KorvaPrimaryButton(const QString& label, std::function<void()> onTap,
                                       std::optional<double> height, QWidget* child, QWidget* parent)
    : QAbstractButton(parent)
    , _height(height) {
    setText(label);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFocusPolicy(Qt::StrongFocus);
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (_onTap)
            _onTap();
    });
    setOnTap(std::move(onTap));
    setChild(child);
    followChanges(this);
}

void KorvaPrimaryButton::setOnTap(std::function<void()> onTap) {
    _onTap = std::move(onTap);
    // Enabled state and cursor are derived from the action here, so going through this setter
    // keeps them matching it. An empty function disables the button.
    setEnabled(static_cast<bool>(_onTap));
    setCursor(_onTap ? Qt::PointingHandCursor : Qt::ArrowCursor);
    update();
}

void KorvaPrimaryButton::setChild(QWidget* child) {
    // The button owns its child: a replaced one is deleted once control returns to the event loop,
    // while passing the same child again keeps it. Null removes the child and brings the label
    // back.
    if (_child && _child != child)
        _child->deleteLater();
    _child = child;
    if (child) {
        child->setParent(this);
        // Lets clicks on the child reach the button beneath it.
        child->setAttribute(Qt::WA_TransparentForMouseEvents);
        child->adjustSize();
        child->move((width() - child->width()) / 2, (height() - child->height()) / 2);
        child->show();
    }
    update();
}

double KorvaPrimaryButton::buttonHeight() const {
    // A height given by the caller is used as it is; just the default of 48 goes through the
    // layout scale.
    return _height ? *_height : LayoutScale::instance().h(48);
}

QFont KorvaPrimaryButton::labelFont() const {
    return text::font(LayoutScale::instance().sp(16), 600);
}

double KorvaPrimaryButton::labelScale() const {
    // Must use the same width as the label's box in paintEvent: a button 124 wide leaves 100 for
    // the text.
    return text::fitScale(text(), labelFont(), width() - 2 * kLabelInset);
}

QSize KorvaPrimaryButton::sizeHint() const {
    const double w = QFontMetricsF(labelFont()).horizontalAdvance(text()) + 2 * kLabelInset;
    return {static_cast<int>(std::ceil(w)), static_cast<int>(std::ceil(buttonHeight()))};
}

QSize KorvaPrimaryButton::minimumSizeHint() const {
    // A zero minimum width lets a layout squeeze the button below its label's width; the label is
    // then shrunk to fit.
    return {0, static_cast<int>(std::ceil(buttonHeight()))};
}

void KorvaPrimaryButton::resizeEvent(QResizeEvent* event) {
    QAbstractButton::resizeEvent(event);
    if (_child)
        _child->move((width() - _child->width()) / 2, (height() - _child->height()) / 2);
}

void KorvaPrimaryButton::paintEvent(QPaintEvent*) {
    const KorvaColors& c = KorvaColors::of();
    const bool enabled = hasOnTap();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(enabled ? c.primary : c.muted);
    painter.drawRoundedRect(QRectF(rect()), 8, 8);
    // The child covers the label's place, so just the background is painted here.
    if (_child)
        return;
    const QRectF box = QRectF(rect()).adjusted(kLabelInset, 0, -kLabelInset, 0);
    text::drawFitted(painter, box, text(), labelFont(), enabled ? c.onPrimary : c.textSecondary);
}

// --- ghost -----------------------------------------------------------------------------

KorvaGhostButton::KorvaGhostButton(const QString& label, std::function<void()> onTap, double height,
                                   std::optional<QMargins> padding, QWidget* parent)
    : QAbstractButton(parent)
    , _height(height)
    , _padding(padding.value_or(QMargins())) {
    setText(label);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setFocusPolicy(Qt::StrongFocus);
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (_onTap)
            _onTap();
    });
    setOnTap(std::move(onTap));
    followChanges(this);
}

void KorvaGhostButton::setOnTap(std::function<void()> onTap) {
    _onTap = std::move(onTap);
    setCursor(_onTap ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void KorvaGhostButton::mousePressEvent(QMouseEvent* event) {
    // Without an action the button keeps its look and lets the tap go.
    if (!_onTap) {
        // An ignored press goes on to the parent widget, and the base class never sees it, so the
        // button doesn't go down.
        event->ignore();
        return;
    }
    QAbstractButton::mousePressEvent(event);
}

QFont KorvaGhostButton::labelFont() const {
    return text::font(LayoutScale::instance().sp(13), 500);
}

QRectF KorvaGhostButton::contentRect() const {
    // The padding moves the label alone; the outline and background still use the whole widget.
    return QRectF(rect()).adjusted(_padding.left(), _padding.top(), -_padding.right(), -_padding.bottom());
}

double KorvaGhostButton::labelScale() const {
    return text::fitScale(text(), labelFont(), contentRect().width() - 2 * kLabelInset);
}

QSize KorvaGhostButton::sizeHint() const {
    // A label 60 wide with a padding of 4 on each side asks for 60 + 24 + 8 = 92.
    const double w = QFontMetricsF(labelFont()).horizontalAdvance(text()) + 2 * kLabelInset +
                     _padding.left() + _padding.right();
    return {static_cast<int>(std::ceil(w)), static_cast<int>(std::ceil(LayoutScale::instance().h(_height)))};
}

QSize KorvaGhostButton::minimumSizeHint() const {
    return {0, static_cast<int>(std::ceil(LayoutScale::instance().h(_height)))};
}

void KorvaGhostButton::paintEvent(QPaintEvent*) {
    const KorvaColors& c = KorvaColors::of();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(c.border, 1));
    painter.setBrush(c.background);
    // The half-pixel inset keeps the whole one-wide outline inside the widget; centred on the
    // edge, its outer half would be cut off.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    const QRectF box = contentRect().adjusted(kLabelInset, 0, -kLabelInset, 0);
    text::drawFitted(painter, box, text(), labelFont(), c.primary);
}

} // namespace korva
