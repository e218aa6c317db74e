#pragma once

// The interface-language switch as the pages reach it; the composition root supplies it.

#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <functional>

namespace korva {

class InterfaceLanguage {
public:
    using Applier = std::function<QCoro::Task<void>(QString tag)>;

    // "zh_CN", "zh_TW", "en_US", "fr_FR", "es_ES".
    static QStringList tags();
    static QString currentTag();
    // The native name of a tag, the same in every interface language.
    static QString nativeName(const QString& tag);
    // Stores the choice, switches the language and has every page re-read its texts.
    static QCoro::Task<void> apply(QString tag);
    static void setApplier(Applier applier);
};

} // namespace korva
