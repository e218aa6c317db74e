/*
 * Takes an upload at a set pace over TLS and measures it. A timer on each connection reads at most
 * one piece per tick, first gathering the request head, then counting body bytes against
 * Content-Length, and at the end writes the prepared answer. A small kernel receive buffer
 * together with Qt's capped read buffer leaves the unread rest with the client. Progress goes into
 * the outer object's atomics, which another thread can read while the upload runs.
 */
#include "support/throttled_upload_server.h"

#include <QElapsedTimer>
#include <QSslSocket>
#include <QTcpServer>
#include <QTimer>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace korva::test {

namespace {

// Splitting at '\n' leaves a '\r' on each line, which trimmed() drops: "Content-Length: 1200\r"
// gives 1200. Without the header, or with a value that is no number, the result is 0, and the
// request then counts as complete once its head is in.
qint64 contentLength(const QByteArray& head) {
    for (const QByteArray& line : head.split('\n')) {
        const qsizetype colon = line.indexOf(':');
        if (colon > 0 && line.left(colon).trimmed().toLower() == "content-length")
            return line.mid(colon + 1).trimmed().toLongLong();
    }
    return 0;
}

} // namespace

class ThrottledUploadServer::Listener : public QTcpServer {
public:
    explicit Listener(ThrottledUploadServer& server)
        : _server(server) {}

    // Listens with a small receive window, which the connections inherit: what the client
    // sends waits in its own buffers, not in ours.
    bool listenWithSmallWindow() {
        // The socket is made by hand because the buffer size has to be set before listen() for
        // accepted connections to start with it.
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0)
            return false;
        const int window = int(_server._pace.pieceBytes);
        ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &window, sizeof window);
        // The port stays 0, so the system picks a free one.
        sockaddr_in at{};
        at.sin_family = AF_INET;
        at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof at;
        if (::bind(fd, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0 || ::listen(fd, 8) != 0 ||
            ::getsockname(fd, reinterpret_cast<sockaddr*>(&at), &length) != 0 || !setSocketDescriptor(fd)) {
            ::close(fd);
            return false;
        }
        // From here the QTcpServer owns the descriptor; only the failure path closes it here.
        return true;
    }

protected:
    void incomingConnection(qintptr descriptor) override {
        QSslSocket* socket = acceptTestTls(this, descriptor);
        if (!socket)
            return;
        // Qt stops reading from the connection once this much waits unread.
        socket->setReadBufferSize(_server._pace.pieceBytes);
        // A new connection starts the figures afresh, so they describe the latest one.
        _server._bodyBytes = 0;
        _server._bodyMs = 0;
        _server._answered = false;

        struct Progress {
            QByteArray head;
            bool inBody = false;
            qint64 length = 0;
            qint64 taken = 0;
            QElapsedTimer clock;
        };
        auto progress = std::make_shared<Progress>();
        // A child of the socket, so it goes when the socket is deleted.
        auto* ticker = new QTimer(socket);
        ticker->setInterval(_server._pace.every);
        connect(ticker, &QTimer::timeout, socket, [this, socket, ticker, progress] {
            const Pace& pace = _server._pace;
            // This sets the rate: 32 KiB every 25 ms is 40 pieces a second, at most 1.25 MiB/s.
            QByteArray got = socket->read(pace.pieceBytes);
            if (got.isEmpty())
                return;
            if (!progress->inBody) {
                progress->head += got;
                const qsizetype end = progress->head.indexOf("\r\n\r\n");
                if (end < 0)
                    return;
                // The piece that completes the head may already hold the first body bytes; they
                // are kept and counted below. The clock starts with this piece too.
                got = progress->head.mid(end + 4);
                progress->length = contentLength(progress->head.left(end));
                progress->inBody = true;
                progress->clock.start();
            }
            progress->taken += got.size();
            _server._bodyBytes = progress->taken;
            _server._bodyMs = progress->clock.elapsed();
            // Tested before completion, so a limit equal to the body's length still stalls. The
            // count may pass the limit by part of a piece. The socket stays open but unread, which
            // is what holds the client up.
            if (pace.stallAfter && progress->taken >= *pace.stallAfter) {
                ticker->stop();
                return;
            }
            if (progress->taken < progress->length)
                return;
            // With the timer stopped, a connection gets one answer at most.
            ticker->stop();
            socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " +
                          QByteArray::number(_server._answer.size()) + "\r\n\r\n" + _server._answer);
            _server._answered = true;
        });
        // Reading starts only after the handshake, when there is decrypted data to take.
        connect(socket, &QSslSocket::encrypted, ticker, qOverload<>(&QTimer::start));
        connect(socket, &QSslSocket::disconnected, socket, &QObject::deleteLater);
        socket->startServerEncryption();
    }

private:
    ThrottledUploadServer& _server;
};

ThrottledUploadServer::ThrottledUploadServer(Pace pace, QByteArray answer)
    : _pace(pace)
    , _answer(std::move(answer)) {}

ThrottledUploadServer::~ThrottledUploadServer() = default;

bool ThrottledUploadServer::start() {
    return _thread.start([this]() -> QTcpServer* {
        auto* listener = new Listener(*this);
        listener->listenWithSmallWindow();
        return listener;
    }) != 0;
}

QString ThrottledUploadServer::baseUrl() const {
    return _thread.baseUrl();
}

} // namespace korva::test
