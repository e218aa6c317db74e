#pragma once

#include <QWidget>

namespace korva {

// The rounded surface-coloured card the chat's dialogs stand on.
class SurfaceCard : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace korva
