#pragma once

#include "core/api_response.h"
#include "core/client_error.h"
#include "network/api_target.h"

#include <QByteArray>
#include <QCoroTask>
#include <QDeadlineTimer>
#include <QList>
#include <QPair>
#include <QSharedPointer>
#include <QUrl>

#include <chrono>
#include <optional>

class QNetworkAccessManager;
class QThreadPool;

namespace korva {

// One attempt as the HTTP client sends it.
struct HttpAttempt {
    QByteArray method;
    QUrl url;
    QList<QPair<QByteArray, QByteArray>> headers;
    ApiTask body = PlainTask{};
    std::chrono::milliseconds connectTimeout{5000};
    std::optional<std::chrono::milliseconds> sendTimeout;
    std::chrono::milliseconds receiveTimeout{15000};
    bool followRedirects = true;
    int maxRedirects = 5;
    // Cancels the attempt when it passes (the query road's overall limit, counted from
    // before the wait for a connection).
    std::optional<QDeadlineTimer> deadline;
    // Cancels the attempt this long after it is sent (the ordinary road's overall limit).
    std::optional<std::chrono::milliseconds> overallLimit;
    // Quiet time while the request goes out, started again by every piece of it sent: a large
    // upload over a slow line may take long, but not stand still. Takes sendTimeout's place.
    std::optional<std::chrono::milliseconds> sendStallTimeout;
    // Cancels the attempt this long after the whole request is out (an upload's answer).
    std::optional<std::chrono::milliseconds> answerLimit;
    // A longer answer body is aborted while it arrives.
    qint64 maxAnswerBytes = kMaxAnswerBytes;
    // Marks the answer as coming from a chat path.
    bool chatPath = false;
};

struct HttpOutcome {
    std::optional<ApiResponse> response; // status 200..299
    std::optional<ClientError> error;
    bool deadlineExpired = false; // the attempt was cancelled by its deadline
};

// Sends one attempt and waits for it. Time-outs are told apart by phase with own timers:
// connect (until TLS is up or the request starts going out), send (until the request is
// out, or quiet time while it goes out), receive (quiet time while waiting for the answer).
// A redirect is followed only to the first URL's scheme, host and port, at most maxRedirects
// hops, each sent anew with the same method and body; a request other than GET or HEAD
// follows only 307 and 308. One not followed comes back as a bad response with its status.
// Certificate errors are never ignored.
QCoro::Task<HttpOutcome> sendHttpAttempt(QNetworkAccessManager& nam, HttpAttempt attempt);

// Decodes a body: JSON when the content type names JSON and it parses, else text; empty is absent.
// A large body is decoded on a thread of `pool` (the shared pool when none is given); `held`
// keeps the memory that `bytes` points into, if it does not own it, until then.
QCoro::Task<ResponseBody> decodeResponseBody(QByteArray bytes, QByteArray contentType,
                                             QThreadPool* pool = nullptr, QSharedPointer<char> held = {});

// The base name of a file, without any folder part ("/" or "\").
QString uploadBaseName(const QString& fileName);

} // namespace korva
