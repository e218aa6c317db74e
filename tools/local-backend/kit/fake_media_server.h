#pragma once

// A small HTTP/1.1 file server on 127.0.0.1 for media tests, over TLS with the test CA (or plain
// HTTP), written on a bare socket so a test controls what a real CDN might do: honour Range or
// ignore it, refuse HEAD, never answer, or send a body that never ends. Every request is recorded.
// One request per connection ("Connection: close").

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QPair>
#include <QString>
#include <QTcpServer>

#include <functional>
#include <optional>

namespace korva::test {

struct MediaRequest {
    QByteArray method;
    QString path;  // without the query
    QString query; // raw, without "?"
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray header(const QByteArray& name) const; // any letter case; empty when missing
    bool hasHeader(const QByteArray& name) const;
};

struct MediaFile {
    MediaFile() = default;
    MediaFile(QByteArray content) // NOLINT: a file is its bytes unless told otherwise
        : bytes(std::move(content)) {}

    QByteArray bytes;
    bool honourRange = true;  // false: status 200 with the whole file whatever Range says
    bool headAllowed = true;  // false: HEAD gets 405
    bool headLength = true;   // false: HEAD answers without Content-Length
    bool neverAnswer = false; // the request is read and left waiting
    bool endlessBody = false; // GET: status 200, no length, bytes until the client goes
    QByteArray endlessPrefix; // what such a body begins with
    int status = 0;           // when set, every GET gets this status with the body
    QByteArray redirectTo;    // when set, every request gets a 302 to it
};

class FakeMediaServer : public QTcpServer {
public:
    explicit FakeMediaServer(bool tls = true);
    ~FakeMediaServer() override;

    bool start(); // 127.0.0.1, a free port
    QString url(const QString& pathAndQuery) const;

    void put(const QString& path, MediaFile file) { _files.insert(path, std::move(file)); }
    MediaFile& file(const QString& path) { return _files[path]; }

    const QList<MediaRequest>& requests() const { return _requests; }
    QList<MediaRequest> requestsTo(const QByteArray& method, const QString& path) const;
    int count(const QByteArray& method, const QString& path) const;
    // The ranges of the GETs of a path, in order ("" for a GET without one).
    QList<QByteArray> rangesOf(const QString& path) const;
    // Body bytes handed to the sockets of endless answers, until their clients went.
    qint64 endlessBytesWritten() const { return _endlessWritten; }
    int openConnections() const;

protected:
    void incomingConnection(qintptr handle) override;

private:
    void onReadable(QTcpSocket* socket);
    void answer(QTcpSocket* socket, const MediaRequest& request);
    void pumpEndless(QTcpSocket* socket);

    bool _tls;
    QHash<QString, MediaFile> _files;
    QList<MediaRequest> _requests;
    QHash<QTcpSocket*, QByteArray> _pending;
    qint64 _endlessWritten = 0;
};

} // namespace korva::test
