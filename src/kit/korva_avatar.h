#pragma once

#include "theme/korva_colors.h"

#include <QWidget>

#include <optional>

namespace korva {

// A round avatar with the name's first letter, coloured by a hash of the name.
class KorvaAvatar : public QWidget {
    Q_OBJECT
public:
    KorvaAvatar(std::optional<QString> name, double size, double fontSize, QWidget* parent = nullptr);

    void setName(std::optional<QString> name);
    std::optional<QString> name() const { return _name; }

    // h = (h * 31 + unit) & 0x7FFFFFFF over the UTF-16 units; 0 for an absent or empty name.
    static quint32 hashOf(const std::optional<QString>& name);
    static int paletteIndex(const std::optional<QString>& name);
    static QColor colorFor(const std::optional<QString>& name,
                           const KorvaColors& palette = KorvaColors::of());
    // The first character (grapheme) upper-cased, or "?".
    static QString initialOf(const std::optional<QString>& name);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::optional<QString> _name;
    double _size;
    double _fontSize;
};

} // namespace korva
