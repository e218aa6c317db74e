#pragma once

#include <QColor>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <optional>

class QPainter;

namespace korva {

// SVG assets drawn fitted into a box with their proportions kept and centred, optionally
// tinted source-in (every painted pixel takes the tint and keeps its own opacity).
// Renderings are cached per asset, size, tint and device pixel ratio.
class SvgPicture {
public:
    static QSizeF naturalSize(const QString& resourcePath);
    static void paint(QPainter& painter, const QString& resourcePath, const QRectF& box,
                      std::optional<QColor> tint = std::nullopt);
};

} // namespace korva
