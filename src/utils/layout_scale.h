#pragma once

#include <QObject>
#include <QPointer>
#include <QSizeF>

#include <functional>

class QWidget;

namespace korva {

// Turns design sizes into logical pixels against a design size. The root window keeps it
// fed with the window size; the design size follows the window (1280 x 800 when unknown).
class LayoutScale : public QObject {
    Q_OBJECT
public:
    static LayoutScale& instance();

    void setSizes(QSizeF designSize, QSizeF screenSize);
    QSizeF designSize() const { return _design; }
    QSizeF screenSize() const { return _screen; }

    // Asked each time a width or height factor is computed; scaling is on when it says so.
    void setScaleEnabledHook(std::function<bool()> hook) { _enabledHook = std::move(hook); }
    // Turns a design font size into logical pixels; by default size x scaleText().
    void setFontSizeResolver(std::function<double(double, const LayoutScale&)> resolver) {
        _fontResolver = std::move(resolver);
    }

    double scaleWidth() const;  // (w)
    double scaleHeight() const; // (h): max(H, 700) / DH
    double scaleRadius() const; // (r)
    double scaleText() const;   // (sp)

    double w(double v) const { return v * scaleWidth(); }
    double h(double v) const { return v * scaleHeight(); }
    double r(double v) const { return v * scaleRadius(); }
    double sp(double v) const { return _fontResolver ? _fontResolver(v, *this) : v * scaleText(); }

    // Design size for a window: each side that is not a finite positive number falls back.
    static QSizeF resolveDesignSize(double maxWidth, double maxHeight);

    // Follows the window's size from now on (design size = the window's own size).
    void track(QWidget* window);

Q_SIGNALS:
    // The sizes changed; widgets with scaled sizes re-read them.
    void changed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    LayoutScale();
    bool enabled() const { return !_enabledHook || _enabledHook(); }
    QSizeF _design{1280, 800};
    QSizeF _screen{1280, 800};
    std::function<bool()> _enabledHook;
    std::function<double(double, const LayoutScale&)> _fontResolver;
    QPointer<QWidget> _tracked;
};

// Tells a phone-sized landscape window from any other and hooks into the layout scaling:
// in phone landscape the width and height factors are 1.
class LandscapeLayout {
public:
    // Wider than high with the shorter side under 600.
    static bool isPhoneLandscapeSize(QSizeF size);
    static bool isPhoneLandscape(const QWidget* widget); // of the widget's window
    static bool enableScaleWH();                         // against the scaling's current screen
    static double resolveFontSize(double fontSize, const LayoutScale& scaling);
    // Points the scaling's hooks at the two above (done for the shared instance).
    static void install(LayoutScale& scaling);
};

} // namespace korva
