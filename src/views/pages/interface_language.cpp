/*
 * Answers the pages' language questions from the translation tables and passes a language change
 * to one replaceable function, which setApplier has to supply before apply has any effect.
 */
#include "views/pages/interface_language.h"

#include "l10n/app_translations.h"
#include "l10n/constants/supported_languages.h"

namespace korva {

namespace {
InterfaceLanguage::Applier& applier() {
    static InterfaceLanguage::Applier value;
    return value;
}
} // namespace

QStringList InterfaceLanguage::tags() {
    return AppTranslations::tags();
}

QString InterfaceLanguage::currentTag() {
    return AppTranslations::currentTag();
}

QString InterfaceLanguage::nativeName(const QString& tag) {
    return SupportedLanguages::appLanguageName(tag);
}

QCoro::Task<void> InterfaceLanguage::apply(QString tag) {
    // The copy lives in the coroutine, so replacing the applier during the wait cannot destroy the
    // function still running.
    const Applier apply = applier();
    if (apply)
        co_await apply(tag);
}

void InterfaceLanguage::setApplier(Applier value) {
    applier() = std::move(value);
}

} // namespace korva
