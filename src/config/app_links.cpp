/*
 * Supplies fixed account links, their short display form and the build's version text. The console
 * address follows the configured host, while the other two links are independent of it.
 */
#include "config/app_links.h"

#include "config/app_config.h"

#include <QUrl>

namespace korva {

QString AppLinks::webConsole() {
    return QStringLiteral("https://admin.") + AppConfig::host() + QStringLiteral("/console");
}

QString AppLinks::privacyPage() {
    return QStringLiteral("https://www.korva.app/privacy/");
}

QString AppLinks::supportChat() {
    return QStringLiteral("https://wa.me/6580000000");
}

QString AppLinks::displayText(const QString& link, bool dropTrailingSlash) {
    const QUrl url(link);
    // Text without a scheme parses with an empty host and is shown unchanged. Otherwise port,
    // query and fragment are left out along with the scheme.
    QString shown = url.isValid() && !url.host().isEmpty() ? url.host() + url.path() : link;
    if (dropTrailingSlash && shown.endsWith(QLatin1Char('/')))
        shown.chop(1);
    return shown;
}

std::optional<PackageInfo> PackageInfo::current() {
    const QString version = QStringLiteral(KORVA_VERSION);
    const QString build = QStringLiteral(KORVA_BUILD_NUMBER);
    // Only the version decides whether there is information; an empty build number is kept and
    // versionText then omits the "+".
    if (version.isEmpty())
        return std::nullopt;
    return PackageInfo{version, build};
}

QString PackageInfo::versionText(const std::optional<PackageInfo>& info) {
    if (!info)
        return QStringLiteral("—");
    return info->buildNumber.isEmpty() ? info->version : info->version + QLatin1Char('+') + info->buildNumber;
}

} // namespace korva
