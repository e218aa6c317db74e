#pragma once

#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

namespace korva {

// The translation table: five UI locales with the same keys. A key is looked up in the
// current locale, then in zh_CN; a key found in neither is shown as itself.
// The tables are the compiled Qt Linguist files under ":/i18n/korva_<tag>.qm", one
// id-based message per key.
class AppTranslations {
public:
    // "zh_CN", "zh_TW", "en_US", "fr_FR", "es_ES", in this order.
    static QStringList tags();
    // The current UI tag; "en_US" until one is set.
    static QString currentTag();
    static bool hasCurrentTag();
    static void setCurrentTag(const QString& tag);

    static QString tr(const QString& key);
    // A key as the code spells it (ASCII).
    static QString tr(const char* key);
    // Replaces every "@" + name with the parameter's value.
    static QString tr(const QString& key, const QMap<QString, QString>& params);
    // The text of a key in one locale only; none when that table lacks the key.
    static std::optional<QString> lookup(const QString& tag, const QString& key);
    static QStringList keys(const QString& tag);

    // One pass over the text: "@name" becomes the value of the longest matching parameter.
    // "%@name" is another placeholder form and stays as it is; filled values are not
    // scanned again.
    static QString fillParams(const QString& text, const QMap<QString, QString>& params);
};

} // namespace korva
