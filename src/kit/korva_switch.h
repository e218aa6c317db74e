#pragma once

#include <QVariantAnimation>
#include <QWidget>

#include <functional>

namespace korva {

// An on/off switch that shows its value and asks its owner for the opposite one on a tap.
// It never changes by itself: it moves only when the owner sets the new value.
class KorvaSwitch : public QWidget {
    Q_OBJECT
    Q_PROPERTY(bool value READ value WRITE setValue)
public:
    KorvaSwitch(bool value, std::function<void(bool)> onChanged, QWidget* parent = nullptr);

    bool value() const { return _value; }
    // Animates the track colour and the thumb over 150 ms.
    void setValue(bool value);
    void setOnChanged(std::function<void(bool)> onChanged) { _onChanged = std::move(onChanged); }
    // The track's colour when on, for switches on a primary-coloured card (default: primary).
    void setOnTrackColor(std::function<QColor()> color) {
        _onTrack = std::move(color);
        update();
    }

    // 0 = off, 1 = on; in between while animating.
    double position() const { return _position; }
    QColor trackColor() const;
    QColor thumbColor() const;
    QRectF thumbRect() const;

    QSize sizeHint() const override;

Q_SIGNALS:
    void changeRequested(bool value);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    bool _value;
    bool _pressed = false;
    double _position;
    std::function<void(bool)> _onChanged;
    std::function<QColor()> _onTrack;
    QVariantAnimation _anim;
};

} // namespace korva
