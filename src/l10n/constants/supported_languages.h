#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace korva {

// A locale as the UI locale rules see it: codes only, exactly as given (no likely script or
// country filled in).
struct LocaleId {
    QString language;
    QString script;
    QString country;

    // "fr_FR", or the language alone when there is no country.
    QString tag() const { return country.isEmpty() ? language : language + QLatin1Char('_') + country; }
    bool operator==(const LocaleId&) const = default;
};

// An inclusive range of code points; the label only describes it.
struct UnicodeRange {
    char32_t start;
    char32_t end;
    QString label;

    bool contains(char32_t codePoint) const { return codePoint >= start && codePoint <= end; }
};

// One translation language.
struct LanguageInfo {
    QString code;
    QString name;
    QString nativeName;
    QString flag;
    QList<UnicodeRange> unicodeRanges;
    int weight = 0;
    std::optional<QStringList> keywords;

    // How many of the keywords occur in the text, both lower-cased, as plain substrings;
    // each keyword counts once.
    int countKeywords(const QString& text) const;
};

// The translation languages (in picker order) and the names of the UI languages.
class SupportedLanguages {
public:
    // "zh", "en", "fr", "es", "zh-TW", "id", "ar".
    static const QList<LanguageInfo>& all();

    // Exact, case-sensitive match on the code.
    static std::optional<LanguageInfo> getByCode(const QString& code);
    // The native name, or "Unknown".
    static QString getNativeNameByCode(const QString& code);

    // Translation key naming a UI language ("languageZhHans" for a tag outside the five).
    static QString appLanguageKey(const QString& uiTag);
    // The translated name of a UI language.
    static QString appLanguageName(const QString& uiTag);
    // "fr_FR" -> fr / FR; anything but exactly two "_"-separated parts gives none.
    static std::optional<LocaleId> appLocaleOf(const QString& uiTag);
};

} // namespace korva
