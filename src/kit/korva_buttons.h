#pragma once

#include <QAbstractButton>
#include <QMargins>
#include <QPointer>

#include <functional>
#include <optional>

namespace korva {

// A filled, full-width button. It is enabled exactly when it has a tap action; without one
// it shows the muted look and ignores taps. A child widget, when given, replaces the label.
class KorvaPrimaryButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit KorvaPrimaryButton(const QString& label, std::function<void()> onTap = {},
                                std::optional<double> height = std::nullopt, QWidget* child = nullptr,
                                QWidget* parent = nullptr);

    void setOnTap(std::function<void()> onTap);
    bool hasOnTap() const { return static_cast<bool>(_onTap); }
    void setChild(QWidget* child);
    QWidget* child() const { return _child; }

    QFont labelFont() const;
    // How much the label is shrunk to fit the current width (1 = not at all).
    double labelScale() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    double buttonHeight() const;
    std::function<void()> _onTap;
    std::optional<double> _height;
    QPointer<QWidget> _child;
};

// An outlined button on the page background; without a tap action it looks the same and
// ignores taps.
class KorvaGhostButton : public QAbstractButton {
    Q_OBJECT
public:
    KorvaGhostButton(const QString& label, std::function<void()> onTap, double height,
                     std::optional<QMargins> padding = std::nullopt, QWidget* parent = nullptr);

    void setOnTap(std::function<void()> onTap);
    bool hasOnTap() const { return static_cast<bool>(_onTap); }

    QFont labelFont() const;
    double labelScale() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    QRectF contentRect() const;
    std::function<void()> _onTap;
    double _height;
    QMargins _padding;
};

} // namespace korva
