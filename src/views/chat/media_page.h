#pragma once

#include <QVariantAnimation>
#include <QWidget>

namespace korva {

// A full-window page over the chat (the image viewer, the video player): black, a translucent
// top bar with a close button at its leading end, sliding in from the side. dismiss() slides it
// out and deletes it; Escape does the same, before any key of the window beneath sees it.
// The warning triangle (60) and, 16 below it, the text of key at 14, both grey.
QWidget* makeMediaErrorColumn(const QString& key, QWidget* parent);

class MediaPage : public QWidget {
    Q_OBJECT
public:
    static constexpr int kBarHeight = 56;
    static constexpr int kSlideMs = 250;

    explicit MediaPage(QWidget* window);

    QWidget* body() const { return _body; }
    QWidget* closeButton() const { return _close; }
    bool isClosing() const { return _closing; }

    // Shows the page over its window, sliding in.
    void present();
    // Slides out, then deletes the page; the page's content is released first.
    void dismiss();

Q_SIGNALS:
    void dismissed();

protected:
    // The content's own release (players stop here), before the slide out.
    virtual void release() {}
    // The body has its new size: place what floats in it.
    virtual void bodyResized() {}
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

    void setCloseGlyphSize(double size) { _closeGlyph = size; }

private:
    void relayout();

    QWidget* _body = nullptr;
    QWidget* _bar = nullptr;
    QWidget* _close = nullptr;
    QVariantAnimation _slide;
    bool _closing = false;
    double _closeGlyph = 30;
};

} // namespace korva
