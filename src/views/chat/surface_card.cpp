/*
 * Builds plain-text labels and paints the rounded card behind them, asking for the surface colour
 * at each paint.
 */
#include "views/chat/surface_card.h"

#include "theme/korva_colors.h"

#include <QLabel>
#include <QPainter>

namespace korva {

QLabel* cardLabel(const QString& text, const QFont& font, const QColor& color, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    label->setFont(font);
    // Changes one role in a copy of the palette, so the label's other colours stay as they were.
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, color);
    label->setPalette(pal);
    return label;
}

void SurfaceCard::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(KorvaColors::of().surface);
    p.drawRoundedRect(QRectF(rect()), 14, 14);
}

} // namespace korva
