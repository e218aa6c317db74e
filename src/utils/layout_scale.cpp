/*
 * Computes layout factors from a design size and a screen size, and keeps both in step with one
 * tracked window. A resize reaches the event filter, which stores the new sizes and signals the
 * change, and the factors are then computed afresh at each call. For a tracked window with
 * positive sides both sizes are equal, so the width factor is 1 and the height factor differs from
 * 1 only below a height of 700. The installed hook sets both to 1 in phone landscape.
 */
#include "utils/layout_scale.h"

#include <QEvent>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace korva {

LayoutScale::LayoutScale() = default;

LayoutScale& LayoutScale::instance() {
    static LayoutScale* scale = [] {
        auto* s = new LayoutScale; // lives for the process
        // Takes the new object directly: calling instance() here would re-enter the unfinished
        // static initialisation.
        LandscapeLayout::install(*s);
        return s;
    }();
    return *scale;
}

void LayoutScale::setSizes(QSizeF designSize, QSizeF screenSize) {
    if (designSize == _design && screenSize == _screen)
        return;
    // Both sizes are stored before the signal, so a listener never reads a mixed pair.
    _design = designSize;
    _screen = screenSize;
    Q_EMIT changed();
}

double LayoutScale::scaleWidth() const {
    if (!enabled() || _design.width() <= 0)
        return 1.0;
    return _screen.width() / _design.width();
}

double LayoutScale::scaleHeight() const {
    if (!enabled() || _design.height() <= 0)
        return 1.0;
    // A tracked 1000 x 650 window gives 700 / 650, about 1.08.
    return std::max(_screen.height(), 700.0) / _design.height();
}

double LayoutScale::scaleRadius() const {
    return std::min(scaleWidth(), scaleHeight());
}
double LayoutScale::scaleText() const {
    return std::min(scaleWidth(), scaleHeight());
}

QSizeF LayoutScale::resolveDesignSize(double maxWidth, double maxHeight) {
    const auto usable = [](double v) { return std::isfinite(v) && v > 0; };
    // Each side falls back by itself: 0 x 900 becomes 1280 x 900.
    return {usable(maxWidth) ? maxWidth : 1280.0, usable(maxHeight) ? maxHeight : 800.0};
}

void LayoutScale::track(QWidget* window) {
    // The guarded pointer turns null once its window is destroyed, so the filter is only taken off
    // a living one.
    if (_tracked)
        _tracked->removeEventFilter(this);
    _tracked = window;
    if (!window)
        return;
    window->installEventFilter(this);
    // The filter sees only later resizes, so the present size is read here.
    const QSizeF size = window->size();
    setSizes(resolveDesignSize(size.width(), size.height()), size);
}

bool LayoutScale::eventFilter(QObject* watched, QEvent* event) {
    if (watched == _tracked && event->type() == QEvent::Resize) {
        const QSizeF size = _tracked->size();
        setSizes(resolveDesignSize(size.width(), size.height()), size);
    }
    // False lets the window still handle the event.
    return false;
}

bool LandscapeLayout::isPhoneLandscapeSize(QSizeF size) {
    return size.width() > size.height() && std::min(size.width(), size.height()) < 600;
}

bool LandscapeLayout::isPhoneLandscape(const QWidget* widget) {
    if (!widget)
        return false;
    return isPhoneLandscapeSize(widget->window()->size());
}

bool LandscapeLayout::enableScaleWH() {
    return !isPhoneLandscapeSize(LayoutScale::instance().screenSize());
}

double LandscapeLayout::resolveFontSize(double fontSize, const LayoutScale& scaling) {
    return fontSize * scaling.scaleText();
}

void LandscapeLayout::install(LayoutScale& scaling) {
    // The hook keeps a reference to the scaling that stores it and reads the screen size at each
    // call, so it follows resizes.
    scaling.setScaleEnabledHook([&scaling] { return !isPhoneLandscapeSize(scaling.screenSize()); });
    scaling.setFontSizeResolver(&LandscapeLayout::resolveFontSize);
}

} // namespace korva
