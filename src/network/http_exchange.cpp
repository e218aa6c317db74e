#include "network/http_exchange.h"

#include <QCoroFuture>
#include <QCoroNetworkReply>
#include <QCoroSignal>
#include <QHttpMultiPart>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QMimeDatabase>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QTimer>
#include <QtConcurrent>

#include <cstring>
#include <memory>

namespace korva {

namespace {

char firstNonSpace(const QByteArray& bytes) {
    for (const char c : bytes)
        if (c != ' ' && c != '\t' && c != '\r' && c != '\n')
            return c;
    return 0;
}

ResponseBody decodeNow(const QByteArray& bytes, bool json) {
    if (bytes.isEmpty())
        return std::monostate{};
    if (json) {
        QJsonParseError error{};
        const char first = firstNonSpace(bytes);
        if (first == '{' || first == '[') {
            const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
            if (error.error == QJsonParseError::NoError)
                return doc.isArray() ? QJsonValue(doc.array()) : QJsonValue(doc.object());
        } else {
            // A bare scalar parses wrapped in an array (no copy of a large object or list).
            const QJsonDocument doc = QJsonDocument::fromJson('[' + bytes + ']', &error);
            if (error.error == QJsonParseError::NoError && doc.isArray() && doc.array().size() == 1)
                return doc.array().at(0);
        }
    }
    return QString::fromUtf8(bytes);
}

bool sameOrigin(const QUrl& a, const QUrl& b) {
    const auto defaultPort = [](const QUrl& u) { return u.scheme() == QLatin1String("https") ? 443 : 80; };
    return a.scheme().compare(b.scheme(), Qt::CaseInsensitive) == 0 &&
           a.host().compare(b.host(), Qt::CaseInsensitive) == 0 &&
           a.port(defaultPort(a)) == b.port(defaultPort(b));
}

// Escapes what must not appear raw inside a quoted Content-Disposition value.
QByteArray dispositionFileName(const QString& name) {
    QByteArray out;
    for (const char c : name.toUtf8()) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7F || c == '"' || c == '\\' || c == '%')
            out += '%' + QByteArray::number(u, 16).rightJustified(2, '0').toUpper();
        else
            out += c;
    }
    return out;
}

ClientErrorKind kindOfNetworkError(QNetworkReply::NetworkError error, bool sawSslErrors) {
    switch (error) {
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::RemoteHostClosedError:
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::BackgroundRequestNotAllowedError:
    case QNetworkReply::UnknownNetworkError:
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyConnectionClosedError:
    case QNetworkReply::ProxyNotFoundError:
    case QNetworkReply::ProxyTimeoutError:
    case QNetworkReply::ProxyAuthenticationRequiredError:
    case QNetworkReply::UnknownProxyError:
    // The connection ended before the answer and the body could not be sent again (OneShotBody).
    case QNetworkReply::ContentReSendError:
        return ClientErrorKind::connectionError;
    case QNetworkReply::TimeoutError:
        return ClientErrorKind::connectionTimeout;
    case QNetworkReply::SslHandshakeFailedError:
        return sawSslErrors ? ClientErrorKind::badCertificate : ClientErrorKind::connectionError;
    case QNetworkReply::OperationCanceledError:
        return ClientErrorKind::cancel;
    default:
        return ClientErrorKind::unknown;
    }
}

enum class Phase { connect, send, awaitSent, receive };

