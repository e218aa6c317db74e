/*
 * Shows a modal language chooser: a panel slides up over a dimmed window and holds a wheel of
 * rows. Both show() overloads turn their input into rows and construct the sheet, which covers the
 * context's window, follows its resizes and deletes itself once the exit slide ends. Wheel
 * notches, drags and animated scrolls all reach setPosition(), which moves the fractional position
 * _pos, and the highlight follows its rounded value. Scrolling chooses nothing: a tap emits
 * rowTapped, and commit() starts the exit before it calls the callback. Sheet and wheel hold equal
 * row lists, so an index from one fits the other.
 */
#include "kit/language_picker_sheet.h"

#include "kit/korva_text.h"
#include "l10n/app_translations.h"
#include "theme/korva_colors.h"
#include "theme/korva_motion.h"
#include "theme/theme.h"
#include "utils/layout_scale.h"

#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace korva {

namespace {

// Row height before scaling; positions on screen need the scaled value from rowHeight().
constexpr double kRow = 44;
// Vertical travel that turns a press into a drag, compared with event positions without scaling.
constexpr double kDragThreshold = 4;

// Built on first use, so it can be set or read at any point of start-up. Empty until
// setDefaultLanguages() is called.
QList<LanguagePickerLanguage>& defaultList() {
    static QList<LanguagePickerLanguage> list;
    return list;
}

// The sheet panel: background, drag handle, header and divider; the wheel sits inside.
class SheetPanel : public QWidget {
public:
    SheetPanel(const QString& title, const QString& subtitle, QWidget* parent)
        : QWidget(parent)
        , _title(title)
        , _subtitle(subtitle) {
        setAttribute(Qt::WA_NoSystemBackground);
        // Colours are read afresh in paintEvent(), so a repaint is all a theme change needs.
        connect(&Theme::instance(), &Theme::changed, this, qOverload<>(&QWidget::update));
    }

    // Top of the wheel, below the handle, header and divider.
    double headerBottom() const {
        // This sum must mirror the steps of y in paintEvent(), or the wheel would overlap the
        // divider or leave a gap. At scale 1 with a subtitle it is 8 + 4 + 12 + 19.2 + 3 + 13.2 +
        // 12 + 0.5 = 71.9; without one, 55.7.
        const auto& s = LayoutScale::instance();
        double h = s.h(8) + s.h(4) + s.h(12) + s.sp(16) * 1.2;
        if (!_subtitle.isEmpty())
            h += s.h(3) + s.sp(11) * 1.2;
        return h + s.h(12) + 0.5;
    }

protected:
    void paintEvent(QPaintEvent*) override {
        const auto& s = LayoutScale::instance();
        const KorvaColors& c = KorvaColors::of();
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const double r = s.r(16);
        const QRectF area(rect());
        QPainterPath shape;
        // The outline starts and ends one unit below the widget, so the lower edge is clipped away
        // and only the upper corners look round. Each arc sweeps -90 degrees, clockwise on screen.
        shape.moveTo(area.left(), area.bottom() + 1);
        shape.lineTo(area.left(), area.top() + r);
        shape.arcTo(QRectF(area.left(), area.top(), 2 * r, 2 * r), 180, -90);
        shape.lineTo(area.right() - r, area.top());
        shape.arcTo(QRectF(area.right() - 2 * r, area.top(), 2 * r, 2 * r), 90, -90);
        shape.lineTo(area.right(), area.bottom() + 1);
        shape.closeSubpath();
        painter.fillPath(shape, c.panel);
        // The 0.5 border runs along the top edge only.
        QPainterPath top;
        top.moveTo(area.left(), area.top() + r);
        top.arcTo(QRectF(area.left(), area.top(), 2 * r, 2 * r), 180, -90);
        top.lineTo(area.right() - r, area.top());
        top.arcTo(QRectF(area.right() - 2 * r, area.top(), 2 * r, 2 * r), 90, -90);
        // A 0.5 stroke reaches 0.25 to either side of its path; moving it down by 0.25 keeps the
        // straight top stretch inside the widget instead of half clipped.
        painter.strokePath(top.translated(0, 0.25), QPen(c.border, 0.5));

        const QRectF handle((width() - s.w(36)) / 2, s.h(8), s.w(36), s.h(4));
        painter.setPen(Qt::NoPen);
        painter.setBrush(c.border);
        painter.drawRoundedRect(handle, s.r(2), s.r(2));

        const double padX = s.w(16);
        double y = handle.bottom() + s.h(12);
        const double titleH = s.sp(16) * 1.2;
        text::drawElided(painter, QRectF(padX, y, width() - 2 * padX, titleH), _title,
                         text::font(s.sp(16), 700), c.primary);
        y += titleH;
        if (!_subtitle.isEmpty()) {
            y += s.h(3);
            const double subH = s.sp(11) * 1.2;
            text::drawElided(painter, QRectF(padX, y, width() - 2 * padX, subH), _subtitle,
                             text::font(s.sp(11)), c.textSecondary);
            y += subH;
        }
        y += s.h(12);
        painter.fillRect(QRectF(0, y, width(), 0.5), c.border);
    }

private:
    QString _title;
    QString _subtitle;
};

} // namespace

