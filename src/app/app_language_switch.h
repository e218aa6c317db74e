#pragma once

#include <QCoroTask>
#include <QObject>
#include <QString>

namespace korva {

// The current UI language and its change at run time. Views that cache translated texts
// outside a widget's LanguageChange handling rebuild on `revision`.
class AppLanguageSwitch : public QObject {
    Q_OBJECT
    Q_PROPERTY(int revision READ revision NOTIFY revisionChanged)

public:
    static AppLanguageSwitch& instance();

    int revision() const { return _revision; }

    // The tag of the current UI locale when it is supported, else the one resolved from
    // the stored choice and the system's locales.
    static QString currentTag();

    // Stores the tag's locale (an unsupported tag becomes en_US), switches the UI locale
    // and its font, has every widget re-read its texts and raises `revision`.
    static QCoro::Task<void> apply(QString tag);

    // Start-up, before the first widget: the stored choice, else the system's locales; sets the locale and
    // the font without storing anything. Returns the tag.
    static QString installInitialLocale();

Q_SIGNALS:
    void revisionChanged(int revision);

private:
    AppLanguageSwitch() = default;
    void raiseRevision();

    int _revision = 0;
};

} // namespace korva
