#pragma once

#include <QAbstractButton>
#include <QIcon>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QScrollArea;
class QVBoxLayout;

namespace korva {

class KorvaTextBlock;

// The bordered, unfilled action of an empty state; its content dims while pressed.
class KorvaEmptyStateAction : public QAbstractButton {
    Q_OBJECT
public:
    KorvaEmptyStateAction(const QString& label, std::function<void()> onAction, QWidget* parent = nullptr);
    QRectF boxRect() const; // the visible box inside the touch padding
    QFont labelFont() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    std::function<void()> _onAction;
};

// A centred placeholder: the icon in a muted rounded square, the title, an optional
// subtitle and an optional action. Scrolls when it does not fit.
class KorvaEmptyState : public QWidget {
    Q_OBJECT
public:
    KorvaEmptyState(const QIcon& icon, const QString& title, std::optional<QString> subtitle = std::nullopt,
                    std::optional<QString> actionLabel = std::nullopt, std::function<void()> onAction = {},
                    QWidget* parent = nullptr);

    // Regular sizes unless the window is in phone landscape.
    bool isCompact() const;

    QWidget* iconSquare() const { return _square; }
    KorvaTextBlock* titleBlock() const { return _title; }
    KorvaTextBlock* subtitleBlock() const { return _subtitle; }     // null when not shown
    KorvaEmptyStateAction* actionButton() const { return _action; } // null when not shown

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void applySizes();

    QIcon _icon;
    QScrollArea* _scroll = nullptr;
    QWidget* _column = nullptr;
    QVBoxLayout* _layout = nullptr;
    QWidget* _square = nullptr;
    KorvaTextBlock* _title = nullptr;
    KorvaTextBlock* _subtitle = nullptr;
    KorvaEmptyStateAction* _action = nullptr;
    bool _compactApplied = false;
};

} // namespace korva
