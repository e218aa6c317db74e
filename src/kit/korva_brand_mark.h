#pragma once

#include <QColor>
#include <QIcon>
#include <QWidget>

#include <optional>

namespace korva {

// The product's mark, `size` high, in its own colours unless a tint is given.
class KorvaBrandMark : public QWidget {
    Q_OBJECT
public:
    static inline const QString asset = QStringLiteral(":/assets/brand/svg/mark-orange.svg");

    explicit KorvaBrandMark(double size, std::optional<QColor> color = std::nullopt,
                            QWidget* parent = nullptr);
    QSize sizeHint() const override;

    // The mark in its own colours as the windows' icon, drawn at each size title bars, task
    // bars and docks ask for (16 to 256 pixels).
    static QIcon icon();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double _size;
    std::optional<QColor> _color;
};

// The WhatsApp glyph, size x size, in WhatsApp green.
class KorvaWhatsAppMark : public QWidget {
    Q_OBJECT
public:
    explicit KorvaWhatsAppMark(double size, QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double _size;
};

} // namespace korva
