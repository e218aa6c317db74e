#pragma once

#include <QColor>
#include <QPointF>
#include <QVariantAnimation>
#include <QWidget>

class QPainter;

namespace korva {

// Twelve fading spokes around a centre; phase 0..1 turns the bright spoke once round.
void paintActivitySpinner(QPainter& painter, QPointF centre, double radius, const QColor& color,
                          double phase);

// A small activity indicator that turns while it is visible.
class KorvaActivitySpinner : public QWidget {
    Q_OBJECT
public:
    KorvaActivitySpinner(double radius, const QColor& color, QWidget* parent = nullptr);
    void setColor(const QColor& color);
    QColor color() const { return _color; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    double _radius;
    QColor _color;
    QVariantAnimation _turn;
};

} // namespace korva