// Timers and observations of one reply; lives as the reply's child.
class AttemptWatch : public QObject {
public:
    AttemptWatch(QNetworkReply* reply, const HttpAttempt& a)
        : QObject(reply)
        , _reply(reply)
        , _attempt(a) {
        _phaseTimer.setSingleShot(true);
        _phaseTimer.setTimerType(Qt::PreciseTimer);
        connect(&_phaseTimer, &QTimer::timeout, this, [this] { onPhaseTimeout(); });
        _deadlineTimer.setSingleShot(true);
        _deadlineTimer.setTimerType(Qt::PreciseTimer);
        connect(&_deadlineTimer, &QTimer::timeout, this, [this] {
            deadlineExpired = true;
            stop(ClientErrorKind::cancel);
        });
        if (a.deadline || a.overallLimit) {
            std::chrono::milliseconds left = a.overallLimit.value_or(std::chrono::milliseconds::max());
            if (a.deadline)
                left = std::min(left,
                                std::chrono::milliseconds(std::max<qint64>(0, a.deadline->remainingTime())));
            _deadlineTimer.start(left);
        }
        _phaseTimer.start(a.connectTimeout);

        connect(reply, &QNetworkReply::encrypted, this, [this] { connected(); });
        connect(reply, &QNetworkReply::uploadProgress, this, [this](qint64 sent, qint64 total) {
            if (sent <= 0)
                return;
            connected();
            if (_phase == Phase::send && _attempt.sendStallTimeout && sent > _sent) {
                _phaseTimer.start(*_attempt.sendStallTimeout);
                if (total > 0 && sent >= total)
                    requestSent();
            }
            _sent = std::max(_sent, sent);
        });
        connect(reply, &QNetworkReply::requestSent, this, [this] {
            // Qt says so once the first part of a large body is out: the stall limit then
            // goes on until the body's last byte is reported sent.
            if (!_attempt.sendStallTimeout)
                requestSent();
        });
        connect(reply, &QNetworkReply::metaDataChanged, this, [this] {
            answerActivity();
            announced();
        });
        connect(reply, &QNetworkReply::downloadProgress, this, [this](qint64 received, qint64 total) {
            answerActivity();
            if (received > _attempt.maxAnswerBytes || total > _attempt.maxAnswerBytes)
                stop(ClientErrorKind::answerTooLarge);
        });
        connect(reply, &QNetworkReply::readyRead, this, [this] { collect(); });
        connect(reply, &QNetworkReply::sslErrors, this,
                [this](const QList<QSslError>&) { sawSslErrors = true; });
        connect(reply, &QNetworkReply::finished, this, [this] {
            _phaseTimer.stop();
            _deadlineTimer.stop();
        });
    }

    std::optional<ClientErrorKind> recorded;
    bool sawSslErrors = false;
    bool deadlineExpired = false;

    // Takes what is left once the reply has finished (which may still pass the cap).
    void finishCollecting() { collect(); }
    // The whole body, once the answer is complete and accepted; `held` keeps the memory of
    // Qt's one buffer for an answer of announced length, which the body then only points into.
    QByteArray takeBody(QSharedPointer<char>* held) {
        if (const QSharedPointer<char> buffer = oneBuffer()) {
            *held = buffer;
            return QByteArray::fromRawData(buffer.data(), _reply->bytesAvailable());
        }
        return std::exchange(_body, QByteArray());
    }

private:
    // Taken as it arrives: the reply's own buffer never holds the whole body beside our copy,
    // and nothing is copied in one piece at the end.
    QSharedPointer<char> oneBuffer() const {
        return _reply->attribute(QNetworkRequest::DownloadBufferAttribute).value<QSharedPointer<char>>();
    }
    void collect() {
        if (recorded)
            return;
        // Qt's one buffer holds the answer whole, within the announced length: nothing to copy.
        if (oneBuffer())
            return;
        const qint64 available = _reply->bytesAvailable();
        if (available <= 0)
            return;
        if (_body.size() + available > _attempt.maxAnswerBytes) {
            if (_reply->isFinished()) {
                recorded = ClientErrorKind::answerTooLarge;
                _body = QByteArray();
            } else {
                stop(ClientErrorKind::answerTooLarge);
            }
            return;
        }
        _body += _reply->read(available);
    }
    void announced() {
        const QVariant length = _reply->header(QNetworkRequest::ContentLengthHeader);
        if (!length.isValid())
            return;
        const qint64 bytes = length.toLongLong();
        if (bytes > _attempt.maxAnswerBytes)
            stop(ClientErrorKind::answerTooLarge);
        else if (bytes > _body.capacity())
            _body.reserve(bytes);
    }
    void connected() {
        if (_phase != Phase::connect)
            return;
        if (const auto limit = _attempt.sendStallTimeout ? _attempt.sendStallTimeout : _attempt.sendTimeout) {
            _phase = Phase::send;
            _phaseTimer.start(*limit);
        } else {
            _phase = Phase::awaitSent;
            _phaseTimer.stop();
        }
    }
    void requestSent() {
        if (_phase == Phase::receive)
            return;
        _phase = Phase::receive;
        _phaseTimer.start(_attempt.receiveTimeout);
        if (_attempt.answerLimit && !_deadlineTimer.isActive())
            _deadlineTimer.start(*_attempt.answerLimit);
    }
    void answerActivity() {
        if (_phase != Phase::receive)
            requestSent();
        else
            _phaseTimer.start(_attempt.receiveTimeout);
    }
    void onPhaseTimeout() {
        switch (_phase) {
        case Phase::connect:
            stop(ClientErrorKind::connectionTimeout);
            break;
        case Phase::send:
            stop(ClientErrorKind::sendTimeout);
            break;
        case Phase::receive:
            stop(ClientErrorKind::receiveTimeout);
            break;
        case Phase::awaitSent:
            break;
        }
    }
    void stop(ClientErrorKind kind) {
        if (recorded || _reply->isFinished())
            return;
        recorded = kind;
        _body = QByteArray();
        _reply->abort();
    }

