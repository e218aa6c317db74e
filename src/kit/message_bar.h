#pragma once

#include <QPointer>
#include <QWidget>

#include <chrono>

class QLabel;

namespace korva {

// A transient notice across the bottom edge of a window: light text on 0xFF303030, padding
// 16, square corners, no outer margin. It follows the window's width and removes itself.
// A newer notice in the same window replaces the one showing.
class MessageBar : public QWidget {
    Q_OBJECT

public:
    static inline const QColor kBackground = QColor::fromRgba(0xFF303030);
    static constexpr int kPadding = 16;

    static MessageBar* showIn(QWidget* window, const QString& text, std::chrono::milliseconds duration);
    // The window notices and dialogs go to: the active window while it is shown, else the
    // first visible top-level one.
    static QWidget* targetWindow();

    QString text() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    MessageBar(QWidget* window, const QString& text);
    void place();

    QLabel* _label;
};

} // namespace korva
