#pragma once

#include <QString>

namespace korva {

// Guesses the language of a text from the translation-language table: character ranges
// and keywords, weighted. "en" when undecided.
class LanguageDetector {
public:
    static QString detect(const QString& text);

    // The text without whitespace (Unicode spaces and line breaks included) and ASCII digits.
    static QString clean(const QString& text);
};

} // namespace korva
