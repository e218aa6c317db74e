#pragma once

#include <QPixmap>
#include <QPointer>
#include <QVariantAnimation>
#include <QWidget>

namespace korva {

// Shows a page inside a circle that grows from the window's centre until it covers the
// window, and shrinks again on the way back. The page beneath stays visible outside the
// circle. Input is ignored until the opening has completed, and again while closing.
class CircleRevealTransition : public QWidget {
    Q_OBJECT
public:
    enum class Status { dismissed, forward, reverse, completed };
    Q_ENUM(Status)
    static constexpr int durationMs = 300;

    // Reveal fraction t for the route's value v: ease-out-cubic while opening; while closing
    // linear, gone for the last sixth.
    static double revealFraction(double v, Status status);
    // Distance from the centre to the farthest corner.
    static double fullRadius(QSizeF windowSize);
    static double radiusFor(double v, Status status, QSizeF windowSize);

    // Covers the container (above its other children) and holds the page.
    CircleRevealTransition(QWidget* page, QWidget* container);

    void open();
    void close();

    QWidget* page() const { return _page; }
    Status status() const { return _status; }
    double value() const { return _value; }
    QPointF origin() const; // in this widget's coordinates
    double radius() const;
    QVariantAnimation* animation() { return &_anim; }

Q_SIGNALS:
    void statusChanged(korva::CircleRevealTransition::Status status);
    void completed();
    void dismissed();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void setStatus(Status status);
    void takeSnapshot();
    QSizeF windowSize() const;

    QPointer<QWidget> _page;
    QPixmap _snapshot;
    QVariantAnimation _anim;
    Status _status = Status::dismissed;
    double _value = 0;
    double _clipRadius = -1;
    QPointF _clipOrigin;
};

} // namespace korva