// --- wheel -----------------------------------------------------------------------------

LanguageWheel::LanguageWheel(QList<LanguagePickerRow> rows, int initialIndex, QWidget* parent)
    : QWidget(parent)
    , _rows(std::move(rows)) {
    setAttribute(Qt::WA_NoSystemBackground);
    setCursor(Qt::PointingHandCursor);
    const int n = static_cast<int>(_rows.size());
    // An initial index out of range is pulled to the nearest row; an empty list keeps 0, which
    // then names no row, so code that indexes _rows has to check for that.
    _currentIndex = n > 0 ? std::clamp(initialIndex, 0, n - 1) : 0;
    _pos = _currentIndex;
    // The first row shown as current starts at full emphasis, without an animation.
    _emphasis.assign(static_cast<size_t>(n), 0.0);
    if (n > 0)
        _emphasis[static_cast<size_t>(_currentIndex)] = 1.0;
    // Both vectors must keep the same size, since the style animation indexes them together.
    _emphasisFrom = _emphasis;

    _scroll.setDuration(200);
    _scroll.setEasingCurve(KorvaMotion::easeOutCubic());
    connect(&_scroll, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& v) { setPosition(v.toDouble()); });

    _style.setDuration(150);
    _style.setStartValue(0.0);
    _style.setEndValue(1.0);
    _style.setEasingCurve(KorvaMotion::easeOutCubic());
    connect(&_style, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        // Each row moves from its snapshot towards 1 if it is current, else towards 0. A row
        // caught at 0.4 when it becomes current is at 0.4 + 0.6 * 0.5 = 0.7 when t is 0.5, so an
        // interrupted change carries on without a jump.
        const double t = v.toDouble();
        for (size_t i = 0; i < _emphasis.size(); ++i) {
            const double target = static_cast<int>(i) == _currentIndex ? 1.0 : 0.0;
            _emphasis[i] = _emphasisFrom[i] + (target - _emphasisFrom[i]) * t;
        }
        update();
    });
    connect(&Theme::instance(), &Theme::changed, this, qOverload<>(&QWidget::update));
    connect(&LayoutScale::instance(), &LayoutScale::changed, this, [this] {
        updateGeometry();
        update();
    });
}

double LanguageWheel::rowHeight() const {
    return LayoutScale::instance().h(kRow);
}

double LanguageWheel::rowEmphasis(int index) const {
    if (index < 0 || index >= static_cast<int>(_emphasis.size()))
        return 0;
    return _emphasis[static_cast<size_t>(index)];
}

QSize LanguageWheel::sizeHint() const {
    const auto& s = LayoutScale::instance();
    // At scale 1 this is 5 * 44 + 8 = 228. The sheet uses only the height and gives the wheel its
    // own width.
    return {320, static_cast<int>(std::ceil(visibleRows * s.h(kRow) + s.h(8)))};
}

QRectF LanguageWheel::bandRect() const {
    const auto& s = LayoutScale::instance();
    const double h = rowHeight();
    // Centred like the row at _pos in paintEvent(), so a settled row lies exactly in the band.
    return {s.w(16), (height() - h) / 2, width() - 2 * s.w(16), h};
}

