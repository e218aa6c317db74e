/*
 * Builds and paints a vertically centred column of icon, title, subtitle and button inside a
 * scroll area. The constructor decides once which optional items exist; applySizes() then gives
 * them their fonts, gaps and margins, and runs again when the layout scale changes or a resize
 * moves the window in or out of phone landscape. Colours take another path: they are read from
 * KorvaColors while painting, and Theme::changed only asks for a repaint. The button passes its
 * click to the callback given at construction.
 */
#include "kit/korva_empty_state.h"

#include "kit/korva_text.h"
#include "theme/korva_colors.h"
#include "theme/theme.h"
#include "utils/layout_scale.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include <cmath>

namespace korva {

namespace {

// The lengths are in pixels, except that subtitleLine is a multiple of the subtitle's font size.
struct Sizes {
    double square, squareRadius, icon, gapTitle, titleFont, gapSubtitle, subtitleFont, subtitleLine;
};

// Compact boxes and gaps are fixed, while the regular ones follow the layout scale. Both font
// sizes stay unscaled in either set, because KorvaTextBlock passes them through sp() itself and
// would otherwise apply the scale twice.
Sizes sizesFor(bool compact) {
    const auto& s = LayoutScale::instance();
    if (compact)
        return {48, 12, 24, 8, 15, 4, 12, 1.35};
    return {s.w(96), s.r(24), s.w(44), s.h(16), 16, s.h(8), 13, 1.7};
}

// The muted rounded square with the icon tinted in the secondary text colour.
class IconSquare : public QWidget {
public:
    IconSquare(const QIcon& icon, QWidget* parent)
        : QWidget(parent)
        , _icon(icon) {
        connect(&Theme::instance(), &Theme::changed, this, qOverload<>(&QWidget::update));
    }
    void setSizes(double side, double radius, double icon) {
        _radius = radius;
        _iconSize = icon;
        // Rounded up so that a fractional scaled side is never cut short; paintEvent() centres the
        // icon in the resulting whole-pixel square.
        setFixedSize(static_cast<int>(std::ceil(side)), static_cast<int>(std::ceil(side)));
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        const KorvaColors& c = KorvaColors::of();
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(c.muted);
        painter.drawRoundedRect(QRectF(rect()), _radius, _radius);
        const double dpr = devicePixelRatioF();
        // Asks for the icon in device pixels, so it stays sharp on dense screens: an icon of 24 at
        // a ratio of 1.5 needs 36 pixels.
        const int px = static_cast<int>(std::ceil(_iconSize * dpr));
        QImage image =
            _icon.pixmap(QSize(px, px)).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
        if (image.isNull())
            return;
        {
            // SourceIn keeps the icon's alpha and replaces its colours, so any icon becomes a
            // one-colour shape. The inner scope ends this painter before the image is drawn.
            QPainter tint(&image);
            tint.setCompositionMode(QPainter::CompositionMode_SourceIn);
            tint.fillRect(image.rect(), c.textSecondary);
        }
        // The target box is in logical pixels, so the image is scaled to the icon size whatever
        // its own resolution. In a square of 96, an icon of 44 starts at (96 - 44) / 2 = 26.
        const QRectF box((width() - _iconSize) / 2, (height() - _iconSize) / 2, _iconSize, _iconSize);
        painter.drawImage(box, image);
    }

private:
    QIcon _icon;
    double _radius = 24;
    double _iconSize = 44;
};

} // namespace

// --- action ----------------------------------------------------------------------------

KorvaEmptyStateAction::KorvaEmptyStateAction(const QString& label, std::function<void()> onAction,
                                             QWidget* parent)
    : QAbstractButton(parent)
    , _onAction(std::move(onAction)) {
    setText(label);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    if (_onAction)
        setCursor(Qt::PointingHandCursor);
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (_onAction)
            _onAction();
    });
    connect(this, &QAbstractButton::pressed, this, qOverload<>(&QWidget::update));
    connect(this, &QAbstractButton::released, this, qOverload<>(&QWidget::update));
    connect(&Theme::instance(), &Theme::changed, this, qOverload<>(&QWidget::update));
}

QFont KorvaEmptyStateAction::labelFont() const {
    return text::font(LayoutScale::instance().sp(13), 500);
}

// The width counts w(20) twice per side, once for the touch padding that boxRect() takes off and
// once between border and label. At a scale of 1 a 60 px label gives 40 + 40 + 60 = 140 by 60,
// with a visible box of 100 by 40.
QSize KorvaEmptyStateAction::sizeHint() const {
    const auto& s = LayoutScale::instance();
    const double labelW = QFontMetricsF(labelFont()).horizontalAdvance(text());
    const double w = s.w(20) * 2 + s.w(20) * 2 + labelW;
    const double h = s.h(10) * 2 + s.h(40);
    return {static_cast<int>(std::ceil(w)), static_cast<int>(std::ceil(h))};
}

QRectF KorvaEmptyStateAction::boxRect() const {
    const auto& s = LayoutScale::instance();
    return QRectF(rect()).adjusted(s.w(20), s.h(10), -s.w(20), -s.h(10));
}

