#include "views/conversations/chip_strip.h"

#include "theme/korva_colors.h"
#include "theme/theme.h"

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QWheelEvent>

#include <cmath>

namespace korva {

// One end of the strip: the ground fading in over the chips, and a round arrow at the outer
// side. The whole end takes the click, so a chip half under the fade is reached through it.
class ChipStripArrow : public QAbstractButton {
public:
    ChipStripArrow(bool after, QWidget* parent)
        : QAbstractButton(parent)
        , _after(after) {
        setCursor(Qt::PointingHandCursor);
        // The chips take the keyboard; the arrows are for the pointer.
        setFocusPolicy(Qt::NoFocus);
        setAttribute(Qt::WA_Hover);
    }
    void setCentreY(int y) { _centreY = y; }
    QRect circle() const {
        const int x = _after ? width() - 4 - ChipStrip::kArrowSize : 4;
        return {x, _centreY - ChipStrip::kArrowSize / 2, ChipStrip::kArrowSize, ChipStrip::kArrowSize};
    }

protected:
    void paintEvent(QPaintEvent*) override {
        const KorvaColors& c = KorvaColors::of();
        QPainter p(this);
        QColor clear = c.background;
        clear.setAlpha(0);
        // Opaque from the outer side to behind the arrow, then fading towards the chips.
        QLinearGradient fade(_after ? QPointF(width(), 0) : QPointF(0, 0),
                             _after ? QPointF(0, 0) : QPointF(width(), 0));
        fade.setColorAt(0, c.background);
        fade.setColorAt(double(ChipStrip::kArrowSize + 6) / width(), c.background);
        fade.setColorAt(1, clear);
        p.fillRect(rect(), fade);

        p.setRenderHint(QPainter::Antialiasing);
        const QRectF round = QRectF(circle()).adjusted(0.5, 0.5, -0.5, -0.5);
        p.setPen(QPen(c.border, 1));
        p.setBrush(underMouse() ? c.muted : c.background);
        p.drawEllipse(round);
        const QPointF m = round.center();
        const double s = _after ? 1 : -1;
        QPainterPath chevron;
        chevron.moveTo(m.x() - 2 * s, m.y() - 4);
        chevron.lineTo(m.x() + 2 * s, m.y());
        chevron.lineTo(m.x() - 2 * s, m.y() + 4);
        p.setPen(QPen(c.textSecondary, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        p.drawPath(chevron);
    }
    bool event(QEvent* event) override {
        if (event->type() == QEvent::HoverEnter || event->type() == QEvent::HoverLeave)
            update();
        return QAbstractButton::event(event);
    }

private:
    bool _after;
    int _centreY = 0;
};

ChipStrip::ChipStrip(QWidget* parent)
    : QScrollArea(parent) {
    _row = new QWidget;
    _layout = new QHBoxLayout(_row);
    _layout->setContentsMargins(12, 4, 12, 8);
    _layout->setSpacing(6);
    _layout->addStretch(1);
    setWidget(_row);
    // The pane's ground shows through (setWidget turned the row's own fill on).
    _row->setAutoFillBackground(false);
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewport()->setAutoFillBackground(false);
    // Tab goes to the chips themselves, never to the strip around them.
    setFocusPolicy(Qt::NoFocus);

    _before = new ChipStripArrow(false, this);
    _before->setObjectName(QStringLiteral("chip_strip_before"));
    _after = new ChipStripArrow(true, this);
    _after->setObjectName(QStringLiteral("chip_strip_after"));
    connect(_before, &QAbstractButton::clicked, this, [this] { step(false); });
    connect(_after, &QAbstractButton::clicked, this, [this] { step(true); });

    QScrollBar* bar = horizontalScrollBar();
    connect(bar, &QScrollBar::valueChanged, this, &ChipStrip::updateArrows);
    connect(bar, &QScrollBar::rangeChanged, this, [this] {
        // A new width (another language): the kept chip stays in view.
        if (_kept)
            ensureChipVisible(_kept);
        updateArrows();
    });
    connect(&Theme::instance(), &Theme::changed, this, [this] {
        _before->update();
        _after->update();
    });
    placeArrows();
    updateArrows();
}

void ChipStrip::addChip(QAbstractButton* chip) {
    _layout->insertWidget(int(_chips.size()), chip);
    chip->installEventFilter(this);
    _chips.append(chip);
    updateArrows();
}

void ChipStrip::ensureChipVisible(QWidget* chip) {
    if (!chip || !_chips.contains(chip))
        return;
    _kept = chip;
    _row->layout()->activate();
    // Not QScrollArea::ensureWidgetVisible: it leaves a chip alone that is inside the
    // viewport, even when a fade covers it.
    QScrollBar* bar = horizontalScrollBar();
    const int left = chip->mapTo(_row, QPoint()).x();
    const int right = left + chip->width();
    int value = bar->value();
    if (right + kEdgeWidth > value + viewport()->width())
        value = right + kEdgeWidth - viewport()->width();
    if (left - kEdgeWidth < value)
        value = left - kEdgeWidth;
    // Clamped: at either end of the row its fade no longer shows.
    bar->setValue(value);
}

bool ChipStrip::hasMoreBefore() const {
    const QScrollBar* bar = horizontalScrollBar();
    return bar->value() > bar->minimum();
}

bool ChipStrip::hasMoreAfter() const {
    const QScrollBar* bar = horizontalScrollBar();
    return bar->value() < bar->maximum();
}

QAbstractButton* ChipStrip::arrowBefore() const {
    return _before;
}

QAbstractButton* ChipStrip::arrowAfter() const {
    return _after;
}

QRect ChipStrip::arrowCircle(bool after) const {
    const ChipStripArrow* arrow = after ? _after : _before;
    return arrow->circle().translated(arrow->pos());
}

QRect ChipStrip::clearArea() const {
    QRect area = viewport()->geometry();
    if (hasMoreBefore())
        area.setLeft(area.left() + kEdgeWidth);
    if (hasMoreAfter())
        area.setRight(area.right() - kEdgeWidth);
    return area;
}

void ChipStrip::step(bool forward) {
    const QRect clear = clearArea();
    const auto inView = [&](QWidget* chip) { return QRect(chip->mapTo(this, QPoint()), chip->size()); };
    if (forward) {
        for (QAbstractButton* chip : _chips)
            if (inView(chip).right() > clear.right()) {
                ensureChipVisible(chip);
                return;
            }
    } else {
        for (auto it = _chips.crbegin(); it != _chips.crend(); ++it)
            if (inView(*it).left() < clear.left()) {
                ensureChipVisible(*it);
                return;
            }
    }
}

void ChipStrip::wheelEvent(QWheelEvent* event) {
    QScrollBar* bar = horizontalScrollBar();
    if (bar->maximum() <= bar->minimum()) {
        event->ignore();
        return;
    }
    // A wheel turns the row sideways; a sideways swipe moves it by its own pixels.
    const QPoint pixels = event->pixelDelta();
    const QPoint angle = event->angleDelta();
    const auto major = [](QPoint d) { return std::abs(d.x()) > std::abs(d.y()) ? d.x() : d.y(); };
    int delta = 0;
    if (!pixels.isNull())
        delta = major(pixels);
    else
        delta = major(angle) * bar->singleStep() * QApplication::wheelScrollLines() / 120;
    if (event->inverted())
        delta = -delta;
    bar->setValue(bar->value() - delta);
    event->accept();
}

void ChipStrip::resizeEvent(QResizeEvent* event) {
    QScrollArea::resizeEvent(event);
    placeArrows();
}

bool ChipStrip::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::FocusIn)
        if (auto* chip = qobject_cast<QAbstractButton*>(watched); chip && _chips.contains(chip))
            ensureChipVisible(chip);
    return QScrollArea::eventFilter(watched, event);
}

bool ChipStrip::focusNextPrevChild(bool next) {
    // The focused chip scrolls itself into view, clear of the fades (see eventFilter).
    return QWidget::focusNextPrevChild(next);
}

int ChipStrip::chipCentreY() const {
    // The chips' line: the row's top margin and half a chip, wherever the row is scrolled.
    const int chip = _chips.isEmpty() ? 0 : _chips.first()->sizeHint().height();
    return _layout->contentsMargins().top() + chip / 2;
}

void ChipStrip::placeArrows() {
    const QRect area = viewport()->geometry();
    _before->setGeometry(area.left(), area.top(), kEdgeWidth, area.height());
    _after->setGeometry(area.right() + 1 - kEdgeWidth, area.top(), kEdgeWidth, area.height());
    updateArrows();
}

void ChipStrip::updateArrows() {
    _before->setCentreY(chipCentreY());
    _after->setCentreY(chipCentreY());
    _before->setVisible(hasMoreBefore());
    _after->setVisible(hasMoreAfter());
    _before->raise();
    _after->raise();
    _before->update();
    _after->update();
}

} // namespace korva
