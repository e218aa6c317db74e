#pragma once

// The loading overlay of the root window: a translucent mask over the whole window with a box
// in the middle holding a spinner and a status, an error, or a toast. While the spinner shows
// it takes every mouse, key and shortcut event meant for the pages; an error or a toast alone
// lets them through.

#include "core/loading_overlay_host.h"

#include <QColor>
#include <QTimer>
#include <QWidget>

#include <chrono>

class QLabel;

namespace korva {

struct LoadingOverlayStyle {
    std::chrono::milliseconds displayDuration{2000}; // errors and toasts
    QColor maskColor{0, 0, 0, 128};
    QColor boxColor{0, 0, 0, 230};
    QColor textColor{Qt::white};
    QColor indicatorColor{Qt::white};
    int indicatorSize = 40;
    int errorIconSize = 48;
    QColor errorIconColor{Qt::white};
    int boxRadius = 5;
    int textPixelSize = 15;
};

class LoadingOverlay : public QWidget, public LoadingOverlayHost {
    Q_OBJECT
public:
    enum class Mode { Hidden, Loading, Error, Toast };

    // Covers `window` (its parent) and follows its size.
    explicit LoadingOverlay(QWidget* window);
    ~LoadingOverlay() override;

    // The style every overlay uses from its next show on.
    static void setStyle(const LoadingOverlayStyle& style);
    static LoadingOverlayStyle style();

    using QWidget::show;
    void show(const QString& status) override;
    // Takes down the loading state; an error or a toast stays until its display time is over.
    void dismiss() override;
    // Takes down whatever shows now, an error or a toast included.
    void clear();
    void showError(const QString& text) override;
    void showToast(const QString& text) override;

    Mode mode() const { return _mode; }
    QString text() const;
    bool isSpinning() const;
    bool showsErrorIcon() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    void present(Mode mode, const QString& text);
    void setBlocking(bool on);
    bool blocks(QObject* target) const;
    void layoutBox();

    Mode _mode = Mode::Hidden;
    bool _blocking = false;
    QColor _maskColor;
    QWidget* _box = nullptr;
    QWidget* _spinner = nullptr;
    QWidget* _errorIcon = nullptr;
    QLabel* _label = nullptr;
    QTimer _autoDismiss;
};

// Sets the overlay style of the application: errors and toasts for 2 s, the fading-circle
// spinner, a dark box with light text, a black translucent mask that blocks input while
// loading, and a white 48-pixel cross-in-a-circle error icon. Called once at start-up.
void configureLoadingOverlay();

} // namespace korva