int LanguageWheel::rowAt(QPointF pos) const {
    // Inverse of the row placement in paintEvent(). With height 228, row height 44 and _pos 2, a
    // tap at y 160 is (160 - 114) / 44 = 1.05 rows below the centre, and 3.05 rounds to row 3.
    const double offset = (pos.y() - height() / 2.0) / rowHeight();
    const int index = static_cast<int>(std::lround(_pos + offset));
    return (index >= 0 && index < static_cast<int>(_rows.size())) ? index : -1;
}

void LanguageWheel::setPosition(double pos) {
    // The upper limit is held at 0 for an empty list, because std::clamp needs a range that is not
    // reversed.
    const double maxPos = std::max(0, static_cast<int>(_rows.size()) - 1);
    _pos = std::clamp(pos, 0.0, maxPos);
    updateHighlight();
    update();
}

void LanguageWheel::updateHighlight() {
    if (_rows.isEmpty())
        return;
    // Rounding moves the highlight halfway between two rows: at _pos 2.4 it is row 2, at 2.5 row
    // 3.
    const int index = std::clamp(static_cast<int>(std::lround(_pos)), 0, static_cast<int>(_rows.size()) - 1);
    if (index == _currentIndex)
        return;
    _currentIndex = index;
    // The snapshot must be taken before the restart, as the running animation overwrites _emphasis
    // from it. The new _currentIndex must be set by then too, since it picks the target.
    _emphasisFrom = _emphasis;
    _style.stop();
    _style.start();
    Q_EMIT currentIndexChanged(index);
}

void LanguageWheel::animateTo(int index) {
    if (index < 0 || index >= static_cast<int>(_rows.size()))
        return;
    _scroll.stop();
    // Starting from _pos lets a new target take over from an unfinished scroll or a released drag.
    _scroll.setStartValue(_pos);
    _scroll.setEndValue(static_cast<double>(index));
    _scroll.start();
}

void LanguageWheel::scrollBy(int rows) {
    // Counts from the target of a running scroll, so quick notches add up. On the way from row 2
    // to 3, at 2.4, one more notch aims at 4; counting from the rounded position would give 3
    // again.
    const double from = _scroll.state() == QAbstractAnimation::Running ? _scroll.endValue().toDouble() : _pos;
    const int target = std::clamp(static_cast<int>(std::lround(from)) + rows, 0,
                                  std::max(0, static_cast<int>(_rows.size()) - 1));
    animateTo(target);
}

void LanguageWheel::wheelEvent(QWheelEvent* event) {
    // Fine-grained devices send less than a full 120 per event, so the rest is kept. Three deltas
    // of 50 make 150: one notch, with 30 left over. Division truncates towards zero, so negative
    // deltas work alike.
    _wheelRemainder += event->angleDelta().y();
    const int notches = _wheelRemainder / 120;
    _wheelRemainder -= notches * 120;
    if (notches != 0)
        scrollBy(-notches);
    event->accept();
}

void LanguageWheel::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return;
    // Halts a running scroll, which would otherwise keep moving _pos against the drag.
    _scroll.stop();
    _pressed = true;
    _dragging = false;
    _pressAt = event->position();
    _pressPos = _pos;
    event->accept();
}

void LanguageWheel::mouseMoveEvent(QMouseEvent* event) {
    if (!_pressed)
        return;
    const double dy = event->position().y() - _pressAt.y();
    // The threshold applies only until the drag begins; after that, moving back near the press
    // point still drags.
    if (!_dragging && std::abs(dy) < kDragThreshold)
        return;
    _dragging = true;
    // Measured from the press, not from the last event, so rounding does not build up. With rows
    // of 44, dragging up by 66 from position 2 gives 2 + 1.5 = 3.5.
    setPosition(_pressPos - dy / rowHeight());
}

void LanguageWheel::mouseReleaseEvent(QMouseEvent* event) {
    if (!_pressed || event->button() != Qt::LeftButton)
        return;
    _pressed = false;
    if (_dragging) {
        _dragging = false;
        // A drag settles on the nearest row and reports no tap, so it cannot commit a language.
        animateTo(static_cast<int>(std::lround(_pos)));
        return;
    }
    const int index = rowAt(event->position());
    if (index >= 0)
        Q_EMIT rowTapped(index);
}

