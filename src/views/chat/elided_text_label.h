#pragma once

#include <QColor>
#include <QFont>
#include <QWidget>

namespace korva {

// Plain text wrapped over at most maxLines lines (0: any number), the last one ended with an
// ellipsis when the text goes on. Markup is never interpreted.
class ElidedTextLabel : public QWidget {
    Q_OBJECT
public:
    explicit ElidedTextLabel(QWidget* parent = nullptr);

    void setText(const QString& text);
    QString text() const { return _text; }
    void setMaxLines(int lines);
    void setTextFont(const QFont& font);
    void setColor(const QColor& color);
    QColor color() const { return _color; }
    void setAlignment(Qt::Alignment alignment);

    // The lines as shown at a width (the last may end with "…").
    QStringList shownLines(int width) const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString _text;
    int _maxLines = 0;
    QFont _font;
    QColor _color = Qt::black;
    Qt::Alignment _alignment = Qt::AlignLeft | Qt::AlignVCenter;
};

} // namespace korva
