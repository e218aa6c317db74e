/*
 * Provides the text helpers of the kit and a wrapping text block with its own line height. The
 * helpers make fonts from pixel sizes and draw single lines, either shrunk to fit or elided, with
 * elided left-to-right lines kept in a cache. KorvaTextBlock measures and paints through the same
 * layoutLines(), so the height it reports to its layout matches the lines it draws. Its font sizes
 * are stored unscaled and pass through LayoutScale on each use, so a scale change needs only a new
 * geometry and a repaint.
 */
#include "kit/korva_text.h"

#include "theme/theme.h"
#include "utils/layout_scale.h"

#include <QCache>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QStaticText>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace korva {

namespace text {

// Changes a copy of the widget's palette and sets it back, so the other roles keep their colours.
// The new colour applies to the active, inactive and disabled states alike.
void setInk(QWidget* widget, const QColor& color, bool buttons) {
    QPalette pal = widget->palette();
    pal.setColor(QPalette::WindowText, color);
    if (buttons)
        pal.setColor(QPalette::ButtonText, color);
    widget->setPalette(pal);
}

QFont font(double pixelSize, int weight) {
    QFont f = QGuiApplication::font();
    // Point sizes keep fractional pixel sizes (14.5) that setPixelSize would round.
    const QScreen* screen = QGuiApplication::primaryScreen();
    const double dpi = screen ? screen->logicalDotsPerInchY() : 96.0;
    // At 96 dpi, 14.5 px becomes 14.5 * 72 / 96 = 10.875 pt.
    f.setPointSizeF(pixelSize * 72.0 / dpi);
    f.setWeight(static_cast<QFont::Weight>(std::clamp(weight, 100, 900)));
    return f;
}

// Text 120 wide in a space of 90 gives 0.75; text that fits is never enlarged. The first test also
// keeps an empty text from dividing by zero, and a negative width counts as 0.
double fitScale(const QString& text, const QFont& font, double availableWidth) {
    const double advance = QFontMetricsF(font).horizontalAdvance(text);
    if (advance <= 0 || advance <= availableWidth)
        return 1.0;
    return std::max(0.0, availableWidth) / advance;
}

void drawFitted(QPainter& painter, const QRectF& rect, const QString& text, const QFont& font,
                const QColor& color) {
    const double scale = fitScale(text, font, rect.width());
    painter.save();
    painter.setPen(color);
    painter.setFont(font);
    // With the origin at the centre of the rectangle, the scale shrinks the text towards that
    // centre. The box below is therefore in unscaled units around (0, 0).
    painter.translate(rect.center());
    painter.scale(scale, scale);
    const QFontMetricsF fm(font);
    const double width = fm.horizontalAdvance(text);
    const QRectF box(-width / 2, -fm.height() / 2, width, fm.height());
    painter.drawText(box, Qt::AlignCenter | Qt::TextSingleLine, text);
    painter.restore();
}

namespace {

// Elided and shaped once per text, width and font: panes and rows repaint the same labels at
// every change, and eliding and shaping them again was most of their paint.
struct LineKey {
    QString text;
    QFont font;
    double width = 0;
    bool operator==(const LineKey&) const = default;
};

size_t qHash(const LineKey& key, size_t seed = 0) {
    return qHashMulti(seed, key.text, key.font, key.width);
}

// The cache owns the result and may delete it on a later insert, so use the reference at once and
// do not store it.
const QStaticText& shapedLine(const QString& text, const QFont& font, double width) {
    // Each entry costs 1, so this holds up to 4000 lines per thread and drops the least recently
    // used first.
    thread_local QCache<LineKey, QStaticText> cache(4000);
    LineKey key{text, font, width};
    if (const QStaticText* shaped = cache.object(key))
        return *shaped;
    auto* shaped = new QStaticText(QFontMetricsF(font).elidedText(text, Qt::ElideRight, width));
    shaped->setTextFormat(Qt::PlainText);
    QTextOption option(Qt::AlignLeft | Qt::AlignVCenter);
    option.setTextDirection(Qt::LeftToRight);
    option.setWrapMode(QTextOption::NoWrap);
    shaped->setTextOption(option);
    shaped->setPerformanceHint(QStaticText::AggressiveCaching);
    // Shapes the text with the font it will be drawn in, so drawElided() can read its size before
    // painting.
    shaped->prepare(QTransform(), font);
    cache.insert(std::move(key), shaped);
    return *shaped;
}

} // namespace

void drawElided(QPainter& painter, const QRectF& rect, const QString& text, const QFont& font,
                const QColor& color, Qt::Alignment horizontal, Qt::LayoutDirection direction) {
    painter.save();
    painter.setPen(color);
    painter.setFont(font);
    // shapedLine() fixes the direction to left-to-right, so other directions are elided and laid
    // out anew on each paint.
    if (direction == Qt::LeftToRight) {
        const QStaticText& shaped = shapedLine(text, font, rect.width());
        const QSizeF size = shaped.size();
        double x = rect.left();
        if (horizontal & Qt::AlignRight)
            x = rect.right() - size.width();
        else if (horizontal & Qt::AlignHCenter)
            x = rect.left() + (rect.width() - size.width()) / 2;
        // Static text is placed by its top left corner, so alignment is worked out by hand: a 60
        // px line centred in 100 px starts 20 px in.
        painter.drawStaticText(QPointF(x, rect.top() + (rect.height() - size.height()) / 2), shaped);
    } else {
        const QString shown = QFontMetricsF(font).elidedText(text, Qt::ElideRight, rect.width());
        painter.setLayoutDirection(direction);
        QTextOption option(horizontal | Qt::AlignVCenter);
        option.setTextDirection(direction);
        option.setWrapMode(QTextOption::NoWrap);
        painter.drawText(rect, shown, option);
    }
    painter.restore();
}

} // namespace text

