/*
 * Paints a one-line text and a button with five looks, taking the colours anew at each paint, so a
 * theme change needs only a repaint. Both widgets measure their text once and keep the width, with
 * -1 meaning not measured; size hints and painting share that number. The text widget uses it to
 * pick a smaller font before it cuts the text. In the button, one look value decides font, size
 * and drawing, and only the chip look has a Motion, which blends its colours when it is toggled.
 */
#include "views/main/pane_parts.h"

#include "kit/kept_picture.h"
#include "kit/korva_text.h"
#include "theme/korva_colors.h"
#include "theme/theme.h"
#include "views/main/motion.h"

#include <QFontMetricsF>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>

namespace korva {

using namespace std::chrono_literals;

// The smallest size starts equal to the full size, which means no shrinking until setShrinkToFit()
// lowers it.
PaneText::PaneText(double pixelSize, int weight, std::function<QColor()> color, QWidget* parent)
    : QWidget(parent)
    , _pixelSize(pixelSize)
    , _weight(weight)
    , _minPixelSize(pixelSize)
    , _font(text::font(pixelSize, weight))
    , _color(std::move(color)) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(&Theme::instance(), &Theme::changed, this, qOverload<>(&QWidget::update));
}

// The size hint depends on the text, so a new text drops the measured width and asks the layout
// again; an equal text costs neither.
void PaneText::setText(const QString& text) {
    if (text == _text)
        return;
    _text = text;
    _advance = -1;
    setAccessibleName(text);
    updateGeometry();
    update();
}

double PaneText::advance() const {
    // An empty text measures 0, which still counts as measured; only a negative value triggers the
    // work.
    if (_advance < 0)
        _advance = QFontMetricsF(_font).horizontalAdvance(_text);
    return _advance;
}

void PaneText::changeEvent(QEvent* event) {
    if (event->type() == QEvent::FontChange)
        _advance = -1;
    QWidget::changeEvent(event);
}

QSize PaneText::sizeHint() const {
    // Rounding up plus one spare pixel keeps a text that gets its hint from being cut: a width of
    // 80.2 asks for 82.
    return {int(std::ceil(advance())) + 1, int(std::ceil(QFontMetricsF(_font).height()))};
}

QSize PaneText::minimumSizeHint() const {
    // No minimum width, so a layout may squeeze the text and leave the rest to shrinking and the
    // ellipsis.
    return {0, sizeHint().height()};
}

void PaneText::setShrinkToFit(double minPixelSize) {
    // Capped at the full size, so a larger argument turns shrinking off instead of enlarging the
    // text.
    _minPixelSize = std::min(minPixelSize, _pixelSize);
    update();
}

// Starts from the size that the width ratio suggests and steps down until the text fits or the
// smallest size is reached. For a 16 px font with a 12 px minimum, a 200 px text in 170 px of room
// starts at 13.5 (16 * 170 / 200 = 13.6, rounded down to a half).
QFont PaneText::shownFont() const {
    const double full = advance();
    if (_minPixelSize >= _pixelSize || full <= width() || full <= 0)
        return _font;
    // Half-pixel steps from the size that the ratio gives, so that rounding never overshoots.
    double size = std::max(_minPixelSize, std::floor(_pixelSize * width() / full * 2) / 2);
    QFont font = text::font(size, _weight);
    // Glyph widths need not scale exactly with the font size, so the estimate is measured again.
    // The max() makes the last step land on the minimum, which ends the loop.
    while (size > _minPixelSize && QFontMetricsF(font).horizontalAdvance(_text) > width()) {
        size = std::max(_minPixelSize, size - 0.5);
        font = text::font(size, _weight);
    }
    return font;
}

// Measured in the shrunken font, so it is true only when even the smallest allowed size is too
// wide.
bool PaneText::isElided() const {
    return QFontMetricsF(shownFont()).horizontalAdvance(_text) > width();
}

void PaneText::paintEvent(QPaintEvent*) {
    QPainter p(this);
    text::drawElided(p, rect(), _text, shownFont(), _color ? _color() : KorvaColors::of().primary);
}

