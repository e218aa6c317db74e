// The palettes, the theme built from them, and the theme's switch between light and dark.
#include "theme/app_theme.h"
#include "theme/korva_colors.h"
#include "theme/korva_motion.h"
#include "theme/theme.h"

#include <QApplication>
#include <QPainter>
#include <QSignalSpy>
#include <QWidget>

#include <gtest/gtest.h>

using namespace korva;

namespace {

// One palette slot as a member pointer with its expected colours, so that one loop can check the
// same slot in any KorvaColors object. The values are 0xAARRGGBB, as QColor::rgba() returns them.
struct SlotRow {
    const char* name;
    QColor KorvaColors::*slot;
    quint32 light;
    quint32 dark;
};

// The avatar colours are an array, not single QColor members, so they have no row here and are
// checked apart. A new single-colour slot needs a row, or the loops below pass without looking at
// it.
const SlotRow kSlots[] = {
    {"accent", &KorvaColors::accent, 0xFFED621D, 0xFFED621D},
    {"accentPressed", &KorvaColors::accentPressed, 0xFFDE5612, 0xFFDE5612},
    {"primary", &KorvaColors::primary, 0xFF171717, 0xFFFAFAFA},
    {"onPrimary", &KorvaColors::onPrimary, 0xFFFAFAFA, 0xFF171717},
    {"background", &KorvaColors::background, 0xFFFFFFFF, 0xFF0A0A0A},
    {"surface", &KorvaColors::surface, 0xFFFFFFFF, 0xFF171717},
    {"muted", &KorvaColors::muted, 0xFFF5F5F5, 0xFF262626},
    {"textSecondary", &KorvaColors::textSecondary, 0xFF737373, 0xFFA3A3A3},
    {"border", &KorvaColors::border, 0xFFE5E5E5, 0xFF2E2E2E},
    {"borderStrong", &KorvaColors::borderStrong, 0xFFE5E5E5, 0xFF404040},
    {"panel", &KorvaColors::panel, 0xFFFAFAFA, 0xFF111111},
    {"online", &KorvaColors::online, 0xFF22C55E, 0xFF22C55E},
    {"whatsapp", &KorvaColors::whatsapp, 0xFF25D366, 0xFF25D366},
    {"whatsappDeep", &KorvaColors::whatsappDeep, 0xFF128C4A, 0xFF22C55E},
    {"line", &KorvaColors::line, 0xFF06C755, 0xFF06C755},
    {"lineDeep", &KorvaColors::lineDeep, 0xFF0B8A3E, 0xFF22C55E},
    {"danger", &KorvaColors::danger, 0xFFB91C1C, 0xFFF87171},
    {"dangerSoft", &KorvaColors::dangerSoft, 0xFFFEF2F2, 0xFF3B1212},
    {"warning", &KorvaColors::warning, 0xFFB45309, 0xFFFBBF24},
    {"warningSoft", &KorvaColors::warningSoft, 0xFFFEF3C7, 0xFF3B2608},
    {"highlight", &KorvaColors::highlight, 0xFFED621D, 0xFFF97316},
    {"accentSoft", &KorvaColors::accentSoft, 0xFFFFF3EA, 0xFF3B1E0E},
    {"dotBorder", &KorvaColors::dotBorder, 0xFFFFFFFF, 0xFF171717},
};

// An appearance source the test switches by hand, in place of the desktop's setting.
class FakeAppearance : public AppearanceSource {
public:
    explicit FakeAppearance(Brightness b)
        : _b(b) {}
    Brightness brightness() const override { return _b; }
    // The value is stored before the signal goes out, so a receiver that calls brightness()
    // instead of using the argument sees the new one. It emits even when the value is unchanged.
    void set(Brightness b) {
        _b = b;
        Q_EMIT brightnessChanged(b);
    }

private:
    Brightness _b;
};

// A widget that paints itself in the palette's background, as the shared widgets do.
class BackgroundProbe : public QWidget {
public:
    // The probe is the connection's context object, so Qt drops the connection when the probe is
    // destroyed, although the Theme instance lives on.
    BackgroundProbe() { connect(&Theme::instance(), &Theme::changed, this, qOverload<>(&QWidget::update)); }

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), KorvaColors::of().background); }
};

class ThemeTest : public ::testing::Test {
protected:
    // The Theme instance is shared by the whole test program, so each test hands it back in light.
    // The source is let go first, so that the brightness set by hand is the last word.
    void TearDown() override {
        Theme::instance().follow(nullptr);
        Theme::instance().setBrightness(Brightness::light);
    }
};

} // namespace

