#pragma once

#include <QColor>
#include <QFont>
#include <QRectF>
#include <QString>
#include <QWidget>

#include <functional>

class QPainter;

namespace korva {

// Fonts and single-line text as the shared widgets paint them. Every text is drawn as
// plain text: nothing here interprets markup.
namespace text {

// A font of the given logical pixel size (fractions kept) and CSS-style weight (400, 500, ...).
QFont font(double pixelSize, int weight = 400);

// The factor that shrinks a one-line text to the available width (never above 1).
double fitScale(const QString& text, const QFont& font, double availableWidth);

// One line centred in rect, shrunk as a whole when wider than rect.
void drawFitted(QPainter& painter, const QRectF& rect, const QString& text, const QFont& font,
                const QColor& color);

// The widget's text colour (and, with buttons, its buttons' text colour too).
void setInk(QWidget* widget, const QColor& color, bool buttons = false);

// One line in rect (vertically centred), ended with an ellipsis when too long.
void drawElided(QPainter& painter, const QRectF& rect, const QString& text, const QFont& font,
                const QColor& color, Qt::Alignment horizontal = Qt::AlignLeft,
                Qt::LayoutDirection direction = Qt::LeftToRight);

} // namespace text

// A block of plain text with a line height factor, wrapped to the widget's width.
class KorvaTextBlock : public QWidget {
    Q_OBJECT
public:
    explicit KorvaTextBlock(const QString& text, QWidget* parent = nullptr);

    void setText(const QString& text);
    QString text() const { return _text; }
    // Font size in design units through the font factor; weight CSS-style.
    void setStyle(double fontSize, int weight, double lineHeight);
    // Where the colour comes from; asked at each paint so theme changes show at once.
    void setColorSource(std::function<QColor()> color);
    void setAlignment(Qt::Alignment alignment);
    QColor color() const { return _color ? _color() : palette().color(QPalette::WindowText); }
    QFont textFont() const;
    double lineHeightPx() const;
    int lineCount(int width) const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString _text;
    double _fontSize = 14;
    int _weight = 400;
    double _lineHeight = 1.2;
    Qt::Alignment _alignment = Qt::AlignLeft;
    std::function<QColor()> _color;
};

} // namespace korva
