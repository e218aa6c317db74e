/*
 * Answers HTTP requests, over TLS or plain, from a table of files whose flags choose normal or
 * faulty behaviour. Each accepted socket gets a buffer in _pending, which collects bytes until the
 * request head is complete; the request is then parsed, recorded and answered. Most answers close
 * the connection, while endless ones are fed by a timer. A socket's entry lives until it
 * disconnects, so _pending also serves as the list of open connections.
 */
#include "kit/fake_media_server.h"

#include "kit/test_ca.h"

#include <QHostAddress>
#include <QSslSocket>
#include <QTimer>
#include <QUrl>

namespace korva::test {

// Names compare without regard to case, and a repeated header yields its last value. A missing one
// yields an empty array, so use hasHeader() to tell it from an empty value.
QByteArray MediaRequest::header(const QByteArray& name) const {
    QByteArray value;
    for (const auto& [key, v] : headers)
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            value = v;
    return value;
}

bool MediaRequest::hasHeader(const QByteArray& name) const {
    for (const auto& [key, v] : headers)
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

FakeMediaServer::FakeMediaServer(bool tls)
    : _tls(tls) {}

FakeMediaServer::~FakeMediaServer() {
    const auto sockets = _pending.keys();
    for (QTcpSocket* s : sockets) {
        // Without this, abort() could run the disconnected handler, which calls deleteLater() on
        // the socket about to be deleted here.
        QObject::disconnect(s, nullptr, this, nullptr);
        s->abort();
        delete s;
    }
    close();
}

bool FakeMediaServer::start() {
    // Fetches the CA before listening, so that any set-up it does on first use is not left to the
    // first connection.
    if (_tls)
        (void)TestCa::instance();
    return listen(QHostAddress::LocalHost, 0);
}

QString FakeMediaServer::url(const QString& pathAndQuery) const {
    return QStringLiteral("%1://127.0.0.1:%2%3")
        .arg(_tls ? QStringLiteral("https") : QStringLiteral("http"))
        .arg(serverPort())
        .arg(pathAndQuery);
}

QList<MediaRequest> FakeMediaServer::requestsTo(const QByteArray& method, const QString& path) const {
    QList<MediaRequest> out;
    for (const auto& r : _requests)
        if (r.method == method && r.path == path)
            out.append(r);
    return out;
}

int FakeMediaServer::count(const QByteArray& method, const QString& path) const {
    return static_cast<int>(requestsTo(method, path).size());
}

// Keeps one entry per GET in order of arrival; a request without a Range header adds an empty one.
QList<QByteArray> FakeMediaServer::rangesOf(const QString& path) const {
    QList<QByteArray> out;
    for (const auto& r : requestsTo("GET", path))
        out.append(r.header("Range"));
    return out;
}

int FakeMediaServer::openConnections() const {
    return static_cast<int>(_pending.size());
}

void FakeMediaServer::incomingConnection(qintptr handle) {
    QTcpSocket* socket = nullptr;
    if (_tls) {
        auto* ssl = new QSslSocket(this);
        ssl->setSslConfiguration(TestCa::instance().serverConfiguration());
        socket = ssl;
    } else {
        socket = new QTcpSocket(this);
    }
    if (!socket->setSocketDescriptor(handle)) {
        delete socket;
        return;
    }
    // The entry must exist and the signals be connected before encryption starts, so that no data
    // or disconnect goes unnoticed.
    _pending.insert(socket, {});
    connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadable(socket); });
    connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
        _pending.remove(socket);
        socket->deleteLater();
    });
    if (_tls)
        static_cast<QSslSocket*>(socket)->startServerEncryption();
}

void FakeMediaServer::onReadable(QTcpSocket* socket) {
    QByteArray& buffer = _pending[socket];
    buffer += socket->readAll();
    // A head may arrive in several pieces; until its blank line is there, the bytes stay buffered
    // for the next readyRead.
    const qsizetype end = buffer.indexOf("\r\n\r\n");
    if (end < 0)
        return;
    const QList<QByteArray> lines = buffer.left(end).split('\n');
    // Drops whatever followed the head as well, so a request body is never recorded. The lines are
    // already copies.
    buffer.clear();
    MediaRequest request;
    const QList<QByteArray> start = lines.value(0).trimmed().split(' ');
    request.method = start.value(0);
    const QByteArray target = start.value(1);
    // "/a.ogg?x=1" gives path "/a.ogg" and query "x=1". Neither is percent-decoded, so the path
    // must match its key in _files as sent.
    const qsizetype q = target.indexOf('?');
    request.path = QString::fromUtf8(q < 0 ? target : target.left(q));
    request.query = q < 0 ? QString() : QString::fromUtf8(target.mid(q + 1));
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        const qsizetype colon = line.indexOf(':');
        if (colon > 0)
            request.headers.append({line.left(colon).trimmed(), line.mid(colon + 1).trimmed()});
    }
    _requests.append(request);
    answer(socket, request);
}

