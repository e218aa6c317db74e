/*
 * Tells which text a screenshot shows by painting the same text off-screen and comparing the two
 * pixel by pixel. Both pictures are reduced to ink or background and cropped to their ink, and
 * compareText gives the share that differs plus both widths. The yes/no helpers and whichText
 * judge those numbers against kSameText and a width rule. The candidate lists come from a single
 * seed object built on first use.
 */
#include "screen_text.h"

#include "seed_data.h"

#include <QDateTime>
#include <QFontInfo>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QPainter>
#include <QProcess>

#include <algorithm>
#include <cstdlib>

namespace korva::test {

namespace {

constexpr double kSameText = 0.08; // anti-aliasing at the edges of a glyph or two

// Only grey levels count, and a tie is background. With ink 0x171717 (grey 23) on white (255),
// grey 138 is ink (115 against 117) and 139 is not (116 each).
bool isInk(QRgb c, QRgb ink, QRgb bg) {
    const int g = qGray(c);
    return std::abs(g - qGray(ink)) < std::abs(g - qGray(bg));
}

QRect inkBox(const QImage& image, QRect r, QRgb ink, QRgb bg) {
    QRect box;
    // Clipped first, because pixel() is only valid inside the image; with no ink found the box
    // stays empty.
    r &= image.rect();
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            if (isInk(image.pixel(x, y), ink, bg))
                box |= QRect(x, y, 1, 1);
    return box;
}

QImage painted(const QString& text, const QFont& font, QRgb ink, QRgb bg) {
    const QFontMetrics metrics(font);
    QImage image(metrics.horizontalAdvance(text) + 20, metrics.height() + 10, QImage::Format_RGB32);
    image.fill(bg);
    QPainter p(&image);
    p.setFont(font);
    p.setPen(QColor::fromRgb(ink));
    // drawText takes the baseline, so the ascent is added to the 5 px top margin; the margins keep
    // overhanging glyph edges in the picture.
    p.drawText(QPoint(10, 5 + metrics.ascent()), text);
    return image;
}

const local::SeedData& seed() {
    static const local::SeedData data(1, QDateTime::currentMSecsSinceEpoch(),
                                      QStringLiteral("http://127.0.0.1"));
    return data;
}

// The font fontconfig gives CJK text, as the X platform's fallback picks it (the offscreen
// platform of this process would pick another).
QString cjkFallback() {
    // fc-match runs once per process. A failed start or a timeout is remembered as an empty name,
    // which programFont then leaves out.
    static const QString family = [] {
        QProcess match;
        match.start(QStringLiteral("fc-match"), {QStringLiteral("-f"), QStringLiteral("%{family[0]}"),
                                                 QStringLiteral("sans-serif:lang=zh-cn")});
        return match.waitForFinished(5000) ? QString::fromUtf8(match.readAllStandardOutput()).trimmed()
                                           : QString();
    }();
    return family;
}

} // namespace

QFont programFont(int pixelSize, int weight, bool italic) {
    QFont f = QGuiApplication::font();
    QStringList families{QFontInfo(f).family()};
    if (!cjkFallback().isEmpty())
        families << cjkFallback();
    f.setFamilies(families);
    f.setPixelSize(pixelSize);
    f.setWeight(static_cast<QFont::Weight>(weight));
    f.setItalic(italic);
    return f;
}

ScreenText compareText(const QImage& screen, QRect area, const QString& text, const QFont& font, QRgb ink,
                       QRgb bg, int leaveRight) {
    ScreenText m;
    area &= screen.rect();
    const QRect s = inkBox(screen, area, ink, bg);
    const QImage own = painted(text, font, ink, bg);
    const QRect t = inkBox(own, own.rect(), ink, bg);
    // No ink on either side returns the defaults: mismatch 1.0, which no caller accepts, and both
    // widths 0.
    if (s.isEmpty() || t.isEmpty())
        return m;
    m.screenWidth = s.width();
    m.textWidth = t.width();
    // Only the shared width is compared: 100 px on screen against 120 px of text with leaveRight
    // 14 gives 86 columns.
    const int w = std::min(s.width(), t.width()) - leaveRight;
    const int h = std::max(s.height(), t.height());
    if (w <= 0)
        return m;
    // Their tops may differ where the screen shows only part of the text: a small search.
    for (int dy = -3; dy <= 3; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
            int differ = 0;
            int inked = 0;
            for (int y = -2; y < h + 2; ++y)
                for (int x = 0; x < w; ++x) {
                    const QPoint sp(s.left() + x + dx, s.top() + y + dy);
                    const QPoint tp(t.left() + x, t.top() + y);
                    // A point outside the area counts as background, and the check before pixel()
                    // also keeps the read inside the image.
                    const bool a = area.contains(sp) && isInk(screen.pixel(sp), ink, bg);
                    const bool b = own.rect().contains(tp) && isInk(own.pixel(tp), ink, bg);
                    // Missing and surplus ink both count, so 12 differing pixels over 200 of text
                    // ink give 0.06, a match, while 20 give 0.10. The best offset wins.
                    differ += a != b;
                    inked += b;
                }
            if (inked > 0)
                m.mismatch = std::min(m.mismatch, double(differ) / inked);
        }
    return m;
}

bool showsText(const QImage& screen, QRect area, const QString& text, const QFont& font, QRgb ink, QRgb bg) {
    const ScreenText m = compareText(screen, area, text, font, ink, bg);
    // The width check is needed because compareText ignores ink past the shared width; a longer
    // text with the same start would pass otherwise.
    return m.mismatch < kSameText && std::abs(m.screenWidth - m.textWidth) <= 2;
}

bool showsTextStart(const QImage& screen, QRect area, const QString& text, const QFont& font, QRgb ink,
                    QRgb bg) {
    const ScreenText m = compareText(screen, area, text, font, ink, bg);
    // At least 38 px must show, or the whole text less 2 px if it is under 40 wide, so a stray
    // glyph is not taken for a start.
    return m.mismatch < kSameText && m.screenWidth + 2 >= std::min(m.textWidth, 40);
}

QString whichText(const QImage& screen, QRect area, const QStringList& candidates, const QFont& font,
                  QRgb ink, QRgb bg, TextEnd end) {
    QString found;
    for (const QString& text : candidates) {
        const ScreenText whole = compareText(screen, area, text, font, ink, bg);
        bool same = whole.mismatch < kSameText && std::abs(whole.screenWidth - whole.textWidth) <= 2;
        if (!same && end == TextEnd::elided && whole.screenWidth < whole.textWidth)
            same = compareText(screen, area, text, font, ink, bg, 14).mismatch < kSameText; // its "…"
        if (!same && end == TextEnd::followed)
            same = whole.mismatch < kSameText && whole.screenWidth > whole.textWidth;
        if (!same)
            continue;
        // The loop goes on after a match so that a second, different candidate makes the answer
        // empty instead of letting list order decide.
        if (!found.isEmpty() && found != text)
            return {};
        found = text;
    }
    return found;
}

QStringList seedCustomerNames() {
    QStringList names;
    for (quint32 pick = 0; pick < 60; ++pick)
        names << seed().newCustomer(pick).name;
    names.removeDuplicates();
    return names;
}

QStringList seedCustomerLines() {
    QStringList lines;
    for (quint32 language = 0; language < 10; ++language)
        for (quint32 pick = 0; pick < 10; ++pick)
            lines << seed().phrase(seed().newCustomer(language), pick);
    lines.removeDuplicates();
    return lines;
}

QStringList seedProjectNames() {
    QStringList names;
    for (const local::SeedProject& p : seed().projects)
        names << p.name;
    return names;
}

} // namespace korva::test
