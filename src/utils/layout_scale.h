#pragma once

#include <QSizeF>

#include <functional>

namespace korva {

// Turns design sizes into logical pixels against a design size. The root window keeps it
// fed with the window size; the design size follows the window (1280 x 800 when unknown).
class LayoutScale {
public:
    static LayoutScale& instance();

    void setSizes(QSizeF designSize, QSizeF screenSize);
    QSizeF designSize() const { return _design; }
    QSizeF screenSize() const { return _screen; }

    // Asked each time a width or height factor is computed; scaling is on when it says so.
    void setScaleEnabledHook(std::function<bool()> hook) { _enabledHook = std::move(hook); }

    double scaleWidth() const;  // (w)
    double scaleHeight() const; // (h): max(H, 700) / DH
    double scaleRadius() const; // (r)
    double scaleText() const;   // (sp)

    double w(double v) const { return v * scaleWidth(); }
    double h(double v) const { return v * scaleHeight(); }
    double r(double v) const { return v * scaleRadius(); }
    double sp(double v) const { return v * scaleText(); }

    // Design size for a window: each side that is not a finite positive number falls back.
    static QSizeF resolveDesignSize(double maxWidth, double maxHeight);

private:
    bool enabled() const { return !_enabledHook || _enabledHook(); }
    QSizeF _design{1280, 800};
    QSizeF _screen{1280, 800};
    std::function<bool()> _enabledHook;
};

} // namespace korva
