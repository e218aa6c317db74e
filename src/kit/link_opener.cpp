/*
 * Turns link text into a web URL and hands it to the desktop, or to a handler set in its place.
 * openOrToast() builds on openInBrowser() and shows a notice when that fails.
 */
#include "kit/link_opener.h"

#include "kit/message_bar.h"
#include "l10n/app_translations.h"
#include "utils/logger.h"

#include <QDesktopServices>

namespace korva {

namespace {

// While this is empty, openDesktop() uses the desktop service.
LinkOpener::UrlHandler& handlerOverride() {
    static LinkOpener::UrlHandler handler;
    return handler;
}

// The desktop hands the URL to the handler registered for its scheme, without a shell, so
// nothing in a link is ever run as a command.
bool openDesktop(const QUrl& url) {
    if (const auto& handler = handlerOverride())
        return handler(url);
    return QDesktopServices::openUrl(url);
}

} // namespace

QString LinkOpener::normalizeLink(const QString& link) {
    const QString trimmed = link.trimmed();
    if (trimmed.startsWith(QLatin1String("http://")) || trimmed.startsWith(QLatin1String("https://")))
        return trimmed;
    return QStringLiteral("https://") + trimmed;
}

QCoro::Task<bool> LinkOpener::openInBrowser(QString link) {
    const QUrl url(normalizeLink(link));
    const QString scheme = url.scheme();
    // Checked again on the parsed URL, so only http and https reach the handler.
    if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        co_return false;
    co_return openDesktop(url);
}

QCoro::Task<void> LinkOpener::openOrToast(QString link) {
    bool opened = false;
    try {
        opened = co_await openInBrowser(std::move(link));
    } catch (...) {
        // An exception counts as a failed opening and ends in the same notice instead of reaching
        // the caller.
        opened = false;
    }
    if (!opened)
        MessageBar::showIn(MessageBar::targetWindow(),
                           AppTranslations::tr(QStringLiteral("browserOpenFailed")), kFailureNoticeDuration);
}

void LinkOpener::setUrlHandlerForTesting(UrlHandler handler) {
    handlerOverride() = std::move(handler);
}

} // namespace korva