void LanguageWheel::paintEvent(QPaintEvent*) {
    const auto& s = LayoutScale::instance();
    const KorvaColors& c = KorvaColors::of();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);

    QColor band = c.muted;
    band.setAlphaF(0.6);
    painter.setPen(QPen(c.border, 0.5));
    painter.setBrush(band);
    painter.drawRoundedRect(bandRect().adjusted(0.25, 0.25, -0.25, -0.25), s.r(8), s.r(8));

    const double rowH = rowHeight();
    const double padX = s.w(20);
    const double available = width() - 2 * padX;
    for (int i = 0; i < static_cast<int>(_rows.size()); ++i) {
        // Signed distance from the centre in rows; it sets both the place and the fade. Opacity is
        // 1 up to half a row away, 0.86 at one row, 0.58 at two and 0.3 from three on.
        const double d = i - _pos;
        const double centreY = height() / 2.0 + d * rowH;
        if (centreY < -rowH || centreY > height() + rowH)
            continue;
        const auto& row = _rows[i];
        const double e = rowEmphasis(i);
        // Size grows smoothly with the emphasis, from 14 to 14.5, while the weight switches once
        // at the halfway point.
        const QFont labelFont = text::font(s.sp(14 + 0.5 * e), e >= 0.5 ? 600 : 400);
        const QColor labelColor = lerpColor(c.textSecondary, c.primary, e);
        // A second line equal to the label is left out, and the label is then centred alone.
        const bool twoLines = !row.secondaryLabel.isEmpty() && row.secondaryLabel != row.label;
        const QFont secondFont = text::font(s.sp(11));
        const double labelH = QFontMetricsF(labelFont).height();
        const double secondH = twoLines ? QFontMetricsF(secondFont).height() : 0;
        // The lines share one left edge, centred as a block in the row.
        double blockW = QFontMetricsF(labelFont).horizontalAdvance(row.label);
        if (twoLines)
            blockW = std::max(blockW, QFontMetricsF(secondFont).horizontalAdvance(row.secondaryLabel));
        // The spare width keeps rounding from putting an ellipsis on a label that fits; longer
        // ones are cut at the available width.
        blockW = std::min(std::ceil(blockW) + 1, available);
        const double x = padX + (available - blockW) / 2;
        const double top = centreY - (labelH + secondH) / 2;
        // Rows away from the centre fade, as on a wheel.
        painter.setOpacity(std::clamp(1.0 - 0.28 * std::max(0.0, std::abs(d) - 0.5), 0.3, 1.0));
        const Qt::LayoutDirection dir = row.rightToLeft ? Qt::RightToLeft : Qt::LeftToRight;
        // AlignAbsolute stops Qt from swapping left and right for right-to-left text, so the side
        // named here is the side used.
        const Qt::Alignment align =
            row.rightToLeft ? (Qt::AlignRight | Qt::AlignAbsolute) : (Qt::AlignLeft | Qt::AlignAbsolute);
        text::drawElided(painter, QRectF(x, top, blockW, labelH), row.label, labelFont, labelColor, align,
                         dir);
        if (twoLines)
            text::drawElided(painter, QRectF(x, top + labelH, blockW, secondH), row.secondaryLabel,
                             secondFont, c.textSecondary, align, dir);
    }
    painter.setOpacity(1);
}

// --- sheet -----------------------------------------------------------------------------

QList<LanguagePickerRow>
LanguagePickerSheet::rowsForLanguages(const QList<LanguagePickerLanguage>& languages) {
    QList<LanguagePickerRow> rows;
    for (const auto& lang : languages) {
        // Only the exact code "ar" counts; every other code gets a left-to-right row with the name
        // first.
        const bool arabic = lang.code == QStringLiteral("ar");
        rows.append(
            {lang.code, arabic ? lang.nativeName : lang.name, arabic ? lang.name : lang.nativeName, arabic});
    }
    return rows;
}

