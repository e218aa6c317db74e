/*
 * Admits a media address only as an absolute http or https URL with a host, and both text forms
 * end in the same check.
 */
#include "views/chat/media_url_policy.h"

namespace korva {

bool MediaUrlPolicy::isAllowed(const QUrl& url) {
    if (!url.isValid() || url.isRelative() || url.host().isEmpty())
        return false;
    const QString scheme = url.scheme();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

bool MediaUrlPolicy::isAllowed(const QString& text) {
    return !toAllowedUrl(text).isEmpty();
}

QUrl MediaUrlPolicy::toAllowedUrl(const QString& text) {
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return {};
    // StrictMode makes malformed text an invalid URL instead of repairing it.
    const QUrl url(trimmed, QUrl::StrictMode);
    return isAllowed(url) ? url : QUrl();
}

} // namespace korva
