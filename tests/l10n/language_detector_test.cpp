/*
 * Checks how text is mapped to a language code, how keyword hits are counted and how the language
 * table answers lookups. The first test runs a table of samples through LanguageDetector, whose
 * score combines character ranges with the keywords that the second test counts directly on a
 * table entry. The last two tests read the table itself, whose row order also settles score ties.
 * UI names are asked for while the shared translation tag is switched, so that tag is set to
 * English at the end.
 */
#include "l10n/app_translations.h"
#include "l10n/constants/supported_languages.h"
#include "l10n/language_detector.h"
#include "support/qt_printers.h"

#include <gtest/gtest.h>

#include <ostream>

using namespace korva;

// Detection: character ranges and keywords, weighted; ties go to the earlier row; a best
// score under 0.3 per UTF-16 unit of the cleaned text falls back to "en".
TEST(LanguageDetector, DetectsByRangesKeywordsAndWeights) {
    // An emoji is a surrogate pair, so it counts as two units in the length. Ten of them plus 'a'
    // make 21 units and a bar of 6.3, which id's 6 points miss; three make 7 units and a bar of
    // 2.1.
    const struct {
        QString text;
        QString expected;
        const char* why;
    } cases[] = {
        {"", "en", "empty"},
        {" 12 3\n\t", "en", "blanks and digits only"},
        {QString::fromUtf8("\u3000\u00a0\u2028 42"), "en", "Unicode spaces are removed too"},
        {"!?.,;", "en", "punctuation scores nothing"},
        {"kwzx", "id", "ASCII letters: 6 per letter for id beats 5 for en"},
        {"xkyz", "es", "'y' anywhere adds 5 x 7 to es"},
        {"hello", "es", "'el' is a Spanish keyword inside the word"},
        {"d e", "fr", "keywords match across removed blanks; 'de' ties fr and es, the earlier row wins"},
        {QString::fromUtf8("中文字"), "zh", "10 per ideograph beats 9"},
        {QString::fromUtf8("中\uf900\uf901\uf902"), "zh-TW", "compatibility ideographs score for zh-TW only"},
        {QString::fromUtf8("éàü"), "fr", "accented letters tie between fr and es; the earlier row wins"},
        {QString::fromUtf8("¿éàü"), "es", "the inverted question mark scores for es only"},
        {QString::fromUtf8("ſéàü"), "fr", "the long s scores for fr only"},
        {QString::fromUtf8("hello world مرحبا"), "ar", "15 per Arabic letter"},
        {QString::fromUtf8("a😀😀😀"), "id", "6 >= 0.3 x 7 UTF-16 units"},
        {QString::fromUtf8("a😀😀😀😀😀😀😀😀😀😀"), "en", "6 < 0.3 x 21 UTF-16 units"},
        {QString::fromUtf8("𠀀𠀀"), "en", "a pair outside every range scores nothing"},
        {QString(QChar(0xD800)) + QString::fromUtf8("中"), "zh",
         "a lone surrogate neither pairs up nor breaks the scan"},
        {"!!!!!!!!!!!!!!!!!!!!!!a", "en", "6 < 0.3 x 23"},
        {"!!!!a", "id", "6 >= 0.3 x 5"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LanguageDetector::detect(c.text), c.expected) << c.why;
}

// Keywords count once each, lower-cased, as plain substrings.
TEST(LanguageDetector, CountsKeywords) {
    const LanguageInfo es = *SupportedLanguages::getByCode("es");
    EXPECT_EQ(es.countKeywords("dedede"), 1);
    EXPECT_EQ(es.countKeywords("DE Y EN"), 3);
    EXPECT_EQ(es.countKeywords(QString::fromUtf8("ESTÁ")), 1);
    // Matching is by substring, so a one-letter English keyword such as 'a' would already make
    // this nonzero.
    EXPECT_EQ(SupportedLanguages::getByCode("en")->countKeywords("de la que"), 0);
}

// The table's order is the pickers' order; codes match exactly.
TEST(SupportedLanguages, TableAndLookups) {
    QStringList codes, natives;
    for (const LanguageInfo& info : SupportedLanguages::all()) {
        codes.append(info.code);
        natives.append(info.nativeName);
    }
    EXPECT_EQ(codes, (QStringList{"zh", "en", "fr", "es", "zh-TW", "id", "ar"}));
    EXPECT_EQ(
        natives,
        QString::fromUtf8("简体中文|English|Français|Español|繁體中文|Bahasa Indonesia|العربية").split('|'));
    // The name field is written in simplified characters, unlike the traditional nativeName
    // checked above, so the two are not interchangeable.
    EXPECT_EQ(SupportedLanguages::getByCode("zh-TW")->name, QString::fromUtf8("繁体中文"));
    EXPECT_FALSE(SupportedLanguages::getByCode("ZH").has_value());
    EXPECT_FALSE(SupportedLanguages::getByCode("zh-tw").has_value());
    EXPECT_EQ(SupportedLanguages::getNativeNameByCode("ar"), QString::fromUtf8("العربية"));
    EXPECT_EQ(SupportedLanguages::getNativeNameByCode("de"), "Unknown");
}

// UI language names are native names in every locale; an unknown tag names Simplified Chinese.
TEST(SupportedLanguages, UiLanguageNames) {
    AppTranslations::setCurrentTag("fr_FR");
    EXPECT_EQ(SupportedLanguages::appLanguageName("zh_TW"), QString::fromUtf8("繁體中文"));
    EXPECT_EQ(SupportedLanguages::appLanguageName("es_ES"), QString::fromUtf8("Español"));
    // Unlike getNativeNameByCode, an unmatched tag falls back to a real language's name here, not
    // to "Unknown".
    EXPECT_EQ(SupportedLanguages::appLanguageName("de_DE"), QString::fromUtf8("简体中文"));
    AppTranslations::setCurrentTag("en_US");
}
