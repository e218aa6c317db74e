#pragma once

// A TLS server on 127.0.0.1 that runs on a thread of its own and gives every request the same
// prepared answer. For measuring the client alone: the fake back end runs on the UI thread,
// where its own work (encrypting a large answer) would count as the client's stall.

#include "support/server_thread.h"

#include <QByteArray>
#include <QString>

namespace korva::test {

class ThreadedAnswerServer {
public:
    // `body` goes out as a 200 answer with Content-Length and `contentType`.
    explicit ThreadedAnswerServer(QByteArray body, QByteArray contentType = "application/json");
    ~ThreadedAnswerServer();
    ThreadedAnswerServer(const ThreadedAnswerServer&) = delete;
    ThreadedAnswerServer& operator=(const ThreadedAnswerServer&) = delete;

    bool start(); // false when it cannot listen
    QString baseUrl() const;

private:
    class Listener;
    QByteArray _answer;
    ServerThread _thread;
};

} // namespace korva::test
