#pragma once

#include <QString>
#include <QStringList>

namespace korva {

// Font families for a UI language, in order of preference. The Chinese locales name their
// own CJK family first so Han characters take the Simplified or Traditional shapes; left to
// fallback, the system may pick Japanese forms.
QStringList fontFamiliesForTag(const QString& tag);

// The families of fontFamiliesForTag that are installed, in the same order.
QStringList installedFontFamiliesForTag(const QString& tag);

// Makes those families the application font; keeps the current font when none is installed.
// Qt passes the new font on to existing widgets once the event loop runs; at start-up, call
// it before the first widget is built.
void applyUiFont(const QString& tag);

} // namespace korva
