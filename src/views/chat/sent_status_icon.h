#pragma once

// The delivery marks after an own message's time, drawn as paths: the error circle, the
// clock and the double tick (grey delivered, blue read).

#include "views/chat/message_bubble_facts.h"

#include <QColor>
#include <QRectF>
#include <QSizeF>

class QPainter;

namespace korva {

namespace sent_status {

inline const QColor kGrey{0x9C, 0xA3, 0xAF};
inline const QColor kBlue{0x53, 0xBD, 0xEB};
inline const QColor kErrorRed{0xE5, 0x39, 0x35};
constexpr double kTimeGap = 3; // between the time and the mark

// The mark's size: error circle 14, clock 12, ticks 15 x 11.25, none empty.
QSizeF sizeOf(SentStatusMark mark);
// The ticks' colour (grey or blue); invalid for the other marks.
QColor tickColor(SentStatusMark mark);

void paint(QPainter& painter, const QRectF& rect, SentStatusMark mark);
void paintDoubleTick(QPainter& painter, const QRectF& rect, const QColor& color);
void paintErrorCircle(QPainter& painter, const QRectF& rect);
void paintClock(QPainter& painter, const QRectF& rect, const QColor& color);

} // namespace sent_status

} // namespace korva
