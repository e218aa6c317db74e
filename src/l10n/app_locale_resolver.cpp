/*
 * Turns a saved tag or the system's language list into one of the UI tags that
 * AppTranslations::tags() lists. System names are split by parseLanguageTag into a LocaleId, and
 * matchSupportedTag maps that to a supported tag or to none. A saved tag skips the system list,
 * but goes through the same matching when it is not a supported tag already.
 */
#include "l10n/app_locale_resolver.h"

#include "l10n/app_translations.h"

#include <QLocale>
#include <QRegularExpression>

namespace korva {

namespace {

bool isAlpha(const QString& s) {
    for (const QChar c : s)
        if (!((c >= QLatin1Char('a') && c <= QLatin1Char('z')) ||
              (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))))
            return false;
    return !s.isEmpty();
}

bool isDigits(const QString& s) {
    for (const QChar c : s)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    return !s.isEmpty();
}

} // namespace

bool AppLocaleResolver::isSupportedTag(const QString& tag) {
    return AppTranslations::tags().contains(tag);
}

QString AppLocaleResolver::resolveInitialTag(const std::optional<QString>& savedTag,
                                             const QList<LocaleId>& systemLocales) {
    // Only an absent saved tag brings in the system locales. A saved tag that matches nothing,
    // such as "de_DE", gives en_US even on a French system.
    if (!savedTag)
        return resolveFromSystem(systemLocales);
    return normalizeSavedTag(*savedTag);
}

QString AppLocaleResolver::resolveFromSystem(const QList<LocaleId>& locales) {
    for (const LocaleId& locale : locales)
        if (const auto tag = matchSupportedTag(locale))
            return *tag;
    return kDefaultTag;
}

QString AppLocaleResolver::normalizeSavedTag(const QString& tag) {
    if (isSupportedTag(tag))
        return tag;
    const QStringList parts = tag.split(QLatin1Char('_'));
    if (parts.first().isEmpty())
        return kDefaultTag;
    // "fr_CA" is split into fr and CA and becomes fr_FR; "fr" alone gets there with an empty
    // country.
    const LocaleId locale{parts.at(0), QString(), parts.size() >= 2 ? parts.at(1) : QString()};
    return matchSupportedTag(locale).value_or(kDefaultTag);
}

std::optional<QString> AppLocaleResolver::matchSupportedTag(const LocaleId& locale) {
    const QString language = locale.language.toLower();
    const QString script = locale.script.toLower();
    const QString country = locale.country.toUpper();
    if (language == QLatin1String("zh")) {
        // The script decides before the country: zh-Hans-HK gives zh_CN, while zh-HK without a
        // script gives zh_TW.
        if (script == QLatin1String("hant"))
            return QStringLiteral("zh_TW");
        if (script == QLatin1String("hans"))
            return QStringLiteral("zh_CN");
        if (country == QLatin1String("TW") || country == QLatin1String("HK") ||
            country == QLatin1String("MO"))
            return QStringLiteral("zh_TW");
        return QStringLiteral("zh_CN");
    }
    // The remaining languages match on the language alone, so en_GB gives en_US.
    if (language == QLatin1String("en"))
        return QStringLiteral("en_US");
    if (language == QLatin1String("fr"))
        return QStringLiteral("fr_FR");
    if (language == QLatin1String("es"))
        return QStringLiteral("es_ES");
    return std::nullopt;
}

LocaleId AppLocaleResolver::localeOfTag(const QString& tag) {
    // The fallback makes the dereference below valid: every tag in tags() has exactly two parts
    // joined by "_", which is what appLocaleOf needs. A new tag must keep that form.
    const QString supported = isSupportedTag(tag) ? tag : kDefaultTag;
    return *SupportedLanguages::appLocaleOf(supported);
}

QList<LocaleId> AppLocaleResolver::systemLocales() {
    return parseLanguageTags(QLocale::system().uiLanguages());
}

LocaleId AppLocaleResolver::parseLanguageTag(const QString& tag) {
    // POSIX names carry an encoding and a modifier: "zh_TW.UTF-8@radical".
    QString name = tag.trimmed();
    const qsizetype cut = name.indexOf(QRegularExpression(QStringLiteral("[.@]")));
    if (cut >= 0)
        name.truncate(cut);
    const QStringList subtags = name.split(QRegularExpression(QStringLiteral("[-_]")));
    LocaleId locale;
    locale.language = subtags.first();
    // Takes at most one script and then one region, and stops at the first subtag that fits
    // neither. "zh-Hant-HK" gives zh, Hant and HK; "es-419" gives es and 419; "de-1901" stops at
    // 1901, which has four characters but no letters.
    for (qsizetype i = 1; i < subtags.size(); ++i) {
        const QString& part = subtags.at(i);
        if (locale.script.isEmpty() && locale.country.isEmpty() && part.size() == 4 && isAlpha(part)) {
            locale.script = part;
        } else if (locale.country.isEmpty() &&
                   ((part.size() == 2 && isAlpha(part)) || (part.size() == 3 && isDigits(part)))) {
            locale.country = part;
            break;
        } else {
            break; // variants and extensions say nothing about the UI language
        }
    }
    return locale;
}

QList<LocaleId> AppLocaleResolver::parseLanguageTags(const QStringList& tags) {
    QList<LocaleId> locales;
    for (const QString& tag : tags)
        if (!tag.trimmed().isEmpty())
            locales.append(parseLanguageTag(tag));
    return locales;
}

} // namespace korva
