#pragma once

#include <QString>
#include <QUrl>

namespace korva {

// Media addresses come from message data, so only web addresses are ever fetched, shown or
// played: http or https with a host. Anything else (file:, data:, lavfi:, relative paths)
// counts as no address and shows the failed state.
class MediaUrlPolicy {
public:
    static bool isAllowed(const QUrl& url);
    static bool isAllowed(const QString& text);
    // The address as a URL, or an empty URL when it is not allowed.
    static QUrl toAllowedUrl(const QString& text);
};

} // namespace korva
