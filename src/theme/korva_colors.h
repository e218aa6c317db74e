#pragma once

#include <QColor>

#include <array>

namespace korva {

// The application's own palette: 23 single colours and the five avatar colours, with one
// constant instance per brightness. Every screen reads it through of().
struct KorvaColors {
    QColor accent;
    QColor accentPressed;
    QColor primary;
    QColor onPrimary;
    QColor background;
    QColor surface;
    QColor muted;
    QColor textSecondary;
    QColor border;
    QColor borderStrong;
    QColor panel;
    QColor online;
    QColor whatsapp;
    QColor whatsappDeep;
    QColor line;
    QColor lineDeep;
    QColor danger;
    QColor dangerSoft;
    QColor warning;
    QColor warningSoft;
    QColor highlight;
    QColor accentSoft;
    QColor dotBorder;
    std::array<QColor, 5> avatarPalette;

    static const KorvaColors& light();
    static const KorvaColors& dark();

    // The palette of the current theme.
    static const KorvaColors& of();

    // Single colours blend per component; the avatar list switches over at t = 0.5.
    KorvaColors lerp(const KorvaColors& other, double t) const;

    bool operator==(const KorvaColors& other) const;
    bool operator!=(const KorvaColors& other) const { return !(*this == other); }
};

// Component-wise blend of two ARGB colours; each channel is truncated to an integer.
QColor lerpColor(const QColor& a, const QColor& b, double t);

} // namespace korva
