#pragma once

#include <QString>

#include <optional>

namespace korva {

// The account links of the profile and settings pages and the application's package
// information; compiled in.
class AppLinks {
public:
    static QString webConsole();
    static QString privacyPage();
    // The WhatsApp chat with the support line (the side rail opens it too).
    static QString supportChat();

    // A link as shown to the agent: host and path without the scheme, and without a closing
    // "/" when dropTrailingSlash is set.
    static QString displayText(const QString& link, bool dropTrailingSlash);
};

struct PackageInfo {
    QString version;
    QString buildNumber;

    // What the platform reports; none when it cannot tell.
    static std::optional<PackageInfo> current();
    // "2.0.2+2070"; "—" for no information.
    static QString versionText(const std::optional<PackageInfo>& info);
};

} // namespace korva