QList<LanguagePickerRow> LanguagePickerSheet::rowsForItems(const QList<LanguagePickerItem>& items) {
    QList<LanguagePickerRow> rows;
    for (const auto& item : items)
        rows.append({item.code, item.label, QString(), false});
    return rows;
}

// The first match wins when codes repeat. An unknown code gives 0, so the sheet opens on the first
// row.
int LanguagePickerSheet::initialIndex(const QList<LanguagePickerRow>& rows, const QString& currentCode) {
    for (int i = 0; i < rows.size(); ++i) {
        if (rows[i].code == currentCode)
            return i;
    }
    return 0;
}

// Replaces the whole list. A sheet already open keeps the rows it was built with.
void LanguagePickerSheet::setDefaultLanguages(QList<LanguagePickerLanguage> languages) {
    defaultList() = std::move(languages);
}

QList<LanguagePickerLanguage> LanguagePickerSheet::defaultLanguages() {
    return defaultList();
}

LanguagePickerSheet* LanguagePickerSheet::show(QWidget* context, OnSelected onSelected,
                                               const QString& currentCode) {
    // Without a context no sheet is made and the callback is not called. Otherwise the sheet is
    // owned by the window and deletes itself after closing, so callers must not use the returned
    // pointer after that.
    if (!context)
        return nullptr;
    return new LanguagePickerSheet(context->window(), rowsForLanguages(defaultLanguages()), currentCode,
                                   AppTranslations::tr(QStringLiteral("translateTargetPickerTitle")),
                                   AppTranslations::tr(QStringLiteral("translateTargetPickerSubtitle")),
                                   std::move(onSelected));
}

LanguagePickerSheet* LanguagePickerSheet::show(QWidget* context, OnSelected onSelected,
                                               const QString& currentCode,
                                               const QList<LanguagePickerItem>& items,
                                               const std::optional<QString>& title) {
    if (!context)
        return nullptr;
    return new LanguagePickerSheet(context->window(), rowsForItems(items), currentCode,
                                   title.value_or(AppTranslations::tr(QStringLiteral("language"))), QString(),
                                   std::move(onSelected));
}

LanguagePickerSheet::LanguagePickerSheet(QWidget* window, QList<LanguagePickerRow> rows,
                                         const QString& currentCode, const QString& title,
                                         const QString& subtitle, OnSelected onSelected)
    : QWidget(window)
    , _rows(rows)
    , _title(title)
    , _subtitle(subtitle)
    , _onSelected(std::move(onSelected)) {
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::StrongFocus);
    _panel = new SheetPanel(title, subtitle, this);
    // The index is looked up in _rows because rows is being moved from in the same call, and the
    // order in which arguments are evaluated is not fixed.
    _wheel = new LanguageWheel(std::move(rows), initialIndex(_rows, currentCode), _panel);
    connect(_wheel, &LanguageWheel::rowTapped, this, &LanguagePickerSheet::commit);
    connect(&LayoutScale::instance(), &LayoutScale::changed, this, &LanguagePickerSheet::relayout);
    connect(&Theme::instance(), &Theme::changed, this, qOverload<>(&QWidget::update));
    // The sheet is a plain child, which Qt does not resize with its parent; eventFilter() does
    // that.
    window->installEventFilter(this);

    _slide.setStartValue(0.0);
    _slide.setEndValue(1.0);
    _slide.setDuration(enterMs);
    _slide.setEasingCurve(KorvaMotion::easeOutCubic());
    connect(&_slide, &QVariantAnimation::valueChanged, this, &LanguagePickerSheet::relayout);

    setGeometry(window->rect());
    // The slide still stands at 0, so the panel is placed just below the lower edge before the
    // sheet is first shown.
    relayout();
    // Qualified because the static show() overloads hide the inherited one.
    QWidget::show();
    raise();
    setFocus(Qt::PopupFocusReason);
    _slide.start();
}

double LanguagePickerSheet::panelHeight() const {
    const auto& s = LayoutScale::instance();
    const double h = static_cast<SheetPanel*>(_panel)->headerBottom() + _wheel->sizeHint().height() + s.h(8);
    // Capped so that the panel does not rise above the top of a low window.
    return std::min(h, static_cast<double>(height()));
}

