#pragma once

// A TLS server on 127.0.0.1, on a thread of its own, that takes a request's body slowly: a
// piece at a time with a pause between pieces, as a slow line would, and answers once the
// whole body is in. It can also stop reading part way and never answer (a stalled line).
// TCP's own flow control then holds the client's sending back.

#include "support/server_thread.h"

#include <QByteArray>
#include <QString>

#include <atomic>
#include <chrono>
#include <optional>

namespace korva::test {

class ThrottledUploadServer {
public:
    struct Pace {
        qint64 pieceBytes = 32 * 1024;
        std::chrono::milliseconds every{25};
        // Stops reading once this much of the body is in, and never answers.
        std::optional<qint64> stallAfter;
    };

    // `answer` goes out as a 200 JSON answer once the request's body is in.
    ThrottledUploadServer(Pace pace, QByteArray answer);
    ~ThrottledUploadServer();
    ThrottledUploadServer(const ThrottledUploadServer&) = delete;
    ThrottledUploadServer& operator=(const ThrottledUploadServer&) = delete;

    bool start(); // false when it cannot listen
    QString baseUrl() const;

    // Of the last request: body bytes taken in, the time from its first body byte to its last,
    // and whether the answer went out.
    qint64 bodyBytes() const { return _bodyBytes; }
    qint64 bodyMs() const { return _bodyMs; }
    bool answered() const { return _answered; }

private:
    class Listener;
    Pace _pace;
    QByteArray _answer;
    std::atomic<qint64> _bodyBytes{0};
    std::atomic<qint64> _bodyMs{0};
    std::atomic<bool> _answered{false};
    ServerThread _thread; // last: its listener, which uses the fields above, goes first
};

} // namespace korva::test