void KorvaEmptyStateAction::mousePressEvent(QMouseEvent* event) {
    // Without a callback the press goes on to the parent, and the button never enters its down
    // state, so it neither dims nor clicks.
    if (!_onAction) {
        event->ignore();
        return;
    }
    QAbstractButton::mousePressEvent(event);
}

void KorvaEmptyStateAction::paintEvent(QPaintEvent*) {
    const KorvaColors& c = KorvaColors::of();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (isDown())
        painter.setOpacity(0.55);
    painter.setPen(QPen(c.border, 1));
    painter.setBrush(Qt::NoBrush);
    // The half-pixel inset puts the centre of the 1 px pen on pixel centres, which keeps the whole
    // border inside the box.
    painter.drawRoundedRect(boxRect().adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    text::drawElided(painter, boxRect(), text(), labelFont(), c.primary, Qt::AlignHCenter);
}

// --- empty state -----------------------------------------------------------------------

KorvaEmptyState::KorvaEmptyState(const QIcon& icon, const QString& title, std::optional<QString> subtitle,
                                 std::optional<QString> actionLabel, std::function<void()> onAction,
                                 QWidget* parent)
    : QWidget(parent)
    , _icon(icon) {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    _scroll = new QScrollArea(this);
    _scroll->setFrameShape(QFrame::NoFrame);
    // Lets the column grow to the viewport's height, which gives the stretches at its two ends
    // room to centre the content.
    _scroll->setWidgetResizable(true);
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _scroll->viewport()->setAutoFillBackground(false);
    outer->addWidget(_scroll);

    // Created without a parent because setWidget() below makes the scroll area its owner.
    _column = new QWidget;
    _column->setAutoFillBackground(false);
    _layout = new QVBoxLayout(_column);
    _layout->setSpacing(0);
    _layout->addStretch(1);

    _square = new IconSquare(icon, _column);
    _layout->addWidget(_square, 0, Qt::AlignHCenter);

    _title = new KorvaTextBlock(title, _column);
    _title->setAlignment(Qt::AlignHCenter);
    // Passed as a function rather than a colour, so that it can be read again after a theme
    // change.
    _title->setColorSource([] { return KorvaColors::of().primary; });
    _layout->addWidget(_title);

    if (subtitle && !subtitle->isEmpty()) {
        _subtitle = new KorvaTextBlock(*subtitle, _column);
        _subtitle->setAlignment(Qt::AlignHCenter);
        _subtitle->setColorSource([] { return KorvaColors::of().textSecondary; });
        _layout->addWidget(_subtitle);
    }
    // Only the label decides whether the button exists: an empty label still makes one, and a
    // callback without a label is dropped.
    if (actionLabel) {
        _action = new KorvaEmptyStateAction(*actionLabel, std::move(onAction), _column);
        _layout->addWidget(_action, 0, Qt::AlignHCenter);
    }
    _layout->addStretch(1);
    _scroll->setWidget(_column);
    // The scroll area fills its content by default; the page shows through instead.
    _column->setAutoFillBackground(false);

    connect(&LayoutScale::instance(), &LayoutScale::changed, this, &KorvaEmptyState::applySizes);
    applySizes();
}

bool KorvaEmptyState::isCompact() const {
    return LandscapeLayout::isPhoneLandscape(this);
}

void KorvaEmptyState::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Sizes are applied again only when the mode flips; other resizes are left to the layout.
    if (isCompact() != _compactApplied)
        applySizes();
}

void KorvaEmptyState::applySizes() {
    const auto& s = LayoutScale::instance();
    const bool compact = isCompact();
    _compactApplied = compact;
    const Sizes z = sizesFor(compact);
    const int padX = static_cast<int>(std::lround(s.w(40)));
    const int padY = static_cast<int>(std::lround(s.h(24)));
    _layout->setContentsMargins(padX, padY, padX, padY);
    static_cast<IconSquare*>(_square)->setSizes(z.square, z.squareRadius, z.icon);

    // Gaps are the layout's spacers placed before each item, rebuilt from the item order.
    const auto setGapBefore = [this](QWidget* w, double gap) {
        // The first run finds the square right before the title and inserts a spacer between them.
        // Later runs find that spacer and resize it, so gaps do not pile up. Item 0 is the top
        // stretch and must not be turned into a fixed gap.
        const int index = _layout->indexOf(w);
        if (index > 0) {
            if (auto* spacer = _layout->itemAt(index - 1)->spacerItem();
                spacer && _layout->itemAt(index - 1) != _layout->itemAt(0)) {
                spacer->changeSize(0, static_cast<int>(std::lround(gap)), QSizePolicy::Minimum,
                                   QSizePolicy::Fixed);
                return;
            }
        }
        _layout->insertSpacing(index, static_cast<int>(std::lround(gap)));
    };
    _title->setStyle(z.titleFont, 600, 1.2);
    setGapBefore(_title, z.gapTitle);
    if (_subtitle) {
        _subtitle->setStyle(z.subtitleFont, 400, z.subtitleLine);
        setGapBefore(_subtitle, z.gapSubtitle);
    }
    if (_action)
        setGapBefore(_action, s.h(20));
    // changeSize() does not tell the layout about the new size, so without this the old gaps could
    // stay in place.
    _layout->invalidate();
}

} // namespace korva
