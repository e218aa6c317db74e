// Channel badge and icon, letter avatar and brand marks as a user sees them.
#include "widget_test_support.h"

#include "kit/korva_avatar.h"
#include "kit/korva_brand_mark.h"
#include "kit/korva_channel_badge.h"

#include <QHBoxLayout>

using namespace korva;
using test::countColor;
using test::grabImage;
using test::near;

namespace {
class ChannelWidgets : public test::WidgetTest {};

// No layout sizes these widgets, so each gets its own size hint first; the fixed pixel positions
// in the tests depend on that.
QImage render(QWidget& w) {
    w.resize(w.sizeHint());
    return grabImage(&w);
}
} // namespace

TEST_F(ChannelWidgets, BadgeShowsGlyphAndLabelOnMutedChipAndNothingForUnknown) {
    KorvaChannelBadge unknown(KorvaChannel::unknown);
    EXPECT_EQ(unknown.sizeHint(), QSize(0, 0));
    // In a row it takes no room.
    QWidget row;
    // With no margins or spacing, and a stretch that takes the spare room, a width above 0 could
    // come from the badge alone.
    auto* layout = new QHBoxLayout(&row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* badge = new KorvaChannelBadge(KorvaChannel::unknown);
    layout->addWidget(badge);
    layout->addStretch();
    row.resize(200, 20);
    row.show();
    EXPECT_EQ(badge->width(), 0);

    struct Case {
        KorvaChannel channel;
        const char* label;
        QRgb glyphLight;
    };
    for (const Case c :
         {Case{KorvaChannel::whatsapp, "WABA", 0xFF25D366}, Case{KorvaChannel::line, "LINE", 0xFF06C755},
          Case{KorvaChannel::site, "Site", 0xFF737373}}) {
        for (Brightness b : {Brightness::light, Brightness::dark}) {
            test::usePalette(b);
            const KorvaColors& colors = KorvaColors::of();
            KorvaChannelBadge chip(c.channel);
            EXPECT_EQ(KorvaChannelBadge::labelFor(c.channel), QString::fromLatin1(c.label));
            const QImage img = render(chip);
            // 5 + 9 + 3 + label wide; 2 + 12 + 2 high (the 10 px label at line height 1.2).
            EXPECT_GT(chip.width(), 5 + 9 + 3 + 10);
            EXPECT_EQ(chip.height(), 16);
            EXPECT_TRUE(near(img.pixel(2, img.height() / 2), colors.muted.rgba()));
            // The 9 px glyph is mostly anti-aliased edges: look for its hue, not its exact colour.
            const QRect glyph(5, (img.height() - 9) / 2, 9, 9);
            // Counts glyph pixels that stand out from the chip, as a few blended ones are enough
            // to prove that the glyph is drawn.
            int tinted = 0;
            for (int y = glyph.top(); y <= glyph.bottom(); ++y)
                for (int x = glyph.left(); x <= glyph.right(); ++x) {
                    const QRgb p = img.pixel(x, y);
                    // The margins are low enough for thin edges. On a grey chip, a pixel covered
                    // one fifth by 0xFF25D366 still has green about 35 above red and 22 above
                    // blue.
                    const bool green = qGreen(p) > qRed(p) + 25 && qGreen(p) > qBlue(p) + 15;
                    // The site glyph is grey and has no hue to look for, so its pixels are told
                    // from the chip by lightness.
                    const bool grey = std::abs(qGray(p) - qGray(colors.muted.rgba())) > 25;
                    if (c.channel == KorvaChannel::site ? grey : green)
                        ++tinted;
                }
            EXPECT_GT(tinted, 4) << c.label;
            // The label starts after padding, glyph and gap, 5 + 9 + 3 = 17, so glyph pixels
            // cannot count as text.
            const QRect label(17, 0, img.width() - 17, img.height());
            EXPECT_GT(countColor(img, colors.textSecondary.rgba(), label, 40), 3) << c.label;
        }
    }
}

TEST_F(ChannelWidgets, ChannelIconShowsBrandPicturesOrTheGlobeInItsColour) {
    // Red occurs in neither brand picture, so a tint applied by mistake would show up clearly.
    KorvaChannelIcon wa(KorvaChannel::whatsapp, 28, Qt::red);
    QImage img = render(wa);
    // An assertion that stops the test, since the pixel positions below mean nothing at another
    // size.
    ASSERT_EQ(img.size(), QSize(28, 28));
    EXPECT_EQ(img.pixel(14, 2), 0xFF25D366u);               // circle fill above the glyph
    EXPECT_EQ(qAlpha(img.pixel(0, 0)), 0);                  // outside the circle
    EXPECT_EQ(countColor(img, qRgb(255, 0, 0), {}, 60), 0); // the colour is not used

    KorvaChannelIcon line(KorvaChannel::line, 28, Qt::red);
    img = render(line);
    EXPECT_EQ(img.pixel(14, 1), 0xFF06C755u);
    EXPECT_EQ(qAlpha(img.pixel(0, 0)), 0); // rounded corner
    // High red and high blue together mean white here: the green fill has a red of 6, and a red
    // tint would take blue to 0.
    const QRgb balloon = img.pixel(14, 9); // white glyph, untinted
    EXPECT_GT(qRed(balloon), 230);
    EXPECT_GT(qBlue(balloon), 230);

    for (KorvaChannel ch : {KorvaChannel::site, KorvaChannel::unknown}) {
        KorvaChannelIcon globe(ch, 28, QColor(0xFF3366CC));
        img = render(globe);
        EXPECT_GT(countColor(img, 0xFF3366CC, {}, 10), 20);
        EXPECT_EQ(countColor(img, 0xFF25D366, {}, 30), 0);
    }
}

TEST_F(ChannelWidgets, AvatarLetterAndColourComeFromTheName) {
    struct Case {
        std::optional<QString> name;
        int index;
        QString letter;
    };
    // The indexes fit a hash of h * 31 + code unit, taken modulo 5: "A" is 65 and gives 0, "a" is
    // 97 and gives 2. Case therefore changes the colour but not the letter. A missing name acts
    // like an empty one, and a leading space is kept, so " x" shows a blank.
    const Case cases[] = {
        {QStringLiteral("A"), 0, QStringLiteral("A")},
        {QStringLiteral("B"), 1, QStringLiteral("B")},
        {QStringLiteral("a"), 2, QStringLiteral("A")},
        {QStringLiteral("Anna"), 2, QStringLiteral("A")},
        {QStringLiteral("Bob"), 0, QStringLiteral("B")},
        {QString::fromUtf8("李雷"), 3, QString::fromUtf8("李")},
        {QString(), 0, QStringLiteral("?")},
        {std::nullopt, 0, QStringLiteral("?")},
        {QStringLiteral(" x"), 2, QStringLiteral(" ")},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(KorvaAvatar::paletteIndex(c.name), c.index) << c.name.value_or("<none>").toStdString();
        EXPECT_EQ(KorvaAvatar::initialOf(c.name), c.letter);
    }
    // Exact values pin the hash, since a change to it would give people other colours. "Bob" is 66
    // * 961 + 111 * 31 + 98 = 66965. The units are UTF-16, so 李雷 is 26446 * 31 + 38647 = 858473.
    EXPECT_EQ(KorvaAvatar::hashOf(QStringLiteral("Anna")), 2045632u);
    EXPECT_EQ(KorvaAvatar::hashOf(QStringLiteral("Bob")), 66965u);
    EXPECT_EQ(KorvaAvatar::hashOf(QString::fromUtf8("李雷")), 858473u);
    // An emoji, or a letter with a combining mark, shows as the whole character.
    EXPECT_EQ(KorvaAvatar::initialOf(QString::fromUtf8("😀 Sam")), QString::fromUtf8("😀"));
    // Four UTF-16 units, a surrogate pair for the hand and one for the skin tone, that must stay
    // together as one character.
    EXPECT_EQ(KorvaAvatar::initialOf(QString::fromUtf8("👍🏽 ok")), QString::fromUtf8("👍🏽"));
    // This letter is a surrogate pair in a QString; taking the first unit alone would leave half a
    // character.
    EXPECT_EQ(KorvaAvatar::initialOf(QString::fromUtf8("𝒜lice")), QString::fromUtf8("𝒜"));
    EXPECT_EQ(KorvaAvatar::initialOf(QStringLiteral("e\u0301mile")), QStringLiteral("E\u0301"));
    // A long name never leaves 31 bits.
    EXPECT_LT(KorvaAvatar::hashOf(QString(5000, QChar(0xFFFF))), 0x80000000u);

    for (Brightness b : {Brightness::light, Brightness::dark}) {
        test::usePalette(b);
        KorvaAvatar avatar(QStringLiteral("Bob"), 40, 16);
        const QImage img = render(avatar);
        ASSERT_EQ(img.size(), QSize(40, 40));
        // "Bob" has index 0, as in the table above. Row 3 lies inside the circle but above the
        // letter.
        EXPECT_EQ(img.pixel(20, 3), KorvaColors::of().avatarPalette[0].rgba());
        EXPECT_GT(countColor(img, 0xFFFFFFFF, QRect(10, 10, 20, 20)), 5); // the white letter
        // About 26 px from the centre of a circle with radius 20, so this corner pixel must stay
        // transparent.
        EXPECT_EQ(qAlpha(img.pixel(1, 1)), 0);
    }
}

TEST_F(ChannelWidgets, BrandMarksKeepTheirSizesAndColours) {
    KorvaBrandMark mark(24);
    EXPECT_EQ(mark.sizeHint(), QSize(24, 24));
    QImage img = render(mark);
    EXPECT_GT(countColor(img, 0xFFED621D, {}, 4), 150);
    EXPECT_GT(countColor(img, 0xFFFFFFFF, {}, 10), 10);

    // A given colour replaces all colours of the mark, the white part included.
    KorvaBrandMark tinted(24, QColor(0xFF1E40AF));
    img = render(tinted);
    // Pixels on the edge are partly transparent and are skipped, as their colour may be off by
    // rounding. The count makes sure that the loop has checked a real shape and not an empty
    // image.
    int opaque = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (qAlpha(img.pixel(x, y)) == 255) {
                ++opaque;
                EXPECT_TRUE(near(img.pixel(x, y), 0xFF1E40AF, 1));
            }
    EXPECT_GT(opaque, 150);

    KorvaWhatsAppMark wa(20);
    EXPECT_EQ(wa.sizeHint(), QSize(20, 20));
    img = render(wa);
    EXPECT_GT(countColor(img, 0xFF25D366, {}, 2), 40);
    // This mark has no white part, unlike KorvaBrandMark without a tint.
    EXPECT_EQ(countColor(img, 0xFFFFFFFF, {}, 30), 0);
}
