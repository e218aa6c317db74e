#pragma once

#include "l10n/constants/supported_languages.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace korva {

// Picks the UI locale: the stored choice, else the first supported system locale, else en_US.
class AppLocaleResolver {
public:
    static inline const QString kDefaultTag = QStringLiteral("en_US");

    static bool isSupportedTag(const QString& tag);

    static QString resolveInitialTag(const std::optional<QString>& savedTag,
                                     const QList<LocaleId>& systemLocales);
    static QString resolveFromSystem(const QList<LocaleId>& locales);
    static QString normalizeSavedTag(const QString& tag);
    static std::optional<QString> matchSupportedTag(const LocaleId& locale);
    // The locale of a supported tag, else that of en_US.
    static LocaleId localeOfTag(const QString& tag);

    // The operating system's preferred UI languages, in order, split by our own rules.
    static QList<LocaleId> systemLocales();
    // Splits BCP 47 tags ("zh-Hant-HK") or POSIX names ("zh_HK.UTF-8"): language, then an
    // optional four-letter script, then an optional region (two letters or three digits).
    static LocaleId parseLanguageTag(const QString& tag);
    static QList<LocaleId> parseLanguageTags(const QStringList& tags);
};

} // namespace korva