PaneButton::PaneButton(Look look, QWidget* parent)
    : QAbstractButton(parent)
    , _look(look) {
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    if (look == Look::chip) {
        setCheckable(true);
        // Stays null for the other looks, so code that uses it must check first. The button is its
        // parent and deletes it.
        _selected = new Motion(100ms, 100ms, this);
        connect(_selected, &Motion::valueChanged, this, qOverload<>(&QWidget::update));
        // A chip not on screen yet takes its look at once; a shown one changes over 100 ms.
        connect(this, &QAbstractButton::toggled, this, [this](bool on) {
            if (MotionPolicy::animationsDisabled() || !isVisible())
                _selected->setValue(on ? 1 : 0);
            else
                on ? _selected->forward() : _selected->reverse();
        });
    }
    connect(&Theme::instance(), &Theme::changed, this, qOverload<>(&QWidget::update));
    connect(this, &QAbstractButton::toggled, this, qOverload<>(&QWidget::update));
}

double PaneButton::selectedMotion() const {
    return _selected ? _selected->value() : (isChecked() ? 1.0 : 0.0);
}

namespace {
// Used for both measuring and painting, so the size hint matches the label as it is drawn.
QFont fontFor(PaneButton::Look look) {
    switch (look) {
    case PaneButton::Look::project:
        return text::font(13, 600);
    case PaneButton::Look::chip:
        return text::font(12, 500);
    default:
        return text::font(12, 500);
    }
}
} // namespace

void PaneButton::changeEvent(QEvent* event) {
    if (event->type() == QEvent::FontChange)
        _measuredAdvance = -1;
    QAbstractButton::changeEvent(event);
}

// QAbstractButton::setText() is not virtual, so a new label cannot reset the measurement; the text
// is compared on each call instead.
double PaneButton::_labelAdvance() const {
    const QString label = text();
    if (_measuredAdvance < 0 || label != _measuredText) {
        _measuredText = label;
        _measuredAdvance = QFontMetricsF(fontFor(_look)).horizontalAdvance(label);
    }
    return _measuredAdvance;
}

// The added widths cover the insets that paintEvent() takes, with a little slack. A 41 px chip
// label asks for 71: 13 px go on each side and 4 are spare. The archive icon's 18 px are its 13 px
// box and the 5 px gap after it. Change these together with the painting.
QSize PaneButton::sizeHint() const {
    const int textW = int(std::ceil(_labelAdvance()));
    switch (_look) {
    case Look::chip:
        return {textW + 30 + (_archiveIcon ? 18 : 0), 28};
    case Look::text:
        return {textW + 8, 24};
    case Look::bordered:
        return {textW + 20, 30};
    case Look::project:
        return {textW + 34, 28};
    case Look::icon:
        return {30, 30};
    }
    return {};
}

QSize PaneButton::minimumSizeHint() const {
    // Only a project name may be squeezed and cut; the other looks keep room for their whole
    // label.
    if (_look == Look::project)
        return {40, 28};
    return sizeHint();
}