void LanguagePickerSheet::relayout() {
    const double shown = _slide.currentValue().toDouble();
    const double h = panelHeight();
    // With a height of 800, a panel of 307.9 and a slide of 0.5, the top is 800 - 153.95, rounded
    // to 646. The panel's height is rounded up to 308.
    const int top = static_cast<int>(std::lround(height() - h * shown));
    _panel->setGeometry(0, top, width(), static_cast<int>(std::ceil(h)));
    const int wheelTop = static_cast<int>(std::ceil(static_cast<SheetPanel*>(_panel)->headerBottom()));
    _wheel->setGeometry(0, wheelTop, width(), _wheel->sizeHint().height());
    update();
}

// Only scrolls the wheel: the callback is not called, and an unknown code changes nothing.
void LanguagePickerSheet::setCurrentCode(const QString& code) {
    for (int i = 0; i < _rows.size(); ++i) {
        if (_rows[i].code == code) {
            if (i != _wheel->currentIndex())
                _wheel->animateTo(i);
            return;
        }
    }
}

void LanguagePickerSheet::commit(int index) {
    // The first tap wins; once the sheet is closing, further ones are dropped, so the callback
    // runs at most once.
    if (_closing || index < 0 || index >= _rows.size())
        return;
    const QString code = _rows[index].code;
    // The closure holds its own copies of callback and code and so does not depend on the sheet's
    // members.
    auto onSelected = _onSelected;
    close([onSelected, code] {
        if (onSelected)
            onSelected(code);
    });
}

void LanguagePickerSheet::dismiss() {
    if (!_closing)
        close({});
}

void LanguagePickerSheet::close(std::function<void()> afterStart) {
    // Callers check _closing first; a second run would connect the finished handler twice.
    _closing = true;
    _wheel->setAttribute(Qt::WA_TransparentForMouseEvents);
    // Leaves from where the entrance has got to, over the exit's share of the time.
    const double shown = _slide.currentValue().toDouble();
    _slide.stop();
    _slide.setDuration(exitMs);
    _slide.setDirection(QAbstractAnimation::Backward);
    // Connected before the start, because setting the time to 0 below can finish a backward run at
    // once.
    connect(&_slide, &QVariantAnimation::finished, this, [this] {
        hide();
        Q_EMIT closed();
        deleteLater();
    });
    _slide.start();
    // Must follow start(), which puts a backward run at its full duration. A shown value of 0.6
    // sets 120 of the 200 ms.
    _slide.setCurrentTime(static_cast<int>(std::lround(exitMs * std::clamp(shown, 0.0, 1.0))));
    // Runs while the panel is still sliding out, ahead of closed() unless the slide has already
    // ended.
    if (afterStart)
        afterStart();
}

void LanguagePickerSheet::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    QColor barrier = QColor::fromRgba(0x66000000);
    // The base alpha 0x66 is 102 / 255 = 0.4, so with the slide at 0.5 the barrier has 0.2.
    barrier.setAlphaF(barrier.alphaF() * std::clamp(_slide.currentValue().toDouble(), 0.0, 1.0));
    painter.fillRect(rect(), barrier);
}

void LanguagePickerSheet::mousePressEvent(QMouseEvent* event) {
    // Everything outside the panel is the barrier.
    _barrierPressed = !_closing && event->button() == Qt::LeftButton;
    event->accept();
}

void LanguagePickerSheet::mouseReleaseEvent(QMouseEvent* event) {
    // The release point is tested because presses on the panel's header, which SheetPanel does not
    // handle, also arrive here.
    if (_barrierPressed && event->button() == Qt::LeftButton &&
        !_panel->geometry().contains(event->position().toPoint()))
        dismiss();
    _barrierPressed = false;
    event->accept();
}

void LanguagePickerSheet::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        dismiss();
        return;
    }
    event->accept(); // modal: keys do not reach the page beneath
}

bool LanguagePickerSheet::eventFilter(QObject* watched, QEvent* event) {
    // The sheet has to be resized first, since relayout() measures from its own width and height.
    if (watched == parentWidget() && event->type() == QEvent::Resize) {
        setGeometry(parentWidget()->rect());
        relayout();
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace korva
