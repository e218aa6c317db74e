#pragma once

#include <QWidget>

class QLabel;

namespace korva {

// A label of a card's column: plain text (file names and server texts are never markup) in
// the font and colour given.
QLabel* cardLabel(const QString& text, const QFont& font, const QColor& color, QWidget* parent);

// The rounded surface-coloured card the chat's dialogs stand on.
class SurfaceCard : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace korva
