/*
 * Defines the light and dark palettes and the operations that blend and compare them. A table of
 * member pointers drives both lerp() and operator==, so the single colours are handled by one loop
 * in each; the avatar palette is a list and is treated separately. of() returns the palette the
 * current Theme holds.
 */
#include "app/theme/korva_colors.h"

#include "app/theme/theme.h"

#include <algorithm>
#include <cmath>

namespace korva {

namespace {

// Reads the number as 0xAARRGGBB and keeps the alpha, which QColor's constructor from a QRgb would
// ignore. 0xFFED621D gives alpha 255, red 237, green 98, blue 29.
QColor argb(quint32 v) {
    return QColor::fromRgba(v);
}

// Every single-colour slot, in table order, so lerp and comparison cannot miss one.
constexpr QColor KorvaColors::*kSlots[] = {
    &KorvaColors::accent,       &KorvaColors::accentPressed, &KorvaColors::primary,
    &KorvaColors::onPrimary,    &KorvaColors::background,    &KorvaColors::surface,
    &KorvaColors::muted,        &KorvaColors::textSecondary, &KorvaColors::border,
    &KorvaColors::borderStrong, &KorvaColors::panel,         &KorvaColors::online,
    &KorvaColors::whatsapp,     &KorvaColors::whatsappDeep,  &KorvaColors::line,
    &KorvaColors::lineDeep,     &KorvaColors::danger,        &KorvaColors::dangerSoft,
    &KorvaColors::warning,      &KorvaColors::warningSoft,   &KorvaColors::highlight,
    &KorvaColors::accentSoft,   &KorvaColors::dotBorder,
};
// Checks the table's length, not the struct: a new single colour needs an entry above and a count
// of 24 here. Without the entry, lerp() would keep the starting palette's value and operator==
// would not look at it.
static_assert(std::size(kSlots) == 23);

} // namespace

// The values are matched to the fields by position alone, so swapping two lines compiles and
// silently swaps two colours. The nested braces hold the avatar colours. The palette is built at
// the first call and the same object is returned afterwards.
const KorvaColors& KorvaColors::light() {
    static const KorvaColors palette{
        argb(0xFFED621D),
        argb(0xFFDE5612),
        argb(0xFF171717),
        argb(0xFFFAFAFA),
        argb(0xFFFFFFFF),
        argb(0xFFFFFFFF),
        argb(0xFFF5F5F5),
        argb(0xFF737373),
        argb(0xFFE5E5E5),
        argb(0xFFE5E5E5),
        argb(0xFFFAFAFA),
        argb(0xFF22C55E),
        argb(0xFF25D366),
        argb(0xFF128C4A),
        argb(0xFF06C755),
        argb(0xFF0B8A3E),
        argb(0xFFB91C1C),
        argb(0xFFFEF2F2),
        argb(0xFFB45309),
        argb(0xFFFEF3C7),
        argb(0xFFED621D),
        argb(0xFFFFF3EA),
        argb(0xFFFFFFFF),
        {argb(0xFFED621D), argb(0xFF171717), argb(0xFF525252), argb(0xFF737373), argb(0xFFA3A3A3)},
    };
    return palette;
}

// Follows the same positional order as light(); a field added or moved has to change in both.
const KorvaColors& KorvaColors::dark() {
    static const KorvaColors palette{
        argb(0xFFED621D),
        argb(0xFFDE5612),
        argb(0xFFFAFAFA),
        argb(0xFF171717),
        argb(0xFF0A0A0A),
        argb(0xFF171717),
        argb(0xFF262626),
        argb(0xFFA3A3A3),
        argb(0xFF2E2E2E),
        argb(0xFF404040),
        argb(0xFF111111),
        argb(0xFF22C55E),
        argb(0xFF25D366),
        argb(0xFF22C55E),
        argb(0xFF06C755),
        argb(0xFF22C55E),
        argb(0xFFF87171),
        argb(0xFF3B1212),
        argb(0xFFFBBF24),
        argb(0xFF3B2608),
        argb(0xFFF97316),
        argb(0xFF3B1E0E),
        argb(0xFF171717),
        {argb(0xFF7C3A12), argb(0xFF404040), argb(0xFF525252), argb(0xFF5B5B5B), argb(0xFF3F3F3F)},
    };
    return palette;
}

// Asks the Theme at each call; a copy kept by the caller does not follow a later theme change.
const KorvaColors& KorvaColors::of() {
    return Theme::instance().colors();
}

QColor lerpColor(const QColor& a, const QColor& b, double t) {
    const auto mix = [t](int x, int y) {
        // Truncates instead of rounding: 10 to 15 at t = 0.5 gives 12.5, hence 12. The clamp
        // covers a t outside 0 to 1: 200 to 250 at t = 2 would be 300 and becomes 255.
        return std::clamp(static_cast<int>(std::trunc(x + (y - x) * t)), 0, 255);
    };
    return QColor(mix(a.red(), b.red()), mix(a.green(), b.green()), mix(a.blue(), b.blue()),
                  mix(a.alpha(), b.alpha()));
}

KorvaColors KorvaColors::lerp(const KorvaColors& other, double t) const {
    KorvaColors out = *this;
    for (auto slot : kSlots)
        out.*slot = lerpColor(this->*slot, other.*slot, t);
    // The avatar colours are not blended but switch as a whole: t = 0.49 keeps this palette's, t =
    // 0.5 already takes the other's.
    out.avatarPalette = t < 0.5 ? avatarPalette : other.avatarPalette;
    return out;
}

bool KorvaColors::operator==(const KorvaColors& other) const {
    for (auto slot : kSlots) {
        // Compares 8-bit channels, alpha included. QColor's own comparison also looks at the
        // colour spec and 16-bit components, so it could tell apart colours that are equal here.
        if ((this->*slot).rgba() != (other.*slot).rgba())
            return false;
    }
    for (size_t i = 0; i < avatarPalette.size(); ++i) {
        if (avatarPalette[i].rgba() != other.avatarPalette[i].rgba())
            return false;
    }
    return true;
}

} // namespace korva