TEST(KorvaColorsTest, EverySlotHoldsItsTabledColourInBothPalettes) {
    for (const auto& row : kSlots) {
        EXPECT_EQ((KorvaColors::light().*row.slot).rgba(), row.light) << row.name;
        EXPECT_EQ((KorvaColors::dark().*row.slot).rgba(), row.dark) << row.name;
    }
    // The five avatar colours in order; the index is printed on a failure because these entries
    // have no names.
    const quint32 light[] = {0xFFED621D, 0xFF171717, 0xFF525252, 0xFF737373, 0xFFA3A3A3};
    const quint32 dark[] = {0xFF7C3A12, 0xFF404040, 0xFF525252, 0xFF5B5B5B, 0xFF3F3F3F};
    for (size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(KorvaColors::light().avatarPalette[i].rgba(), light[i]) << i;
        EXPECT_EQ(KorvaColors::dark().avatarPalette[i].rgba(), dark[i]) << i;
    }
}

TEST(KorvaColorsTest, LerpBlendsEverySingleColourAndSwitchesAvatarsAtHalf) {
    const auto& a = KorvaColors::light();
    const auto& b = KorvaColors::dark();
    EXPECT_EQ(a.lerp(b, 0), a);
    const KorvaColors end = a.lerp(b, 1);
    for (const auto& row : kSlots)
        EXPECT_EQ((end.*row.slot).rgba(), row.dark) << row.name;
    // The avatar colours jump instead of blending, and 0.5 already belongs to the second palette.
    // A blend at 0.49 would bring the first one's red from 237 down to about 182, not leave it at
    // 0xED.
    EXPECT_EQ(a.lerp(b, 0.49).avatarPalette[0].rgba(), 0xFFED621Du);
    EXPECT_EQ(a.lerp(b, 0.5).avatarPalette[0].rgba(), 0xFF7C3A12u);
    // Half way from white to 0x0A0A0A: 255 + (10 - 255) / 2 = 132.5, truncated.
    EXPECT_EQ(a.lerp(b, 0.5).background.rgba(), 0xFF848484u);
    // Colours that do not differ stay exact.
    EXPECT_EQ(a.lerp(b, 0.3).accent.rgba(), 0xFFED621Du);
}

TEST(KorvaMotionTest, ShadowsAndCurvesAreTheTabledOnes) {
    const auto pop = KorvaMotion::shadowPop();
    const auto popDark = KorvaMotion::shadowPopDark();
    // The sizes are asserted, not just expected, because the first elements are read right after.
    ASSERT_EQ(pop.size(), 1);
    ASSERT_EQ(popDark.size(), 1);
    // Both shadows are black and differ only in opacity: 0x1F is 31 of 255, about 12 %, and 0x99
    // is 153 of 255, or 60 %.
    EXPECT_EQ(pop[0].color.rgba(), 0x1F000000u);
    EXPECT_EQ(popDark[0].color.rgba(), 0x99000000u);
    for (const auto& s : {pop[0], popDark[0]}) {
        EXPECT_EQ(s.offset, QPointF(0, 8));
        EXPECT_EQ(s.blurRadius, 32);
        EXPECT_EQ(s.spread, 0);
    }
    // Known points of the two Bezier timing curves (not Qt's OutCubic, which gives 0.578).
    EXPECT_NEAR(KorvaMotion::easeOutCubic().valueForProgress(0.25), 0.600, 0.005);
    // OutCubic gives 1 - 0.5³ = 0.875 here as well, so this point cannot tell the two curves
    // apart. The one at 0.25 does, since 0.578 lies outside 0.600 ± 0.005.
    EXPECT_NEAR(KorvaMotion::easeOutCubic().valueForProgress(0.5), 0.8751, 0.002);
    EXPECT_NEAR(KorvaMotion::easeOut().valueForProgress(0.5), 0.6843, 0.002);
}

