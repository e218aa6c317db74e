#include "views/chat/surface_card.h"

#include "theme/korva_colors.h"

#include <QPainter>

namespace korva {

void SurfaceCard::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(KorvaColors::of().surface);
    p.drawRoundedRect(QRectF(rect()), 14, 14);
}

} // namespace korva
