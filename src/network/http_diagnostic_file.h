#pragma once

#include "core/api_response.h"
#include "core/client_error.h"

#include <QByteArray>
#include <QFuture>
#include <QString>
#include <QUrl>

#include <memory>
#include <optional>

class QThread;
class QObject;

namespace korva {

// The HTTP diagnostic log "korva-http-diag.log": one entry per request, answer and failure.
// Entries are written strictly in the order of append() on one worker thread. The worker takes
// everything queued at once: it reads the file, appends the entries (trimming after each as
// the size rule says) and replaces the file. A failed write fails only its own entries.
// At most `maxBacklog` entries wait; past that the oldest is dropped (its future gives false)
// and the log says how many were. So closing it never waits for more than one write.
class HttpDiagnosticFile {
public:
    static constexpr const char* kFileName = "korva-http-diag.log";
    static constexpr qsizetype kMaxChars = 262144;
    static constexpr qsizetype kKeptChars = 131072;
    static constexpr int kMaxBacklog = 1000; // about what the file keeps
    // The most the log takes of an answer's "code".
    static constexpr qsizetype kMaxCodeChars = 64;

    // The file lives in `directory`, or in the application's data folder when it is empty.
    explicit HttpDiagnosticFile(QString directory = {}, int maxBacklog = kMaxBacklog);
    ~HttpDiagnosticFile(); // writes what is queued, then stops the worker
    HttpDiagnosticFile(const HttpDiagnosticFile&) = delete;
    HttpDiagnosticFile& operator=(const HttpDiagnosticFile&) = delete;

    // The process-wide log.
    static std::shared_ptr<HttpDiagnosticFile> instance();

    QString filePath() const;
    // Queues one entry; the future gives true once it is written, false when the write failed.
    QFuture<bool> append(const QString& line);
    // Completes when everything queued so far has been written.
    QFuture<bool> flush();

    // Texts of the HTTP client's three hooks.
    static QString requestText(const QByteArray& method, const QUrl& url);
    static QString responseText(const QByteArray& method, const QUrl& url, const ApiResponse& response,
                                const std::optional<QByteArray>& authorization);
    static QString errorText(const ClientError& error, const std::optional<QByteArray>& authorization);

    // The path with the ids after "api", "didoduvu", "requests", "conversations", "instances"
    // and "by-lead" masked as "***"; no query.
    static QString diagnosticPath(const QUrl& url);
    // "none", "jwt-prefix", "bearer" or "raw".
    static QString authFormat(const std::optional<QByteArray>& authorization);
    // "yes" when the body names a channel, else "no".
    static QString channelPresence(const ResponseBody& body);

private:
    struct Queue;
    void _drain();

    QString _directory;
    std::shared_ptr<Queue> _queue;
    QThread* _thread;
    QObject* _worker;
};

// Appends tag + ": " + text to the process-wide log and never waits for it.
void defaultDiagnosticLogger(const QString& tag, const QString& text);

} // namespace korva
