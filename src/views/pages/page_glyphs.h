#pragma once

// The small line glyphs of the sign-in, profile, settings and project pages, drawn with the
// painter in the given colour.

#include <QColor>
#include <QIcon>
#include <QRectF>

class QPainter;

namespace korva {

enum class PageGlyph {
    eye,
    eyeCrossed,
    chevronLeft,
    chevronRight,
    chevronDown,
    chevronUp,
    check,
    openOutside,
    refresh,
    folderOpen,
    errorCircle,
    globe
};

void paintPageGlyph(QPainter& painter, PageGlyph glyph, const QRectF& box, const QColor& color);
QIcon pageGlyphIcon(PageGlyph glyph, const QColor& color, int size = 20);

} // namespace korva
