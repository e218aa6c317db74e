#include "app/app_language_switch.h"

#include "l10n/app_fonts.h"
#include "l10n/app_locale_resolver.h"
#include "l10n/app_translations.h"
#include "storage/storage_service.h"

#include <QApplication>
#include <QEvent>
#include <QWidget>

namespace korva {

namespace {

// Qt hands LanguageChange on from a widget to its children, so the top-level widgets are
// enough; each widget re-reads its texts in changeEvent.
void rebuildWidgets() {
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return;
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (QWidget* window : windows) {
        if (window->windowType() == Qt::Desktop)
            continue;
        QEvent event(QEvent::LanguageChange);
        QCoreApplication::sendEvent(window, &event);
    }
}

// A stored value of the wrong shape counts as no choice.
std::optional<QString> storedTag() {
    return StorageService::localeOrNone();
}

} // namespace

AppLanguageSwitch& AppLanguageSwitch::instance() {
    static AppLanguageSwitch* theInstance = new AppLanguageSwitch();
    return *theInstance;
}

QString AppLanguageSwitch::currentTag() {
    if (AppTranslations::hasCurrentTag()) {
        const QString tag = AppTranslations::currentTag();
        const QStringList parts = tag.split(QLatin1Char('_'));
        const LocaleId locale{parts.at(0), QString(), parts.size() >= 2 ? parts.at(1) : QString()};
        if (const auto supported = AppLocaleResolver::matchSupportedTag(locale))
            return *supported;
    }
    return AppLocaleResolver::resolveInitialTag(storedTag(), AppLocaleResolver::systemLocales());
}

QCoro::Task<void> AppLanguageSwitch::apply(QString tag) {
    const LocaleId locale = AppLocaleResolver::localeOfTag(tag);
    // The locale switches only once the store has taken the choice.
    StorageService::saveLocale(locale.language, locale.country);
    AppTranslations::setCurrentTag(locale.tag());
    applyUiFont(locale.tag());
    rebuildWidgets();
    instance().raiseRevision();
    co_return;
}

QString AppLanguageSwitch::installInitialLocale() {
    const QString tag = AppLocaleResolver::localeOfTag(AppLocaleResolver::resolveInitialTag(
                                                           storedTag(), AppLocaleResolver::systemLocales()))
                            .tag();
    AppTranslations::setCurrentTag(tag);
    applyUiFont(tag);
    return tag;
}

void AppLanguageSwitch::raiseRevision() {
    ++_revision;
    Q_EMIT revisionChanged(_revision);
}

} // namespace korva
