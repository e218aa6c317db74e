/*
 * Serves one prebuilt HTTP answer over TLS to each connection. The constructor joins head and body
 * into a single byte string, and start() hands a copy of it to a listener created through
 * ServerThread. On a connection, a complete request head sets the send position to 0, and the
 * socket's own report of written bytes then drives the rest of the answer out.
 */
#include "support/threaded_answer_server.h"

#include <QHostAddress>
#include <QSslSocket>
#include <QTcpServer>

#include <algorithm>

namespace korva::test {

class ThreadedAnswerServer::Listener : public QTcpServer {
public:
    explicit Listener(QByteArray answer)
        : _answer(std::move(answer)) {}

protected:
    void incomingConnection(qintptr descriptor) override {
        QSslSocket* socket = acceptTestTls(this, descriptor);
        if (!socket)
            return;
        // Shared pointers, because the lambdas below keep using both values after this function
        // has returned.
        auto request = std::make_shared<QByteArray>();
        // The answer goes out a piece at a time as the client takes it, so that the socket's
        // buffer of encrypted bytes never holds a second copy of a large answer.
        auto sent = std::make_shared<qsizetype>(-1);
        const auto sendMore = [this, socket, sent] {
            constexpr qsizetype kPiece = 256 * 1024;
            // A position of -1 means no request has come yet: the handshake also writes encrypted
            // bytes and so calls this early. A 600,000-byte answer goes out as 262,144, 262,144
            // and 75,712 bytes, each once less than 256 KiB is pending.
            while (*sent >= 0 && *sent < _answer.size() &&
                   socket->bytesToWrite() + socket->encryptedBytesToWrite() < kPiece) {
                const qsizetype n = std::min(kPiece, _answer.size() - *sent);
                socket->write(_answer.constData() + *sent, n);
                *sent += n;
            }
        };
        connect(socket, &QSslSocket::encryptedBytesWritten, socket, sendMore);
        connect(socket, &QSslSocket::readyRead, socket, [socket, request, sent, sendMore] {
            *request += socket->readAll();
            // A head may arrive split over several reads, so the bytes are gathered until its
            // blank line.
            if (!request->contains("\r\n\r\n"))
                return;
            request->clear();
            *sent = 0;
            sendMore();
        });
        connect(socket, &QSslSocket::disconnected, socket, &QObject::deleteLater);
        socket->startServerEncryption();
    }

private:
    QByteArray _answer;
};

ThreadedAnswerServer::ThreadedAnswerServer(QByteArray body, QByteArray contentType) {
    // The connection stays open after the answer, so Content-Length is what tells the client where
    // the body ends.
    _answer = "HTTP/1.1 200 OK\r\nContent-Type: " + contentType +
              "\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
}

ThreadedAnswerServer::~ThreadedAnswerServer() = default;

bool ThreadedAnswerServer::start() {
    return _thread.start([this]() -> QTcpServer* {
        auto* listener = new Listener(_answer);
        // Port 0 lets the system pick a free port.
        listener->listen(QHostAddress::LocalHost, 0);
        return listener;
    }) != 0;
}

QString ThreadedAnswerServer::baseUrl() const {
    return _thread.baseUrl();
}

} // namespace korva::test