TEST(AppThemeTest, SchemeAndSwitchColoursFollowTheBrightness) {
    const ThemeData light = AppTheme::light();
    const ThemeData dark = AppTheme::dark();
    EXPECT_EQ(light.scheme.primary.rgba(), 0xFF171717u);
    // The scheme does not copy the palette name for name: the dark palette's onPrimary slot is
    // 0xFF171717, while the scheme's is 0xFF0A0A0A. The same holds for surface below, which has
    // the value of the palette's background slot.
    EXPECT_EQ(dark.scheme.onPrimary.rgba(), 0xFF0A0A0Au);
    EXPECT_EQ(light.scheme.secondary.rgba(), KorvaColors::light().muted.rgba());
    EXPECT_EQ(dark.scheme.error.rgba(), 0xFFF87171u);
    EXPECT_EQ(dark.scheme.surface.rgba(), 0xFF0A0A0Au);
    EXPECT_EQ(light.pageBackground.rgba(), 0xFFFFFFFFu);
    EXPECT_EQ(dark.divider.rgba(), 0xFF2E2E2Eu);
    EXPECT_FALSE(light.inkSplash);
    EXPECT_EQ(dark.colors, KorvaColors::dark());
    EXPECT_EQ(dark.shell.barBackground.rgba(), 0xFF0A0A0Au);
    EXPECT_EQ(light.shell.textSize, 14);

    // One flag feeds two separate questions, so a row is not the state of a single switch. In
    // {light, true} the thumb is that of a disabled switch, 0xFF737373, and the track that of a
    // selected one, 0xFF171717.
    struct Case {
        Brightness b;
        bool flag;
        quint32 thumb;
        quint32 track;
    };
    // thumb(disabled = flag), track(selected = flag)
    const Case cases[] = {
        {Brightness::light, false, 0xFFFFFFFF, 0xFFE5E5E5},
        {Brightness::light, true, 0xFF737373, 0xFF171717},
        {Brightness::dark, false, 0xFF171717, 0xFF2E2E2E},
        {Brightness::dark, true, 0xFFA3A3A3, 0xFFFAFAFA},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(AppTheme::switchThumbColor(c.b, c.flag).rgba(), c.thumb);
        EXPECT_EQ(AppTheme::switchTrackColor(c.b, c.flag).rgba(), c.track);
    }
    // Only the alpha is checked: with 0 the outline is invisible whatever its other channels hold.
    EXPECT_EQ(AppTheme::switchTrackOutlineColor().alpha(), 0);

    // The same theme data has to reach Qt's own palette, which standard widgets draw with.
    const QPalette pal = AppTheme::palette(dark);
    EXPECT_EQ(pal.color(QPalette::Window).rgba(), 0xFF0A0A0Au);
    EXPECT_EQ(pal.color(QPalette::Text).rgba(), 0xFFFAFAFAu);
    EXPECT_EQ(pal.color(QPalette::PlaceholderText).rgba(), 0xFFA3A3A3u);
}

TEST_F(ThemeTest, FollowsItsSourceAtOnceAndRepaintsTheApplication) {
    // The source starts dark while the theme is light, so following it has to change something at
    // once, without waiting for a signal.
    FakeAppearance source(Brightness::dark);
    BackgroundProbe probe;
    probe.resize(20, 20);
    // The spy exists before follow() is called, so that the change made by following is counted.
    QSignalSpy changed(&Theme::instance(), &Theme::changed);

    Theme::instance().follow(&source);
    EXPECT_TRUE(Theme::instance().isDark());
    // Addresses are compared: of() has to return the dark palette object itself, not an equal
    // copy.
    EXPECT_EQ(&KorvaColors::of(), &KorvaColors::dark());
    EXPECT_EQ(QApplication::palette().color(QPalette::Window).rgba(), 0xFF0A0A0Au);
    // grab() paints the widget there and then, so the pixel shows the current palette without the
    // event loop having to run the scheduled update().
    EXPECT_EQ(probe.grab().toImage().pixel(10, 10), 0xFF0A0A0Au);
    EXPECT_EQ(changed.count(), 1);

    source.set(Brightness::light);
    EXPECT_FALSE(Theme::instance().isDark());
    EXPECT_EQ(QApplication::palette().color(QPalette::Window).rgba(), 0xFFFFFFFFu);
    EXPECT_EQ(probe.grab().toImage().pixel(10, 10), 0xFFFFFFFFu);
    // One more signal for one switch; a second emission for the same change would fail here.
    EXPECT_EQ(changed.count(), 2);

    // A source no longer followed changes nothing.
    Theme::instance().follow(nullptr);
    // The signal is still emitted, but the theme has to stay light because it no longer listens.
    source.set(Brightness::dark);
    EXPECT_FALSE(Theme::instance().isDark());
}