void PaneButton::paintEvent(QPaintEvent*) {
    const KorvaColors& c = KorvaColors::of();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect()).adjusted(1, 1, -1, -1);
    const QFont font = fontFor(_look);
    const bool active = isEnabled();
    const qreal ratio = devicePixelRatioF();
    switch (_look) {
    case Look::chip: {
        const double t = selectedMotion();
        const QColor edge = lerpColor(c.border, c.primary, t);
        const QColor fill = lerpColor(c.background, c.primary, t);
        // The edge, fill, size and pixel ratio that shape the pill are all part of the picture's
        // description. Anything new the lambda draws with belongs there too.
        p.drawPixmap(0, 0,
                     keptPicture({PictureLook::chip, edge.rgba(), fill.rgba(), 0, 0, {}, size(), ratio},
                                 [&](QPainter& q, const QRectF& box) {
                                     const QRectF pill = box.adjusted(1, 1, -1, -1);
                                     q.setPen(QPen(edge, 1));
                                     q.setBrush(fill);
                                     q.drawRoundedRect(pill, pill.height() / 2, pill.height() / 2);
                                 }));
        QRectF label = r.adjusted(12, 0, -12, 0);
        if (_archiveIcon) {
            // A lid 4 px high, a body one pixel narrower on each side, and a short handle line.
            const QRectF box(label.left(), r.center().y() - 6, 13, 12);
            p.setPen(QPen(lerpColor(c.textSecondary, c.onPrimary, t), 1.3));
            p.setBrush(Qt::NoBrush);
            p.drawRect(box.adjusted(0, 0, 0, -8));
            p.drawRect(box.adjusted(1, 4, -1, 0));
            p.drawLine(QPointF(box.center().x() - 2, box.top() + 7),
                       QPointF(box.center().x() + 2, box.top() + 7));
            label.setLeft(box.right() + 5);
        }
        // The label blends against the fill, so it stands out at both ends: primary on background
        // when idle, onPrimary on primary when checked.
        text::drawElided(p, label, text(), font, lerpColor(c.primary, c.onPrimary, t));
        break;
    }
    case Look::text:
        text::drawElided(p, r, text(), font, active ? c.accent : c.textSecondary);
        break;
    case Look::bordered: {
        const QColor fill = _hovered && active ? c.muted : c.background;
        p.drawPixmap(0, 0,
                     keptPicture({PictureLook::box, c.border.rgba(), fill.rgba(), 0, 0, {}, size(), ratio},
                                 [&](QPainter& q, const QRectF& box) {
                                     q.setPen(QPen(c.border, 1));
                                     q.setBrush(fill);
                                     q.drawRoundedRect(box.adjusted(1, 1, -1, -1), 6, 6);
                                 }));
        text::drawElided(p, r, text(), font, c.primary, Qt::AlignHCenter);
        break;
    }
    case Look::project: {
        if (_hovered) {
            p.setPen(Qt::NoPen);
            p.setBrush(c.muted);
            p.drawRoundedRect(r, 6, 6);
        }
        // The 22 px on the right are kept free for the chevron.
        const QRectF label = r.adjusted(6, 0, -22, 0);
        text::drawElided(p, label, text(), font, c.primary);
        // The chevron follows a short name but stops behind a cut one. In a 120 px button the
        // label spans 7 to 97: a 50 px name puts it at 63, a 200 px name at 103.
        const double x = std::min(label.left() + _labelAdvance() + 6, label.right() + 6);
        QPainterPath chevron;
        chevron.moveTo(x, r.center().y() - 2);
        chevron.lineTo(x + 4, r.center().y() + 2);
        chevron.lineTo(x + 8, r.center().y() - 2);
        p.setPen(QPen(c.textSecondary, 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        p.drawPath(chevron);
        break;
    }
    case Look::icon: {
        if (_hovered && active) {
            p.setPen(Qt::NoPen);
            p.setBrush(c.muted);
            p.drawRoundedRect(r, 6, 6);
        }
        // A circular arrow.
        const QRectF ring(r.center().x() - 7, r.center().y() - 7, 14, 14);
        const QColor ink = active ? c.primary : c.border;
        p.setPen(QPen(ink, 1.6, Qt::SolidLine, Qt::RoundCap));
        p.setBrush(Qt::NoBrush);
        // Qt counts arcs in sixteenths of a degree, counterclockwise from three o'clock, so this
        // runs from 60 to 350 degrees and leaves a 70 degree gap.
        p.drawArc(ring, 60 * 16, 290 * 16);
        QPainterPath head;
        // The arc's starting point: at 60 degrees on a radius of 7 it lies 3.5 right of the centre
        // and about 0.9 below the top.
        const QPointF tip(ring.center().x() + 3.5, ring.top() + 0.9);
        head.moveTo(tip + QPointF(-4, -3));
        head.lineTo(tip);
        head.lineTo(tip + QPointF(-3.5, 3.5));
        p.drawPath(head);
        break;
    }
    }
    // Drawn last, over any look; the radius follows the pill on a chip and the rounded box
    // elsewhere.
    if (_keyboardFocus && hasFocus()) {
        p.setPen(QPen(c.primary, 2));
        p.setBrush(Qt::NoBrush);
        const double radius = _look == Look::chip ? r.height() / 2 : 6;
        p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), radius, radius);
    }
}

void PaneButton::keyPressEvent(QKeyEvent* event) {
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
        event->modifiers() == Qt::NoModifier) {
        if (isEnabled())
            click();
        // Accepted whether or not it clicked, so the key does not travel on to a parent widget.
        // Other keys, Space among them, are left to QAbstractButton.
        event->accept();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

void PaneButton::focusInEvent(QFocusEvent* event) {
    // Focus from a click or from the window becoming active again shows no ring.
    _keyboardFocus = event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason;
    QAbstractButton::focusInEvent(event);
    update();
}

void PaneButton::focusOutEvent(QFocusEvent* event) {
    _keyboardFocus = false;
    QAbstractButton::focusOutEvent(event);
    update();
}

void PaneButton::enterEvent(QEnterEvent* event) {
    // Read by the bordered, project and icon looks; the chip and text looks do not react to
    // hovering.
    _hovered = true;
    update();
    QAbstractButton::enterEvent(event);
}

void PaneButton::leaveEvent(QEvent* event) {
    _hovered = false;
    update();
    QAbstractButton::leaveEvent(event);
}

} // namespace korva
