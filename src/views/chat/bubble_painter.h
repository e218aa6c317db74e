#pragma once

// Paints one laid-out message row. Text is drawn line by line as plain text.

#include "views/chat/bubble_layout.h"

#include <QDateTime>
#include <QPainterPath>
#include <QString>

class QPainter;

namespace korva {

class BubbleMedia;

struct BubblePaintEnv {
    const MessageModel* message = nullptr;
    BubbleMedia* media = nullptr; // fills the media rects; none: the muted ground
    QDateTime now;                // for "today" and "yesterday"
    QString languageCode;         // the date pill's form
    std::optional<QString> agentFirstName;
    BubbleHit hovered = BubbleHit::none; // the tappable part under the mouse
};

// The painter's origin is the row's top-left corner.
void paintBubble(QPainter& painter, const BubbleLayout& layout, const BubblePaintEnv& env);

// The "Loading..." row above the oldest message while an older page loads.
void paintLoadingRow(QPainter& painter, const QRectF& rect, double spinnerPhase);

// The pieces, for the quote preview of the composer too.
namespace bubble_paint {
QPainterPath roundedRect(const QRectF& r, double tl, double tr, double br, double bl);
void warningTriangle(QPainter& p, const QRectF& r, const QColor& color);
void waveform(QPainter& p, const QRectF& r, const QColor& color);
void stopSquare(QPainter& p, const QRectF& r, const QColor& color);
void cross(QPainter& p, const QRectF& r, const QColor& color);
// A quote thumbnail: the picture or frame, else the muted square (and a glyph when there is
// no usable URL); video frames carry the play circle.
void quoteThumb(QPainter& p, const QRectF& r, const QString& kind, const QString& url, BubbleMedia* media);
void textBlock(QPainter& p, const BubbleTextBlock& block, const QColor& color, const QColor& labelColor);
} // namespace bubble_paint

} // namespace korva
