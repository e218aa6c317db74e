/*
 * Fills the colours of a theme for one brightness from the matching KorvaColors and fixed ARGB
 * values, then maps a finished theme onto a QPalette. buildTheme sets the scheme first, since
 * later fields are copied from it. palette() works from the ThemeData it is given and does not
 * touch the running application. No state is kept between calls.
 */
#include "theme/app_theme.h"

namespace korva {

namespace {
// Keeps the top byte of 0xAARRGGBB as alpha; the plain QColor(QRgb) constructor would ignore it.
QColor argb(quint32 v) {
    return QColor::fromRgba(v);
}
} // namespace

ThemeData AppTheme::buildTheme(Brightness brightness) {
    const bool dark = brightness == Brightness::dark;
    const KorvaColors& p = dark ? KorvaColors::dark() : KorvaColors::light();

    ThemeData t;
    t.scheme.brightness = brightness;
    t.scheme.primary = argb(dark ? 0xFFFAFAFA : 0xFF171717);
    t.scheme.onPrimary = argb(dark ? 0xFF0A0A0A : 0xFFFAFAFA);
    t.scheme.secondary = p.muted;
    t.scheme.onSecondary = argb(dark ? 0xFFFAFAFA : 0xFF171717);
    t.scheme.error = argb(dark ? 0xFFF87171 : 0xFFB91C1C);
    t.scheme.onError = argb(0xFFFFFFFF);
    t.scheme.surface = argb(dark ? 0xFF0A0A0A : 0xFFFFFFFF);
    t.scheme.onSurface = argb(dark ? 0xFFFAFAFA : 0xFF171717);
    t.scheme.outline = p.border;
    t.scheme.outlineVariant = p.border;

    // Copied from the scheme, so surface must be set before this line.
    t.pageBackground = t.scheme.surface;
    t.divider = p.border;
    t.inkSplash = false;
    t.colors = p;

    t.shell.brightness = brightness;
    t.shell.primary = argb(dark ? 0xFFFAFAFA : 0xFF171717);
    t.shell.barBackground = argb(dark ? 0xFF0A0A0A : 0xFFFFFFFF);
    t.shell.pageBackground = t.shell.barBackground;
    t.shell.textColor = t.shell.primary;
    t.shell.textSize = 14;
    return t;
}

QColor AppTheme::switchThumbColor(Brightness brightness, bool disabled) {
    const bool dark = brightness == Brightness::dark;
    if (disabled)
        return argb(dark ? 0xFFA3A3A3 : 0xFF737373);
    return argb(dark ? 0xFF171717 : 0xFFFFFFFF);
}

QColor AppTheme::switchTrackColor(Brightness brightness, bool selected) {
    const bool dark = brightness == Brightness::dark;
    // The same pair of values as scheme.primary; change them together if a selected switch is to
    // keep matching it.
    if (selected)
        return argb(dark ? 0xFFFAFAFA : 0xFF171717);
    return argb(dark ? 0xFF2E2E2E : 0xFFE5E5E5);
}

QPalette AppTheme::palette(const ThemeData& theme) {
    const ColorScheme& s = theme.scheme;
    const KorvaColors& c = theme.colors;
    QPalette pal;
    // QPalette holds a separate colour per group, so a role set for one group would change its
    // look when the window loses focus.
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        pal.setColor(group, QPalette::Window, theme.pageBackground);
        pal.setColor(group, QPalette::WindowText, s.onSurface);
        pal.setColor(group, QPalette::Base, s.surface);
        pal.setColor(group, QPalette::AlternateBase, c.muted);
        pal.setColor(group, QPalette::Text, s.onSurface);
        pal.setColor(group, QPalette::Button, c.surface);
        pal.setColor(group, QPalette::ButtonText, s.onSurface);
        pal.setColor(group, QPalette::BrightText, s.onError);
        pal.setColor(group, QPalette::Highlight, s.primary);
        pal.setColor(group, QPalette::HighlightedText, s.onPrimary);
        pal.setColor(group, QPalette::PlaceholderText, c.textSecondary);
        pal.setColor(group, QPalette::ToolTipBase, c.surface);
        pal.setColor(group, QPalette::ToolTipText, s.onSurface);
        pal.setColor(group, QPalette::Link, c.accent);
        pal.setColor(group, QPalette::LinkVisited, c.accentPressed);
        pal.setColor(group, QPalette::Light, c.surface);
        pal.setColor(group, QPalette::Midlight, c.muted);
        pal.setColor(group, QPalette::Mid, s.outline);
        pal.setColor(group, QPalette::Dark, c.borderStrong);
        // Alpha 153 of 255 is 60 % and 31 is 12 %, the same strengths as the two KorvaMotion
        // pop-up shadows.
        pal.setColor(group, QPalette::Shadow,
                     QColor(0, 0, 0, theme.scheme.brightness == Brightness::dark ? 153 : 31));
    }
    // Must follow the loop, which has just given these roles the normal text colour in the
    // Disabled group too.
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        pal.setColor(QPalette::Disabled, role, c.textSecondary);
    return pal;
}

} // namespace korva