namespace {

QByteArray statusLine(int status) {
    const char* reason = "OK";
    switch (status) {
    case 206:
        reason = "Partial Content";
        break;
    case 302:
        reason = "Found";
        break;
    case 404:
        reason = "Not Found";
        break;
    case 405:
        reason = "Method Not Allowed";
        break;
    case 416:
        reason = "Range Not Satisfiable";
        break;
    // Other codes keep the reason "OK"; clients go by the number.
    default:
        break;
    }
    return "HTTP/1.1 " + QByteArray::number(status) + ' ' + reason + "\r\n";
}

// "bytes=a-b" (b optional) within a file of size bytes; false when not satisfiable.
bool parseRange(const QByteArray& header, qint64 size, qint64& from, qint64& to) {
    if (!header.startsWith("bytes="))
        return false;
    const QList<QByteArray> parts = header.mid(6).split('-');
    bool okFrom = false;
    from = parts.value(0).toLongLong(&okFrom);
    bool okTo = false;
    // With size 1000, "bytes=100-" gives 100 to 999, and "bytes=0-4999" is cut to 0 to 999 below.
    // A range without a start, such as "bytes=-500", returns false, as does any range on an empty
    // file.
    to = parts.value(1).isEmpty() ? size - 1 : parts.value(1).toLongLong(&okTo);
    if (!okFrom || (!parts.value(1).isEmpty() && !okTo) || from >= size || to < from)
        return false;
    to = std::min(to, size - 1);
    return true;
}

} // namespace

// The order of the checks decides which flag wins: unknown path, silence, redirect, HEAD, other
// methods, fixed status, endless body, then ranges. A redirect therefore applies to every method,
// while a fixed status affects GET alone.
void FakeMediaServer::answer(QTcpSocket* socket, const MediaRequest& request) {
    const auto it = _files.constFind(request.path);
    auto finish = [socket](QByteArray head, const QByteArray& body) {
        head += "Connection: close\r\n\r\n";
        socket->write(head + body);
        // disconnectFromHost() lets the queued bytes go out before it closes; abort() would
        // discard them.
        socket->disconnectFromHost();
    };
    if (it == _files.constEnd()) {
        finish(statusLine(404) + "Content-Length: 0\r\n", {});
        return;
    }
    const MediaFile& file = *it;
    // The socket stays open and counted in openConnections() until the client gives up.
    if (file.neverAnswer)
        return;
    if (!file.redirectTo.isEmpty()) {
        finish(statusLine(302) + "Location: " + file.redirectTo + "\r\nContent-Length: 0\r\n", {});
        return;
    }
    const QByteArray length = "Content-Length: " + QByteArray::number(file.bytes.size()) + "\r\n";
    if (request.method == "HEAD") {
        // HEAD can be refused, or answered without a length, which leaves the client to learn the
        // size some other way.
        if (!file.headAllowed)
            finish(statusLine(405) + "Content-Length: 0\r\n", {});
        else
            finish(statusLine(200) + "Accept-Ranges: bytes\r\n" + (file.headLength ? length : QByteArray()),
                   {});
        return;
    }
    if (request.method != "GET") {
        finish(statusLine(405) + "Content-Length: 0\r\n", {});
        return;
    }
    if (file.status != 0) {
        finish(statusLine(file.status) + length, file.bytes);
        return;
    }
    if (file.endlessBody) {
        // With no Content-Length, the body lasts until the connection closes, so the client cannot
        // tell how much is coming. The timer is a child of the socket and dies with it.
        socket->write(statusLine(200) + "Content-Type: audio/ogg\r\nConnection: close\r\n\r\n" +
                      file.endlessPrefix);
        // A timer rather than bytesWritten: a TLS socket reports written bytes its own way.
        auto* pump = new QTimer(socket);
        connect(pump, &QTimer::timeout, this, [this, socket] { pumpEndless(socket); });
        pump->start(1);
        pumpEndless(socket);
        return;
    }
    const QByteArray range = request.header("Range");
    if (range.isEmpty() || !file.honourRange) {
        finish(statusLine(200) + length, file.bytes);
        return;
    }
    qint64 from = 0;
    qint64 to = 0;
    const qint64 size = file.bytes.size();
    if (!parseRange(range, size, from, to)) {
        finish(statusLine(416) + "Content-Range: bytes */" + QByteArray::number(size) +
                   "\r\nContent-Length: 0\r\n",
               {});
        return;
    }
    // Both ends are inclusive, hence the + 1: "bytes=2-5" of a 10-byte file sends 4 bytes as
    // "bytes 2-5/10".
    const QByteArray part = file.bytes.mid(from, to - from + 1);
    finish(statusLine(206) + "Content-Range: bytes " + QByteArray::number(from) + '-' +
               QByteArray::number(to) + '/' + QByteArray::number(size) +
               "\r\nContent-Length: " + QByteArray::number(part.size()) + "\r\n",
           part);
}

void FakeMediaServer::pumpEndless(QTcpSocket* socket) {
    // Keeps a little queued; an unbounded reader would see the stream never end.
    static const QByteArray chunk(16 * 1024, 'x');
    constexpr qint64 kHardStop = 512LL * 1024 * 1024;
    // Tops the queue up to about 64 KiB (four chunks) per call, so a slow reader does not make
    // memory grow. _endlessWritten belongs to the server, so concurrent endless answers share the
    // 512 MiB limit; once it is reached, nothing more is written but the connection stays open.
    while (socket->state() == QAbstractSocket::ConnectedState && socket->bytesToWrite() < 4 * chunk.size() &&
           _endlessWritten < kHardStop) {
        socket->write(chunk);
        _endlessWritten += chunk.size();
    }
}

} // namespace korva::test
