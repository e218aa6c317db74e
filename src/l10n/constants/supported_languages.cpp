/*
 * Holds the table of translation languages and, apart from it, the rules for the UI tags. The
 * table serves look-up by code and LanguageDetector, which scores a text by each row's ranges,
 * keywords and weight. The UI functions do not touch the table: they turn a tag into a translation
 * key, a translated name or a LocaleId. The two sets of codes differ in form, "zh-TW" in the table
 * against "zh_TW" for the UI.
 */
#include "l10n/constants/supported_languages.h"

#include "l10n/app_translations.h"

namespace korva {

namespace {

// These ranges are shared between rows and are built during static initialisation. Code in another
// file's static initialisers must not call all(), since the ranges may not exist yet.
const UnicodeRange kCjkUnified{0x4E00, 0x9FFF, QStringLiteral("CJK统一汉字")};
const UnicodeRange kLatinUpper{0x0041, 0x005A, QStringLiteral("大写拉丁字母A-Z")};
const UnicodeRange kLatinLower{0x0061, 0x007A, QStringLiteral("小写拉丁字母a-z")};
const UnicodeRange kLatinAccented{0x00C0, 0x00FF, QStringLiteral("带重音的拉丁字母")};

// Row order matters beyond the picker: LanguageDetector gives a tie to the earlier row. The weight
// multiplies a row's whole score, which is how the two Chinese rows are told apart. Three unified
// characters give zh 30 and zh-TW 27; eight of them plus one compatibility character give zh 80
// and zh-TW 81.
QList<LanguageInfo> buildTable() {
    return {
        {QStringLiteral("zh"),
         QStringLiteral("简体中文"),
         QStringLiteral("简体中文"),
         QStringLiteral("🇨🇳"),
         {kCjkUnified},
         10,
         std::nullopt},
        {QStringLiteral("en"),
         QStringLiteral("English"),
         QStringLiteral("English"),
         QStringLiteral("🇺🇸"),
         {kLatinUpper, kLatinLower},
         5,
         std::nullopt},
        {QStringLiteral("fr"),
         QStringLiteral("Français"),
         QStringLiteral("Français"),
         QStringLiteral("🇫🇷"),
         {kLatinAccented, {0x017F, 0x017F, QStringLiteral("长音符号")}},
         7,
         QStringList{QStringLiteral("le"), QStringLiteral("la"), QStringLiteral("les"), QStringLiteral("de"),
                     QStringLiteral("du"), QStringLiteral("des"), QStringLiteral("et"), QStringLiteral("est"),
                     QStringLiteral("que")}},
        {QStringLiteral("es"),
         QStringLiteral("Español"),
         QStringLiteral("Español"),
         QStringLiteral("🇪🇸"),
         {kLatinAccented, {0x00BF, 0x00BF, QStringLiteral("倒问号")}},
         7,
         QStringList{QStringLiteral("el"), QStringLiteral("la"), QStringLiteral("los"), QStringLiteral("las"),
                     QStringLiteral("de"), QStringLiteral("que"), QStringLiteral("y"), QStringLiteral("en"),
                     QStringLiteral("un"), QStringLiteral("una"), QStringLiteral("por"),
                     QStringLiteral("con"), QStringLiteral("para"), QStringLiteral("está")}},
        {QStringLiteral("zh-TW"),
         QStringLiteral("繁体中文"),
         QStringLiteral("繁體中文"),
         QStringLiteral("🇭🇰"),
         {kCjkUnified, {0xF900, 0xFAFF, QStringLiteral("CJK兼容汉字")}},
         9,
         std::nullopt},
        {QStringLiteral("id"),
         QStringLiteral("Bahasa Indonesia"),
         QStringLiteral("Bahasa Indonesia"),
         QStringLiteral("🇮🇩"),
         {kLatinUpper, kLatinLower},
         6,
         QStringList{QStringLiteral("yang"), QStringLiteral("dan"), QStringLiteral("dengan"),
                     QStringLiteral("untuk"), QStringLiteral("pada"), QStringLiteral("dari"),
                     QStringLiteral("ini"), QStringLiteral("itu"), QStringLiteral("adalah"),
                     QStringLiteral("di"), QStringLiteral("ke"), QStringLiteral("akan"),
                     QStringLiteral("tidak"), QStringLiteral("atau"), QStringLiteral("juga"),
                     QStringLiteral("saya")}},
        {QStringLiteral("ar"),
         QStringLiteral("العربية"),
         QStringLiteral("العربية"),
         QStringLiteral("🇸🇦"),
         {{0x0600, 0x06FF, QStringLiteral("阿拉伯字母")}, {0x0750, 0x077F, QStringLiteral("阿拉伯字母补充")}},
         15,
         std::nullopt},
    };
}

} // namespace

// Keywords that contain one another each count: "les" scores 2 in the fr row, for "le" and "les".
// Rows without keywords give 0, so their detection rests on the ranges alone.
int LanguageInfo::countKeywords(const QString& text) const {
    if (!keywords || keywords->isEmpty())
        return 0;
    const QString haystack = text.toLower();
    int count = 0;
    for (const QString& keyword : *keywords)
        if (haystack.contains(keyword.toLower()))
            ++count;
    return count;
}

const QList<LanguageInfo>& SupportedLanguages::all() {
    // Built on the first call and kept until the program ends, so callers may hold the reference.
    static const QList<LanguageInfo> table = buildTable();
    return table;
}

std::optional<LanguageInfo> SupportedLanguages::getByCode(const QString& code) {
    // Returns a copy of the row. A UI tag such as "zh_TW" finds nothing here, because the table
    // spells it "zh-TW".
    for (const LanguageInfo& info : all())
        if (info.code == code)
            return info;
    return std::nullopt;
}

QString SupportedLanguages::getNativeNameByCode(const QString& code) {
    const auto info = getByCode(code);
    return info ? info->nativeName : QStringLiteral("Unknown");
}

QString SupportedLanguages::appLanguageKey(const QString& uiTag) {
    if (uiTag == QLatin1String("zh_TW"))
        return QStringLiteral("languageZhHant");
    if (uiTag == QLatin1String("en_US"))
        return QStringLiteral("languageEnglish");
    if (uiTag == QLatin1String("fr_FR"))
        return QStringLiteral("languageFrench");
    if (uiTag == QLatin1String("es_ES"))
        return QStringLiteral("languageSpanish");
    // zh_CN has no branch of its own and ends here together with unknown tags.
    return QStringLiteral("languageZhHans");
}

QString SupportedLanguages::appLanguageName(const QString& uiTag) {
    return AppTranslations::tr(appLanguageKey(uiTag));
}

std::optional<LocaleId> SupportedLanguages::appLocaleOf(const QString& uiTag) {
    const QStringList parts = uiTag.split(QLatin1Char('_'));
    // Only the number of parts is tested, not whether the tag is supported; localeOfTag does that
    // before it calls. "zh" has one part and "zh_Hant_TW" three, so both give none.
    if (parts.size() != 2)
        return std::nullopt;
    return LocaleId{parts.at(0), QString(), parts.at(1)};
}

} // namespace korva
