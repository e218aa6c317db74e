#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QPointer>
#include <QVariantAnimation>

#include <array>
#include <functional>

namespace korva {

// Asks the button that listens to it to play its success animation once.
class KorvaConfirmButtonController : public QObject {
    Q_OBJECT
    Q_PROPERTY(int playCount READ playCount NOTIFY successRequested)
public:
    using QObject::QObject;
    void playSuccess();
    int playCount() const { return _count; }

Q_SIGNALS:
    void successRequested();

private:
    int _count = 0;
};

// The phases of the 450 ms success animation, as functions of its linear value v (0..1).
struct ConfirmPhases {
    static constexpr int durationMs = 450;
    static constexpr double fadeEnd = 1.0 / 3;    // 150 ms
    static constexpr double checkStart = 2.0 / 9; // 100 ms
    static constexpr double checkEnd = 2.0 / 3;   // 300 ms
    static constexpr double burstStart = 4.0 / 9; // 200 ms

    static double easeOut(double x); // clamped to 0..1 first
    static double fade(double v);
    static double grow(double v);
    static double check(double v);
    static double burst(double v);
    static double scale(double v) { return 1 - 0.14 * fade(v) + 0.14 * grow(v); }
    static double iconOpacity(double v) { return 1 - fade(v); }

    struct Particle {
        double angle;
        double reach;
        double dot;
        int colorIndex;
    };
    // 14 particles from one generator seeded with 7: the same for every play.
    static std::array<Particle, 14> particles();
};

// A round action button that can confirm a completed action with a short animation: the
// icon shrinks and fades, a check draws itself, the circle springs back and a burst of
// particles flies out beyond the button.
class KorvaConfirmButton : public QAbstractButton {
    Q_OBJECT
public:
    KorvaConfirmButton(KorvaConfirmButtonController* controller, const QIcon& icon,
                       std::function<void()> onPressed, bool enabled, bool busy, double size,
                       const QColor& activeColor, const QColor& inactiveColor, QWidget* parent = nullptr);
    ~KorvaConfirmButton() override;

    void setController(KorvaConfirmButtonController* controller);
    void setOnPressed(std::function<void()> onPressed) { _onPressed = std::move(onPressed); }
    void setActionEnabled(bool enabled);
    bool isActionEnabled() const { return _enabled; }
    void setBusy(bool busy);
    bool isBusy() const { return _busy; }
    void setColors(const QColor& active, const QColor& inactive);

    bool isPlaying() const { return _playing; }
    double animationValue() const { return _value; }
    QColor fillColor() const;
    QColor checkColor() const;
    bool spinnerVisible() const { return _busy && !_playing; }
    // For tests and screenshots: the animation that drives a play.
    QVariantAnimation* animation() { return &_anim; }

    QSize sizeHint() const override;

Q_SIGNALS:
    void playStarted();

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    friend class ConfirmBurstOverlay;
    void onConfirm();
    void onFinished();
    void placeOverlay();
    void updateSpinner();
    double side() const;
    void paintBurst(QPainter& painter, const QRectF& square) const;

    QPointer<KorvaConfirmButtonController> _controller;
    QMetaObject::Connection _controllerConnection;
    std::function<void()> _onPressed;
    bool _enabled;
    bool _busy;
    double _size;
    QColor _active;
    QColor _inactive;
    bool _playing = false;
    double _value = 0;
    QVariantAnimation _anim;
    QVariantAnimation _spinnerTurn;
    std::array<ConfirmPhases::Particle, 14> _particles;
    QPointer<QWidget> _overlay;
};

} // namespace korva
