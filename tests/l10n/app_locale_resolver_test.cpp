#include "l10n/app_locale_resolver.h"
#include "support/qt_printers.h"

#include <gtest/gtest.h>

#include <ostream>

using namespace korva;

namespace {

struct ResolveCase {
    std::optional<QString> saved;
    QStringList system; // BCP 47, as the platform lists them
    QString expected;
};

} // namespace

// The stored choice wins and is normalised; without one, the first supported system locale;
// else en_US.
TEST(AppLocaleResolver, InitialTagFromStoredChoiceOrSystemLocales) {
    const ResolveCase cases[] = {
        {std::nullopt, {"de-DE", "zh-HK"}, "zh_TW"},
        {std::nullopt, {"pt-BR"}, "en_US"},
        {std::nullopt, {}, "en_US"},
        {std::nullopt, {"zh-Hant"}, "zh_TW"},
        {std::nullopt, {"zh"}, "zh_CN"},
        {std::nullopt, {"zh-Hans-HK"}, "zh_CN"}, // the script decides before the country
        {std::nullopt, {"zh-Hant-CN"}, "zh_TW"},
        {std::nullopt, {"zh-TW"}, "zh_TW"},
        {std::nullopt, {"zh-MO"}, "zh_TW"},
        {std::nullopt, {"zh-SG"}, "zh_CN"},
        {std::nullopt, {"de-DE", "fr-CA", "en-GB"}, "fr_FR"},
        {std::nullopt, {"ES-mx"}, "es_ES"},
        {std::nullopt, {"en_GB.UTF-8"}, "en_US"},
        {std::nullopt, {"ja-JP", "en-US-u-va-posix"}, "en_US"},
        {QString("fr"), {"zh-CN"}, "fr_FR"},
        {QString("fr_FR"), {}, "fr_FR"},
        {QString("zh_HK"), {}, "zh_TW"},
        {QString("zh_hk"), {}, "zh_TW"},      // the country is compared in upper case
        {QString("zh_Hant_TW"), {}, "zh_CN"}, // the second part is the country
        {QString("ZH"), {}, "zh_CN"},
        {QString("es_MX_x"), {}, "es_ES"},
        {QString("de_DE"), {"fr-FR"}, "en_US"}, // a stored choice is never replaced by the system's
        {QString("_FR"), {"fr-FR"}, "en_US"},
        {QString(""), {"fr-FR"}, "en_US"},
    };
    for (const ResolveCase& c : cases) {
        SCOPED_TRACE((c.saved.value_or("<none>") + " / " + c.system.join(',')).toStdString());
        EXPECT_EQ(
            AppLocaleResolver::resolveInitialTag(c.saved, AppLocaleResolver::parseLanguageTags(c.system)),
            c.expected);
    }
}

// Platform names are split by our own rules; nothing is filled in that the name lacks.
TEST(AppLocaleResolver, SplitsLanguageTags) {
    const struct {
        QString tag;
        LocaleId expected;
    } cases[] = {
        {"zh-Hant-HK", {"zh", "Hant", "HK"}}, {"zh", {"zh", "", ""}},
        {"es-419", {"es", "", "419"}},        {"de_DE.UTF-8@euro", {"de", "", "DE"}},
        {"sr-Latn", {"sr", "Latn", ""}},      {"en-US-u-va-posix", {"en", "", "US"}},
        {"ca-ES-valencia", {"ca", "", "ES"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AppLocaleResolver::parseLanguageTag(c.tag), c.expected) << c.tag.toStdString();
}

// A tag's locale has exactly its language and country; anything unsupported becomes en_US.
TEST(AppLocaleResolver, LocaleOfTag) {
    EXPECT_EQ(AppLocaleResolver::localeOfTag("zh_TW"), (LocaleId{"zh", "", "TW"}));
    EXPECT_EQ(AppLocaleResolver::localeOfTag("es_ES"), (LocaleId{"es", "", "ES"}));
    EXPECT_EQ(AppLocaleResolver::localeOfTag("de_DE"), (LocaleId{"en", "", "US"}));
    EXPECT_EQ(AppLocaleResolver::localeOfTag("fr"), (LocaleId{"en", "", "US"}));
    EXPECT_EQ(SupportedLanguages::appLocaleOf("fr_FR"), (LocaleId{"fr", "", "FR"}));
    EXPECT_FALSE(SupportedLanguages::appLocaleOf("fr").has_value());
    EXPECT_FALSE(SupportedLanguages::appLocaleOf("a_b_c").has_value());
}
