#pragma once

#include <QCoroTask>
#include <QString>
#include <QUrl>

#include <chrono>
#include <functional>

namespace korva {

// Opens web links in the system's default browser.
class LinkOpener {
public:
    // Hands a URL to the system; true when that started. Tests replace it.
    using UrlHandler = std::function<bool(const QUrl&)>;

    static constexpr std::chrono::milliseconds kFailureNoticeDuration{2000};

    // Trimmed; "https://" in front unless it starts with "http://" or "https://" (case-sensitive).
    static QString normalizeLink(const QString& link);

    // Only http and https URLs are handed on, and never through a command interpreter.
    static QCoro::Task<bool> openInBrowser(QString link);
    // On failure, a message bar with "browserOpenFailed" at the bottom of the window. Never throws.
    static QCoro::Task<void> openOrToast(QString link);

    // An empty handler restores the desktop's.
    static void setUrlHandlerForTesting(UrlHandler handler);
};

} // namespace korva
