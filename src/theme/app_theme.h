#pragma once

#include "theme/korva_colors.h"
#include "utils/system_appearance.h"

#include <QColor>
#include <QPalette>

namespace korva {

// The toolkit-level colour scheme of one brightness.
struct ColorScheme {
    Brightness brightness = Brightness::light;
    QColor primary;
    QColor onPrimary;
    QColor secondary;
    QColor onSecondary;
    QColor error;
    QColor onError;
    QColor surface;
    QColor onSurface;
    QColor outline;
    QColor outlineVariant;
};

// The shell's own look for its built-in widgets (bars, default text).
struct ShellTheme {
    Brightness brightness = Brightness::light;
    QColor primary;
    QColor barBackground;
    QColor pageBackground;
    QColor textColor;
    double textSize = 14;
};

struct ThemeData {
    ColorScheme scheme;
    QColor pageBackground;
    QColor divider;
    bool inkSplash = false;
    KorvaColors colors;
    ShellTheme shell;
};

class AppTheme {
public:
    static ThemeData light() { return buildTheme(Brightness::light); }
    static ThemeData dark() { return buildTheme(Brightness::dark); }
    static ThemeData buildTheme(Brightness brightness);

    // Colours of the toolkit's standard switch by state.
    static QColor switchThumbColor(Brightness brightness, bool disabled);
    static QColor switchTrackColor(Brightness brightness, bool selected);
    static QColor switchTrackOutlineColor() { return Qt::transparent; }

    // The scheme mapped onto the palette that Qt's standard widgets paint with.
    static QPalette palette(const ThemeData& theme);
};

} // namespace korva
