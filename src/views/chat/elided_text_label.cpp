/*
 * Wraps plain text to the widget's width and paints it, cutting the last permitted line with an
 * ellipsis. shownLines() wraps afresh on each call and stores nothing; heightForWidth() and
 * paintEvent() both go through it, so the height reserved and the lines painted agree for the same
 * width. Setters that can change the line count call updateGeometry() as well as update(), while
 * colour and alignment need only a repaint.
 */
#include "views/chat/elided_text_label.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>

#include <cmath>

namespace korva {

ElidedTextLabel::ElidedTextLabel(QWidget* parent)
    : QWidget(parent)
    , _font(font()) {
    // Maximum makes the hinted height an upper bound, and the height-for-width flag lets a layout
    // ask again once it knows the width.
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void ElidedTextLabel::setText(const QString& text) {
    if (text == _text)
        return;
    _text = text;
    updateGeometry();
    update();
}

void ElidedTextLabel::setMaxLines(int lines) {
    _maxLines = std::max(0, lines);
    updateGeometry();
    update();
}

void ElidedTextLabel::setTextFont(const QFont& font) {
    _font = font;
    updateGeometry();
    update();
}

void ElidedTextLabel::setColor(const QColor& color) {
    _color = color;
    update();
}

void ElidedTextLabel::setAlignment(Qt::Alignment alignment) {
    _alignment = alignment;
    update();
}

QStringList ElidedTextLabel::shownLines(int width) const {
    QStringList lines;
    if (_text.isEmpty() || width <= 0)
        return lines;
    const QFontMetricsF fm(_font);
    const QStringList paragraphs = _text.split(QLatin1Char('\n'));
    for (int p = 0; p < paragraphs.size(); ++p) {
        const QString& paragraph = paragraphs[p];
        QTextLayout layout(paragraph, _font);
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        layout.beginLayout();
        QList<QPair<int, int>> spans;
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(width);
            spans.append({line.textStart(), line.textLength()});
        }
        layout.endLayout();
        // A blank paragraph still takes a line: "a\n\nb" gives three.
        if (spans.isEmpty())
            spans.append({0, 0});
        for (int i = 0; i < spans.size(); ++i) {
            // With three lines allowed this holds once two are filled, so whatever remains must
            // share one line. Later paragraphs are joined on with spaces: "a\nb" limited to one
            // line reads "a b", with an ellipsis only if that is too wide.
            const bool lastAllowed = _maxLines > 0 && lines.size() == _maxLines - 1;
            const bool more = i < spans.size() - 1 || p < paragraphs.size() - 1;
            if (lastAllowed && more) {
                // The rest of the text goes into the last line, cut with an ellipsis.
                QString rest = paragraph.mid(spans[i].first);
                for (int q = p + 1; q < paragraphs.size(); ++q)
                    rest += QLatin1Char(' ') + paragraphs[q];
                lines << fm.elidedText(rest, Qt::ElideRight, width);
                return lines;
            }
            lines << paragraph.mid(spans[i].first, spans[i].second).trimmed();
        }
    }
    return lines;
}

int ElidedTextLabel::heightForWidth(int width) const {
    const QFontMetricsF fm(_font);
    // Empty text still counts as one line, so the label does not collapse. The sum is rounded up:
    // three lines of 17.5 ask for 53.
    const int n = std::max<qsizetype>(1, shownLines(width).size());
    return int(std::ceil(n * fm.lineSpacing()));
}

QSize ElidedTextLabel::sizeHint() const {
    const QFontMetricsF fm(_font);
    // An unwrapped width of 120.3 becomes 121 + 2 = 123; the slack keeps rounding from wrapping
    // the last word. Longer text stops at 400 and wraps.
    const int w = std::min(400, int(std::ceil(fm.horizontalAdvance(_text))) + 2);
    return {w, heightForWidth(std::max(1, w))};
}

QSize ElidedTextLabel::minimumSizeHint() const {
    return {20, int(std::ceil(QFontMetricsF(_font).lineSpacing()))};
}

void ElidedTextLabel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setFont(_font);
    p.setPen(_color);
    const QFontMetricsF fm(_font);
    const QStringList lines = shownLines(width());
    const double total = lines.size() * fm.lineSpacing();
    double y = (_alignment & Qt::AlignVCenter) ? (height() - total) / 2 : 0;
    for (const QString& line : lines) {
        p.drawText(QRectF(0, y, width(), fm.lineSpacing()),
                   int(_alignment & Qt::AlignHorizontal_Mask) | Qt::AlignVCenter, line);
        y += fm.lineSpacing();
    }
}

} // namespace korva
