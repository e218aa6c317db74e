#pragma once

// A fake of the chat back end: QHttpServer over TLS on 127.0.0.1 with the test CA. Every
// request is recorded; answers come from one table of endpoints (method + path pattern ->
// handler), which a test can override per endpoint. Routing is done here on the raw encoded
// path, so "%2F" inside an id stays inside its segment.
//
// Path patterns are split on "/": a literal segment must equal the request's raw segment,
// "{name}" matches any one segment (its decoded value is in FakeRequest::params).
//
// To add an endpoint for everyone, add a row to defaultEndpoints() in fake_backend.cpp with
// a small handler; to change an answer in one test, call on()/reply()/replySequence().

#include <QByteArray>
#include <QHash>
#include <QJsonValue>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrlQuery>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QHttpServer;
class QHttpServerRequest;
class QHttpServerResponder;
class QSslConfiguration;

namespace korva::test {

struct FakeRequest {
    QByteArray method;
    QString path;  // raw, percent-encoded
    QString query; // raw, percent-encoded, without "?"
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
    QHash<QString, QString> params; // decoded values of the pattern's {name} segments
    qint64 receivedAtMs = 0;        // monotonic arrival time

    // The last header of that name (any letter case); empty when missing.
    QByteArray header(const QByteArray& name) const;
    bool hasHeader(const QByteArray& name) const;
    std::optional<QString> queryItem(const QString& key) const;
    QJsonValue json() const; // the body as JSON (undefined when it is not)
};

struct FakeReply {
    enum class Mode {
        answer,
        closeConnection,
        brokenAnswer,
        neverAnswer,
        trickle,
        endless,
        stallAfterHeaders,
        wrongLength,
        garbage,
        cutTlsRecord
    };

    int status = 200;
    QByteArray body;
    QByteArray contentType = "application/json";
    QList<QPair<QByteArray, QByteArray>> headers;
    std::chrono::milliseconds delay{0};
    std::chrono::milliseconds every{0}; // trickle: the pause between bytes
    qint64 announcedLength = -1;        // wrongLength: the Content-Length sent
    Mode mode = Mode::answer;

    static FakeReply json(const QJsonValue& body, int status = 200);
    static FakeReply text(int status, QByteArray body, QByteArray contentType = "text/plain");
    static FakeReply empty(int status);
    static FakeReply redirect(int status, const QString& location);
    // Closes the connection without a byte of answer (Qt's client may resend on its own).
    static FakeReply closeConnection();
    // Starts a 200 answer, then closes the connection halfway through its body.
    static FakeReply brokenAnswer();
    static FakeReply neverAnswer();
    // A 200 answer with its full length announced, then one byte of `body` every `every`.
    static FakeReply trickle(QByteArray body, std::chrono::milliseconds every);
    // A chunked 200 JSON answer that never ends: 64 KiB chunks as fast as the client takes
    // them, until it goes away (or 1 GiB, whichever comes first).
    static FakeReply endless();
    // Faults a proper HTTP server would never commit, written on the connection itself:
    // a 200 whose headers announce `body` and then nothing more (the connection stays open);
    static FakeReply stallAfterHeaders(QByteArray body);
    // a 200 with `body` under a Content-Length of `announced`: a longer one leaves the client
    // waiting on an open connection, a shorter one leaves the rest of the body in the stream;
    static FakeReply wrongLength(QByteArray body, qint64 announced);
    // bytes that are not HTTP at all, then a close;
    static FakeReply garbage(QByteArray bytes);
    // the first part of a TLS record, then the TCP connection closed under it (TLS only).
    static FakeReply cutTlsRecord();
    FakeReply after(std::chrono::milliseconds wait) const;
};

class FakeBackend;
using FakeHandler = std::function<FakeReply(const FakeRequest&, FakeBackend&)>;

struct FakeEndpoint {
    QByteArray method;
    QString pattern;
    FakeHandler handler;
};

class FakeBackend {
public:
    // The account the default handlers know.
    struct Account {
        QString email = QStringLiteral("agent@example.com");
        QString password = QStringLiteral("correct-horse-battery");
        QString loginToken = QStringLiteral("JWT login-token-1");
        QString imToken = QStringLiteral("im-token-1");
        QString imUserId = QStringLiteral("im-user-1");
        QString userId = QStringLiteral("5f0c0ffee0000000000000a1");
        QString projectId = QStringLiteral("5f0c0ffee0000000000000b2");
    };

    FakeBackend();
    ~FakeBackend();
    FakeBackend(const FakeBackend&) = delete;
    FakeBackend& operator=(const FakeBackend&) = delete;

    // Listens on 127.0.0.1 (a free port) with TLS; false when it cannot.
    bool start();
    // As start(), with other TLS settings (an untrusted certificate, for instance).
    bool start(const QSslConfiguration& tls);
    // Plain HTTP on 127.0.0.1, for a TLS front that hands the decrypted bytes on.
    bool startPlain();
    quint16 port() const { return _port; }
    QString baseUrl() const; // https://127.0.0.1:port, or what setPublicBaseUrl() gave
    // The address clients reach it by when a front stands before it.
    void setPublicBaseUrl(const QString& url) { _publicBaseUrl = url; }

    Account account;
    int imExchanges = 0; // how many IM tokens createCustomToken has issued

    // The table every backend starts with.
    static const QList<FakeEndpoint>& defaultEndpoints();

    // Overrides, newest first, win over the table.
    void on(const QByteArray& method, const QString& pattern, FakeHandler handler);
    void reply(const QByteArray& method, const QString& pattern, FakeReply reply);
    // One reply per request in order; the last one repeats.
    void replySequence(const QByteArray& method, const QString& pattern, QList<FakeReply> replies);
    void clearOverrides();

    const QList<FakeRequest>& requests() const { return _requests; }
    QList<FakeRequest> requestsTo(const QByteArray& method, const QString& pattern) const;
    int count(const QByteArray& method, const QString& pattern) const;
    void clearRequests() { _requests.clear(); }
    // What endless answers have written so far.
    qint64 endlessBytesSent() const { return *_endlessSent; }

    // Helpers for handlers: a 401 answer unless the request carries that token.
    std::optional<FakeReply> requireToken(const FakeRequest& request, const QString& token) const;

    static bool matches(const QString& pattern, const QString& rawPath,
                        QHash<QString, QString>* params = nullptr);

private:
    bool start(const std::optional<QSslConfiguration>& tls);
    void handle(const QHttpServerRequest& request, QHttpServerResponder&& responder);
    void deliver(const FakeReply& reply, std::shared_ptr<QHttpServerResponder> responder);

    std::unique_ptr<QHttpServer> _server;
    quint16 _port = 0;
    QString _publicBaseUrl;
    QList<FakeEndpoint> _overrides;
    QList<FakeRequest> _requests;
    QList<std::shared_ptr<QHttpServerResponder>> _held;
    std::shared_ptr<qint64> _endlessSent = std::make_shared<qint64>(0);
};

} // namespace korva::test
