#pragma once

// The small glyphs of the chat's media and input widgets, painted as paths so they stay sharp
// at every scale. Each fills or strokes within rect in colour.

#include <QColor>
#include <QIcon>
#include <QRectF>

class QPainter;

namespace korva::glyphs {

void warningTriangle(QPainter& painter, const QRectF& rect, const QColor& color);
void playTriangle(QPainter& painter, const QRectF& rect, const QColor& color);
void stopSquare(QPainter& painter, const QRectF& rect, const QColor& color);
void soundWave(QPainter& painter, const QRectF& rect, const QColor& color);
void videoCamera(QPainter& painter, const QRectF& rect, const QColor& color);
void microphone(QPainter& painter, const QRectF& rect, const QColor& color);
void upArrow(QPainter& painter, const QRectF& rect, const QColor& color);
void textFormat(QPainter& painter, const QRectF& rect, const QColor& color);
void robot(QPainter& painter, const QRectF& rect, const QColor& color);
void chevronDown(QPainter& painter, const QRectF& rect, const QColor& color);
void cross(QPainter& painter, const QRectF& rect, const QColor& color, double width);
void pause(QPainter& painter, const QRectF& rect, const QColor& color);
void speaker(QPainter& painter, const QRectF& rect, const QColor& color, bool muted);

// A glyph as an icon of side logical pixels (device pixel ratio 2 for sharp scaling).
QIcon iconOf(void (*glyph)(QPainter&, const QRectF&, const QColor&), const QColor& color, int side);

} // namespace korva::glyphs