KorvaTextBlock::KorvaTextBlock(const QString& text, QWidget* parent)
    : QWidget(parent)
    , _text(text) {
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Makes layouts ask heightForWidth(), since a narrower block wraps into more lines.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    connect(&Theme::instance(), &Theme::changed, this, qOverload<>(&QWidget::update));
    connect(&LayoutScale::instance(), &LayoutScale::changed, this, [this] {
        updateGeometry();
        update();
    });
}

void KorvaTextBlock::setText(const QString& text) {
    _text = text;
    updateGeometry();
    update();
}

void KorvaTextBlock::setStyle(double fontSize, int weight, double lineHeight) {
    _fontSize = fontSize;
    _weight = weight;
    _lineHeight = lineHeight;
    updateGeometry();
    update();
}

void KorvaTextBlock::setColorSource(std::function<QColor()> color) {
    _color = std::move(color);
    update();
}

void KorvaTextBlock::setAlignment(Qt::Alignment alignment) {
    _alignment = alignment;
    update();
}

QFont KorvaTextBlock::textFont() const {
    return text::font(LayoutScale::instance().sp(_fontSize), _weight);
}

double KorvaTextBlock::lineHeightPx() const {
    return LayoutScale::instance().sp(_fontSize) * _lineHeight;
}

namespace {
// Lays the text out into lines of the given width; returns how many.
int layoutLines(QTextLayout& layout, double width) {
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    int count = 0;
    while (true) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        // Keeps the line width positive even when the widget has no width yet.
        line.setLineWidth(std::max(1.0, width));
        ++count;
    }
    layout.endLayout();
    return count;
}
} // namespace

// An empty text has no lines, but an empty paragraph between line breaks counts as one. The text
// is split first because QTextLayout does not break lines at a newline character.
int KorvaTextBlock::lineCount(int width) const {
    if (_text.isEmpty())
        return 0;
    int total = 0;
    for (const QString& paragraph : _text.split(QLatin1Char('\n'))) {
        QTextLayout layout(paragraph, textFont());
        total += std::max(1, layoutLines(layout, width));
    }
    return total;
}

// Rounded up to whole pixels: three lines of 19.2 px make 57.6, so 58.
int KorvaTextBlock::heightForWidth(int width) const {
    return static_cast<int>(std::ceil(lineCount(width) * lineHeightPx()));
}

QSize KorvaTextBlock::sizeHint() const {
    const QFontMetricsF fm(textFont());
    double widest = 0;
    for (const QString& paragraph : _text.split(QLatin1Char('\n')))
        widest = std::max(widest, fm.horizontalAdvance(paragraph));
    // The extra pixel gives the widest paragraph some slack, so a small measuring difference does
    // not wrap it.
    const int w = static_cast<int>(std::ceil(widest)) + 1;
    return {w, heightForWidth(w)};
}

// A width of 0 lets a layout squeeze the block below its longest word, which layoutLines() can
// then break anywhere.
QSize KorvaTextBlock::minimumSizeHint() const {
    return {0, static_cast<int>(std::ceil(lineHeightPx()))};
}

void KorvaTextBlock::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setPen(color());
    const QFont font = textFont();
    const QFontMetricsF fm(font);
    const double lineH = lineHeightPx();
    double y = 0;
    for (const QString& paragraph : _text.split(QLatin1Char('\n'))) {
        QTextLayout layout(paragraph, font);
        const int lines = layoutLines(layout, width());
        for (int i = 0; i < lines; ++i) {
            QTextLine line = layout.lineAt(i);
            double x = 0;
            if (_alignment & Qt::AlignHCenter)
                x = (width() - line.naturalTextWidth()) / 2;
            else if (_alignment & Qt::AlignRight)
                x = width() - line.naturalTextWidth();
            // The extra leading of the line height goes half above, half below.
            const double top = y + (lineH - fm.height()) / 2;
            // draw() adds the line's own position to the given point, so that position is taken
            // off first. With a line height of 24 and a font height of 18, the text starts 3 px
            // below y.
            line.draw(&painter, QPointF(x - line.x(), top - line.y()));
            y += lineH;
        }
        // Advances by one line for an empty paragraph, in step with the minimum of one in
        // lineCount().
        if (lines == 0)
            y += lineH;
    }
}

} // namespace korva
