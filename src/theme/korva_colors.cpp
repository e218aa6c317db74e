/*
 * Holds the light and dark palettes as constants and gives the operations that treat a palette as
 * one value: choosing the current one, blending two and comparing two. Blending and comparison
 * walk kSlots for the single colours and handle the avatar list apart. of() asks Theme which
 * constant applies.
 */
#include "theme/korva_colors.h"

#include "theme/theme.h"

#include <algorithm>
#include <cmath>

namespace korva {

namespace {

QColor hexa(quint32 v) {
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
// Counts the table's entries: a colour added to the struct needs an entry in kSlots and a new
// number here.
static_assert(std::size(kSlots) == 23);

} // namespace

// The values are matched to the fields by position, in the order the struct declares them, with
// the inner braces filling avatarPalette. As they are all QColor, a swapped or inserted line still
// compiles and shifts the colours after it.
const KorvaColors& KorvaColors::light() {
    static const KorvaColors palette{
        hexa(0xFFED621D),
        hexa(0xFFDE5612),
        hexa(0xFF171717),
        hexa(0xFFFAFAFA),
        hexa(0xFFFFFFFF),
        hexa(0xFFFFFFFF),
        hexa(0xFFF5F5F5),
        hexa(0xFF737373),
        hexa(0xFFE5E5E5),
        hexa(0xFFE5E5E5),
        hexa(0xFFFAFAFA),
        hexa(0xFF22C55E),
        hexa(0xFF25D366),
        hexa(0xFF128C4A),
        hexa(0xFF06C755),
        hexa(0xFF0B8A3E),
        hexa(0xFFB91C1C),
        hexa(0xFFFEF2F2),
        hexa(0xFFB45309),
        hexa(0xFFFEF3C7),
        hexa(0xFFED621D),
        hexa(0xFFFFF3EA),
        hexa(0xFFFFFFFF),
        {hexa(0xFFED621D), hexa(0xFF171717), hexa(0xFF525252), hexa(0xFF737373), hexa(0xFFA3A3A3)},
    };
    return palette;
}

// Same positional order as light(); a new field needs its value at the same place in both.
const KorvaColors& KorvaColors::dark() {
    static const KorvaColors palette{
        hexa(0xFFED621D),
        hexa(0xFFDE5612),
        hexa(0xFFFAFAFA),
        hexa(0xFF171717),
        hexa(0xFF0A0A0A),
        hexa(0xFF171717),
        hexa(0xFF262626),
        hexa(0xFFA3A3A3),
        hexa(0xFF2E2E2E),
        hexa(0xFF404040),
        hexa(0xFF111111),
        hexa(0xFF22C55E),
        hexa(0xFF25D366),
        hexa(0xFF22C55E),
        hexa(0xFF06C755),
        hexa(0xFF22C55E),
        hexa(0xFFF87171),
        hexa(0xFF3B1212),
        hexa(0xFFFBBF24),
        hexa(0xFF3B2608),
        hexa(0xFFF97316),
        hexa(0xFF3B1E0E),
        hexa(0xFF171717),
        {hexa(0xFF7C3A12), hexa(0xFF404040), hexa(0xFF525252), hexa(0xFF5B5B5B), hexa(0xFF3F3F3F)},
    };
    return palette;
}

// Refers to one of the two constants, so a reference kept across a brightness change goes on
// showing the old palette.
const KorvaColors& KorvaColors::of() {
    return Theme::instance().colors();
}

QColor lerpColor(const QColor& a, const QColor& b, double t) {
    const auto mix = [t](int x, int y) {
        // Truncates, then clamps for a t outside 0 to 1: from 10 to 13 at 0.5 gives 11.5, so 11;
        // from 200 to 250 at 2 gives 300, so 255.
        return std::clamp(static_cast<int>(std::trunc(x + (y - x) * t)), 0, 255);
    };
    return QColor(mix(a.red(), b.red()), mix(a.green(), b.green()), mix(a.blue(), b.blue()),
                  mix(a.alpha(), b.alpha()));
}

KorvaColors KorvaColors::lerp(const KorvaColors& other, double t) const {
    KorvaColors out = *this;
    for (auto slot : kSlots)
        out.*slot = lerpColor(this->*slot, other.*slot, t);
    // The list is taken whole from one side; at exactly 0.5 it is already the other palette's.
    out.avatarPalette = t < 0.5 ? avatarPalette : other.avatarPalette;
    return out;
}

bool KorvaColors::operator==(const KorvaColors& other) const {
    for (auto slot : kSlots) {
        // Compares the 8-bit ARGB values, so colours that QColor stores differently but that come
        // out as the same pixel count as equal.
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
