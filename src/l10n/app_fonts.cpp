/*
 * Sets the application font to suit a UI tag: applyUiFont takes the preference list for that tag,
 * keeps the families the system has installed, and puts them on a copy of the current font.
 */
#include "l10n/app_fonts.h"

#include <QFont>
#include <QFontDatabase>
#include <QGuiApplication>

namespace korva {

QStringList fontFamiliesForTag(const QString& tag) {
    if (tag == QLatin1String("zh_CN"))
        return {QStringLiteral("Microsoft YaHei UI"), QStringLiteral("Noto Sans CJK SC"),
                QStringLiteral("Source Han Sans SC"), QStringLiteral("WenQuanYi Micro Hei"),
                QStringLiteral("Droid Sans Fallback")};
    if (tag == QLatin1String("zh_TW"))
        return {QStringLiteral("Microsoft JhengHei UI"), QStringLiteral("Noto Sans CJK TC"),
                QStringLiteral("Source Han Sans TC"), QStringLiteral("WenQuanYi Micro Hei"),
                QStringLiteral("Droid Sans Fallback")};
    // Latin UI languages still show Chinese customer names; give those Simplified shapes.
    return {QStringLiteral("Segoe UI"),           QStringLiteral("Noto Sans"),
            QStringLiteral("DejaVu Sans"),        QStringLiteral("Microsoft YaHei UI"),
            QStringLiteral("Noto Sans CJK SC"),   QStringLiteral("WenQuanYi Micro Hei"),
            QStringLiteral("Droid Sans Fallback")};
}

QStringList installedFontFamiliesForTag(const QString& tag) {
    const QStringList installed = QFontDatabase::families();
    QStringList families;
    // Runs over the preferred list, not the installed one, so the order of preference survives the
    // filter.
    for (const QString& family : fontFamiliesForTag(tag))
        if (installed.contains(family, Qt::CaseInsensitive))
            families.append(family);
    return families;
}

void applyUiFont(const QString& tag) {
    // The cast gives null both when no application object exists yet and when it is a plain
    // QCoreApplication; the font calls below need a GUI application.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return;
    const QStringList families = installedFontFamiliesForTag(tag);
    if (families.isEmpty())
        return;
    // Starting from the current font keeps its size and weight; only the families change.
    QFont font = QGuiApplication::font();
    font.setFamilies(families);
    QGuiApplication::setFont(font);
}

} // namespace korva
