#pragma once

// Small painted pieces of the list and chat panes: a one-line text with an ellipsis, a pill
// chip, a text button and a bordered box button. They paint from the theme's colours on
// every paint and draw every text as plain text.

#include <QAbstractButton>
#include <QColor>
#include <QFont>
#include <QWidget>

#include <functional>

namespace korva {

class Motion;

// One line of plain text, cut with an ellipsis to the width it gets.
class PaneText : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QString text READ text)
public:
    PaneText(double pixelSize, int weight, std::function<QColor()> color, QWidget* parent = nullptr);
    void setText(const QString& text);
    QString text() const { return _text; }
    // A text wider than the room first gets a smaller font, down to minPixelSize, and is cut
    // only below that.
    void setShrinkToFit(double minPixelSize);
    // The font the text is drawn in at the present width.
    QFont shownFont() const;
    // The text is cut with an ellipsis at the present width.
    bool isElided() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    // The text's width in the full-size font, measured once per text and font.
    double advance() const;

    QString _text;
    mutable double _advance = -1;
    double _pixelSize;
    int _weight;
    double _minPixelSize;
    QFont _font;
    std::function<QColor()> _color;
};

// A button painted by the panes; Enter and Return without modifiers press it too, and it
// shows a focus ring only when the keyboard brought the focus.
class PaneButton : public QAbstractButton {
    Q_OBJECT
public:
    enum class Look {
        chip,     // a pill: filled with the primary colour while checked
        text,     // a text link in the primary colour
        bordered, // a bordered box, muted while hovered
        project,  // a semibold name with a chevron, muted while hovered
        icon,     // a painted glyph (refresh)
    };
    PaneButton(Look look, QWidget* parent = nullptr);
    // An archive box before the chip's label.
    void setArchiveIcon(bool on) { _archiveIcon = on; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool keyboardFocus() const { return _keyboardFocus; }
    // A chip's way from its idle colours (0) to its selected ones (1): 100 ms, linear.
    double selectedMotion() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    Look _look;
    // The label's width, measured once per text and font (layouts ask for sizes often, and
    // the project look places its chevron by it at each paint).
    double _labelAdvance() const;
    mutable QString _measuredText;
    mutable double _measuredAdvance = -1;
    Motion* _selected = nullptr;
    bool _archiveIcon = false;
    bool _hovered = false;
    bool _keyboardFocus = false;
};

} // namespace korva
