#include "utils/layout_scale.h"

#include <algorithm>
#include <cmath>

namespace korva {

LayoutScale& LayoutScale::instance() {
    static LayoutScale scale;
    return scale;
}

void LayoutScale::setSizes(QSizeF designSize, QSizeF screenSize) {
    _design = designSize;
    _screen = screenSize;
}

double LayoutScale::scaleWidth() const {
    if (!enabled() || _design.width() <= 0)
        return 1.0;
    return _screen.width() / _design.width();
}

double LayoutScale::scaleHeight() const {
    if (!enabled() || _design.height() <= 0)
        return 1.0;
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
    return {usable(maxWidth) ? maxWidth : 1280.0, usable(maxHeight) ? maxHeight : 800.0};
}

} // namespace korva
