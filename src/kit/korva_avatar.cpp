/*
 * Paints a filled circle with one centred character, both derived from an optional name. The
 * name's hash picks one of five palette colours, so equal names get equal colours. Size and font
 * size are kept unscaled and go through the layout scale at each hint and paint, so a scale change
 * needs a new layout while a new name or theme needs just a repaint.
 */
#include "kit/korva_avatar.h"

#include "kit/korva_text.h"
#include "theme/theme.h"
#include "utils/layout_scale.h"

#include <QPainter>
#include <QTextBoundaryFinder>

#include <cmath>

namespace korva {

KorvaAvatar::KorvaAvatar(std::optional<QString> name, double size, double fontSize, QWidget* parent)
    : QWidget(parent)
    , _name(std::move(name))
    , _size(size)
    , _fontSize(fontSize) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(&Theme::instance(), &Theme::changed, this, qOverload<>(&QWidget::update));
    connect(&LayoutScale::instance(), &LayoutScale::changed, this, [this] {
        updateGeometry();
        update();
    });
}

void KorvaAvatar::setName(std::optional<QString> name) {
    _name = std::move(name);
    update();
}

quint32 KorvaAvatar::hashOf(const std::optional<QString>& name) {
    quint64 h = 0;
    if (!name)
        return 0;
    // The mask keeps h within 31 bits after each unit, so the 64-bit product can't overflow. For
    // "ab": 97 * 31 + 98 = 3105, and 3105 % 5 picks colour 0.
    for (const QChar unit : *name)
        h = (h * 31 + unit.unicode()) & 0x7FFFFFFFu;
    return static_cast<quint32>(h);
}

int KorvaAvatar::paletteIndex(const std::optional<QString>& name) {
    if (!name || name->isEmpty())
        return 0;
    return static_cast<int>(hashOf(name) % 5u);
}

QColor KorvaAvatar::colorFor(const std::optional<QString>& name, const KorvaColors& palette) {
    return palette.avatarPalette[static_cast<size_t>(paletteIndex(name))];
}

QString KorvaAvatar::initialOf(const std::optional<QString>& name) {
    if (!name || name->isEmpty())
        return QStringLiteral("?");
    // The first whole character: an emoji (a surrogate pair, maybe with modifiers) or a
    // letter with its combining marks, never half of one.
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, *name);
    const qsizetype end = graphemes.toNextBoundary();
    // If no boundary is found, one unit is taken, so a non-empty name still yields something.
    return name->left(end > 0 ? end : 1).toUpper();
}

QSize KorvaAvatar::sizeHint() const {
    const int s = static_cast<int>(std::ceil(LayoutScale::instance().w(_size)));
    return {s, s};
}

void KorvaAvatar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Uses the exact scaled size, not the rounded-up hint, and centres the circle in whatever
    // space the widget got.
    const double s = LayoutScale::instance().w(_size);
    const QRectF circle((width() - s) / 2, (height() - s) / 2, s, s);
    painter.setPen(Qt::NoPen);
    painter.setBrush(colorFor(_name));
    painter.drawEllipse(circle);
    painter.setPen(Qt::white);
    painter.setFont(text::font(LayoutScale::instance().sp(_fontSize), 600));
    painter.drawText(circle, Qt::AlignCenter | Qt::TextSingleLine, initialOf(_name));
}

} // namespace korva
