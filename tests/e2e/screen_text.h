#pragma once

// Which text a part of the screen shows: the text painted here with the program's fonts (the
// same fontconfig and rasteriser as the program's) against the screen's pixels. Latin text
// comes out pixel for pixel alike; the CJK fallback fonts do not, so names in those scripts
// cannot be read this way.

#include <QFont>
#include <QImage>
#include <QRect>
#include <QString>
#include <QStringList>

namespace korva::test {

// The program's font at a pixel size and weight (its text::font, from the same default font).
QFont programFont(int pixelSize, int weight, bool italic = false);

struct ScreenText {
    double mismatch = 1.0; // of the text's ink, the share the screen does not show alike
    int screenWidth = 0;   // of the ink in the area
    int textWidth = 0;     // of the text's own ink
};

// The ink in `area` (pixels nearer `ink` than `bg`) against `text` drawn in `font`, their
// ink's left edges lined up, over the width both have. An elided text shows the start of its
// text: compared without the last `leaveRight` pixels (its ellipsis).
ScreenText compareText(const QImage& screen, QRect area, const QString& text, const QFont& font, QRgb ink,
                       QRgb bg, int leaveRight = 0);

// The area shows exactly `text` (the same pixels and width, within a pixel or two).
bool showsText(const QImage& screen, QRect area, const QString& text, const QFont& font, QRgb ink, QRgb bg);
// The area shows the start of `text`: the same pixels as far as it goes (elided at its end, or
// more text after it).
bool showsTextStart(const QImage& screen, QRect area, const QString& text, const QFont& font, QRgb ink,
                    QRgb bg);

// How a text may end in its area: exactly, cut with an ellipsis, or followed by more ink (a
// button's chevron).
enum class TextEnd { exact, elided, followed };
// The one of `candidates` the area shows (empty when none or several do).
QString whichText(const QImage& screen, QRect area, const QStringList& candidates, const QFont& font,
                  QRgb ink, QRgb bg, TextEnd end = TextEnd::exact);

// The local back end's seed: every customer's name, every customer's line, every project name.
QStringList seedCustomerNames();
QStringList seedCustomerLines();
QStringList seedProjectNames();

} // namespace korva::test