    QNetworkReply* _reply;
    HttpAttempt _attempt;
    Phase _phase = Phase::connect;
    qint64 _sent = 0; // the most of the request reported sent
    QTimer _phaseTimer;
    QTimer _deadlineTimer;
    QByteArray _body;
};

// A request body that can be read once only. Qt's HTTP channel sends a request again by itself
// when the connection ends before the first byte of an answer, whatever its method; a write the
// server may already have carried out (a message sent to a customer) must not go out twice, so
// its body cannot be rewound and Qt fails the request instead.
class OneShotBody final : public QIODevice {
public:
    explicit OneShotBody(QByteArray bytes)
        : _bytes(std::move(bytes)) {
        open(QIODevice::ReadOnly);
    }
    bool isSequential() const override { return true; }
    qint64 bytesAvailable() const override { return _bytes.size() - _read + QIODevice::bytesAvailable(); }
    bool reset() override { return false; }

protected:
    qint64 readData(char* out, qint64 most) override {
        const qint64 n = std::min<qint64>(most, _bytes.size() - _read);
        std::memcpy(out, _bytes.constData() + _read, size_t(n));
        _read += n;
        return n;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    QByteArray _bytes;
    qint64 _read = 0;
};

struct ReplyDeleter {
    void operator()(QNetworkReply* r) const {
        if (r)
            r->deleteLater();
    }
};

bool isRedirect(int status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// A read follows every redirect. Anything else follows only 307 and 308, which repeat it with
// its method and body: 301, 302 and 303 would turn a write into a GET, whose answer would then
// be taken for the write's.
bool followsRedirect(const QByteArray& method, int status) {
    if (method == "GET" || method == "HEAD")
        return isRedirect(status);
    return status == 307 || status == 308;
}

QNetworkReply* dispatch(QNetworkAccessManager& nam, QNetworkRequest& request, const HttpAttempt& a) {
    if (const auto* upload = std::get_if<UploadTask>(&a.body)) {
        auto* multipart = new QHttpMultiPart(QHttpMultiPart::FormDataType);
        QHttpPart file;
        const QString name = uploadBaseName(upload->fileName);
        file.setHeader(QNetworkRequest::ContentDispositionHeader,
                       QByteArrayLiteral("form-data; name=\"file\"; filename=\"") +
                           dispositionFileName(name) + '"');
        file.setHeader(QNetworkRequest::ContentTypeHeader,
                       QMimeDatabase().mimeTypeForFile(name, QMimeDatabase::MatchExtension).name());
        file.setBody(upload->bytes);
        multipart->append(file);
        for (const auto& [key, value] : upload->fields) {
            QHttpPart field;
            field.setHeader(QNetworkRequest::ContentDispositionHeader,
                            QByteArrayLiteral("form-data; name=\"") + dispositionFileName(key) + '"');
            field.setBody(value.toUtf8());
            multipart->append(field);
        }
        QNetworkReply* reply = nam.post(request, multipart);
        multipart->setParent(reply);
        return reply;
    }
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    if (a.method == "GET")
        return nam.get(request);
    if (const auto* data = std::get_if<DataTask>(&a.body)) {
        QByteArray json = data->body.toJsonText();
        request.setAttribute(QNetworkRequest::DoNotBufferUploadDataAttribute, true);
        request.setHeader(QNetworkRequest::ContentLengthHeader, json.size());
        auto* body = new OneShotBody(std::move(json));
        QNetworkReply* reply = nam.sendCustomRequest(request, a.method, body);
        body->setParent(reply);
        return reply;
    }
    // No upload device at all: with an empty one Qt never reports the request as sent, and the
    // receive limit could not start.
    if (a.method != "DELETE")
        request.setHeader(QNetworkRequest::ContentLengthHeader, 0);
    return nam.sendCustomRequest(request, a.method);
}

} // namespace

QString uploadBaseName(const QString& fileName) {
    const qsizetype cut =
        std::max(fileName.lastIndexOf(QLatin1Char('/')), fileName.lastIndexOf(QLatin1Char('\\')));
    return cut >= 0 ? fileName.mid(cut + 1) : fileName;
}

QCoro::Task<ResponseBody> decodeResponseBody(QByteArray bytes, QByteArray contentType, QThreadPool* pool,
                                             QSharedPointer<char> held) {
    const bool json = contentType.toLower().contains("json");
    if (bytes.size() < ApiResponse::kLargeBodyBytes)
        co_return decodeNow(bytes, json);
    // Large answers, JSON or text, are decoded off the UI thread. The work and its future are
    // named locals (see async.h: no temporary lambda inside a co_await).
    const auto decode = [bytes = std::move(bytes), json, held = std::move(held)] {
        return decodeNow(bytes, json);
    };
    QFuture<ResponseBody> decoding = QtConcurrent::run(pool ? pool : QThreadPool::globalInstance(), decode);
    ResponseBody decoded = co_await decoding;
    co_return decoded;
}

QCoro::Task<HttpOutcome> sendHttpAttempt(QNetworkAccessManager& nam, HttpAttempt attempt) {
    // Redirects are followed here, not by Qt: each hop is checked against the first URL's
    // origin before anything (the token included) goes out again.
    HttpAttempt hop = attempt;
    for (int hops = 0;; ++hops) {
        QNetworkRequest request(hop.url);
        request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
        request.setAttribute(QNetworkRequest::ConnectionCacheExpiryTimeoutSecondsAttribute, 30);
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
        request.setTransferTimeout(0);
        // An answer of announced length goes into one buffer filled on the network thread:
        // this thread then copies each piece once, instead of Qt's chunks being appended and
        // read again here, which kept it busy for hundreds of milliseconds on a large answer.
        request.setAttribute(QNetworkRequest::MaximumDownloadBufferSizeAttribute, hop.maxAnswerBytes);
        for (const auto& [name, value] : hop.headers)
            request.setRawHeader(name, value);

        std::unique_ptr<QNetworkReply, ReplyDeleter> reply(dispatch(nam, request, hop));
        auto* watch = new AttemptWatch(reply.get(), hop);
        if (!reply->isFinished())
            co_await qCoro(reply.get(), &QNetworkReply::finished);

        ClientError error;
        error.method = attempt.method;
        error.url = attempt.url.adjusted(QUrl::RemoveQuery | QUrl::RemoveFragment);
        HttpOutcome outcome;
        outcome.deadlineExpired = watch->deadlineExpired;

        const QVariant statusAttr = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        const QNetworkReply::NetworkError netError = reply->error();
        const bool transportBroke =
            netError != QNetworkReply::NoError && netError < QNetworkReply::ContentAccessDenied;

        if (!watch->recorded && !transportBroke && attempt.followRedirects && statusAttr.isValid() &&
            followsRedirect(hop.method, statusAttr.toInt())) {
            // Qt's parsed header holds absolute URLs only; a relative one is just as valid.
            const QByteArray raw = reply->rawHeader("Location").trimmed();
            const QUrl location = QUrl::fromEncoded(raw, QUrl::StrictMode);
            const QUrl to = hop.url.resolved(location);
            // Anything not followed is answered as the redirect it is: a failed status.
            if (!raw.isEmpty() && location.isValid() && hops < attempt.maxRedirects &&
                sameOrigin(attempt.url, to)) {
                hop.url = to; // method and body as they were
                continue;
            }
        }

        const QByteArray contentType = reply->header(QNetworkRequest::ContentTypeHeader).toByteArray();
        if (!transportBroke && !watch->recorded)
            watch->finishCollecting();

        // An aborted or broken transfer's body is never read.
        if (watch->recorded) {
            error.kind = *watch->recorded;
            outcome.error = error;
            co_return outcome;
        }
        if (statusAttr.isValid() && !transportBroke) {
            const int status = statusAttr.toInt();
            QSharedPointer<char> held;
            QByteArray bytes = watch->takeBody(&held);
            const qint64 size = bytes.size();
            reply.reset(); // the body holds what it needs of it
            ResponseBody body =
                co_await decodeResponseBody(std::move(bytes), contentType, nullptr, std::move(held));
            ApiResponse response(status, std::move(body), attempt.chatPath, size);
            if (status >= 200 && status <= 299) {
                outcome.response = std::move(response);
            } else {
                error.kind = ClientErrorKind::badResponse;
                error.response = std::move(response);
                outcome.error = error;
            }
            co_return outcome;
        }
        error.kind = kindOfNetworkError(netError, watch->sawSslErrors);
        outcome.error = error;
        co_return outcome;
    }
}

} // namespace korva
