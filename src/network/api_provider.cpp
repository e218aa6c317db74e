/*
 * Turns an ApiTarget into an HTTP attempt, sends it and decides what the outcome means for the
 * caller and the session. Both public roads read a token, build the attempt with _attemptFor and
 * pass it to _send, which waits for a place at the host first. The ordinary road may then run
 * again, once with a fresh IM token and once after a transient failure; the query road makes a
 * single attempt under one deadline. Session-ending codes can reach the guard from a successful
 * answer as well as from an error. The public coroutines hold a shared_ptr to the provider for as
 * long as they run.
 */
#include "network/api_provider.h"

#include "config/app_config.h"
#include "core/business_exception.h"
#include "core/network_exception.h"
#include "core/session_guard_hook.h"
#include "l10n/app_translations.h"
#include "network/http_diagnostic_file.h"
#include "network/http_exchange.h"
#include "network/token_storage.h"
#include "utils/async.h"

#include <QCoroSignal>
#include <QNetworkAccessManager>
#include <QNetworkProxyFactory>
#include <QTimer>
#include <QUrlQuery>

namespace korva {

namespace {

// Names one queue of the limiter. The default port is filled in and the host lowered, so an https
// address without a port and the same one with port 443 share a key and its places.
QByteArray hostKey(const QUrl& url) {
    return (url.scheme() + QStringLiteral("://") + url.host().toLower() + QLatin1Char(':') +
            QString::number(url.port(url.scheme() == QLatin1String("https") ? 443 : 80)))
        .toUtf8();
}

// The timer lives in the coroutine frame and so survives the suspension. The calling thread needs
// a running event loop, which stays free for other work meanwhile.
QCoro::Task<void> pause(std::chrono::milliseconds duration) {
    QTimer timer;
    timer.setSingleShot(true);
    timer.setTimerType(Qt::PreciseTimer);
    timer.start(duration);
    co_await qCoro(&timer, &QTimer::timeout);
}

// The kinds that requestQuery lets through. A contact by lead passes in its read form only, and a
// kind added to the enum later is refused until it is listed here.
bool isAcceptedQuery(const ApiTarget& target) {
    switch (target.kind()) {
    case TargetKind::conversationChannelInfo:
    case TargetKind::messageWindowCheckSingle:
        return true;
    case TargetKind::contactByLead:
        return !target.hasUpdate();
    default:
        return false;
    }
}

// Trimming serves this test alone; a token that is not blank goes into the header as stored.
bool isBlank(const std::optional<QString>& token) {
    return !token || token->trimmed().isEmpty();
}

} // namespace

// Compares UTF-16 units: a space (0x20) and everything from 0x80 up pass. An empty token passes
// too, so callers sort out blank ones first.
bool isHeaderSafeToken(const QString& token) {
    for (const QChar c : token) {
        const char16_t u = c.unicode();
        if (u < 0x20 || u == 0x7F)
            return false;
    }
    return true;
}

std::shared_ptr<ApiProvider> ApiProvider::create(std::shared_ptr<TokenStorage> tokenStorage,
                                                 ImTokenRefresher imTokenRefresher,
                                                 std::shared_ptr<SessionGuardHook> sessionGuard,
                                                 Options options) {
    return std::make_shared<ApiProvider>(Passkey{}, std::move(tokenStorage), std::move(imTokenRefresher),
                                         std::move(sessionGuard), std::move(options));
}

ApiProvider::ApiProvider(Passkey, std::shared_ptr<TokenStorage> tokenStorage,
                         ImTokenRefresher imTokenRefresher, std::shared_ptr<SessionGuardHook> sessionGuard,
                         Options options)
    : _tokenStorage(std::move(tokenStorage))
    , _imTokenRefresher(std::move(imTokenRefresher))
    , _sessionGuard(std::move(sessionGuard))
    , _baseUrl(options.baseUrl.isEmpty() ? AppConfig::baseUrl() : options.baseUrl)
    , _timeouts(options.timeouts)
    , _maxAnswerBytes(options.maxAnswerBytes)
    , _maxListAnswerBytes(options.maxListAnswerBytes)
    , _diagnostics(options.diagnostics ? options.diagnostics : HttpDiagnosticFile::instance())
    , _limiter(options.connectionsPerHost)
    , _httpClient(_createHttpClient()) {}

// Defined here because unique_ptr needs the complete QNetworkAccessManager to delete it, and the
// header only declares that class.
ApiProvider::~ApiProvider() = default;

// The proxy switch is static in Qt and so applies to the whole process, not just to this manager.
std::unique_ptr<QNetworkAccessManager> ApiProvider::_createHttpClient() {
    // The platform's proxy settings (on Linux the *_proxy variables); TLS runs end to end.
    QNetworkProxyFactory::setUseSystemConfiguration(true);
    auto nam = std::make_unique<QNetworkAccessManager>();
    // The manager follows no redirect by itself; each attempt states its own rule in
    // followRedirects and maxRedirects.
    nam->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    return nam;
}

QUrl ApiProvider::_urlFor(const ApiTarget& target) const {
    QUrl url(_baseUrl);
    QString basePath = url.path(QUrl::FullyEncoded);
    // Drops one trailing slash, so a base path of /v1/ and a target path of /chat join as /v1/chat
    // and not as /v1//chat.
    if (basePath.endsWith(QLatin1Char('/')))
        basePath.chop(1);
    // The target's path is already percent-encoded. TolerantMode keeps its escapes, where
    // DecodedMode would encode each percent sign again.
    url.setPath(basePath + target.path(), QUrl::TolerantMode);
    if (const auto& query = target.queryParameters()) {
        // Each key and value is encoded on its own, so a separator inside a value cannot split the
        // query: q with the value a&b becomes q=a%26b. Order and repeated keys are kept.
        QStringList parts;
        for (const auto& [key, value] : *query)
            parts.append(
                QString::fromLatin1(QUrl::toPercentEncoding(key) + '=' + QUrl::toPercentEncoding(value)));
        url.setQuery(parts.join(QLatin1Char('&')), QUrl::TolerantMode);
    }
    return url;
}

// The IM token wins when a target asks for both. The target is taken by value, since a reference
// could dangle once the coroutine has suspended. Every pass of _request reads the token again, so
// a repetition sees what is stored by then.
QCoro::Task<std::optional<QString>> ApiProvider::_readToken(ApiTarget target) {
    if (target.useImToken())
        co_return co_await _tokenStorage->getImToken();
    if (target.requiresAuth())
        co_return co_await _tokenStorage->getAuthToken();
    co_return std::nullopt;
}

HttpAttempt ApiProvider::_attemptFor(const ApiTarget& target, const QByteArray& method,
                                     const std::optional<QString>& token) {
    HttpAttempt attempt;
    attempt.url = _urlFor(target);
    attempt.method = method;
    attempt.maxAnswerBytes = target.answersWholeList() ? _maxListAnswerBytes : _maxAnswerBytes;
    // A missing token is no failure at this point: the request goes out without the header.
    // requestQuery rejects that case before it gets here.
    if (isBlank(token))
        return attempt;
    if (!isHeaderSafeToken(*token)) {
        // Never into a header: it would split into headers of its own.
        ClientError refused{ClientErrorKind::unknown, std::nullopt, attempt.method,
                            attempt.url.adjusted(QUrl::RemoveQuery)};
        // The error has no response and no authorization is passed along, so the log line reads
        // http=null and auth=none.
        _log(HttpDiagnosticFile::errorText(refused, std::nullopt));
        throw NetworkException::fromClientError(refused);
    }
    // No scheme word is added; a prefix such as Bearer has to be part of the stored token.
    attempt.headers.append({QByteArrayLiteral("Authorization"), token->toUtf8()});
    return attempt;
}

// The code in the body comes before the HTTP status: a 401 whose body says 3014 yields 3014, a 401
// with an ordinary code yields 401, and a 403 with an ordinary code yields none.
std::optional<int> ApiProvider::_sessionInvalidCode(const std::optional<ApiResponse>& response) {
    if (!response)
        return std::nullopt;
    if (const auto code = response->bodyCode(); code && isSessionEndingCode(*code))
        return code;
    if (response->statusCode() == 401)
        return 401;
    return std::nullopt;
}

// Hands the invalidation to spawn and awaits nothing here, so callers go on to their throw or
// return without its result.
void ApiProvider::_invalidateSession(int code) {
    if (_sessionGuard)
        spawn(_sessionGuard->invalidate(code, true));
}

// The future from append is dropped: a line that could not be written does not change the outcome
// of a request.
void ApiProvider::_log(const QString& text) {
    if (_diagnostics)
        _diagnostics->append(QStringLiteral("HTTP: ") + text);
}

QCoro::Task<HttpOutcome> ApiProvider::_send(HttpAttempt attempt) {
    auto self = shared_from_this();
    // The log needs the header value, the method and the address after the attempt has been moved
    // into sendHttpAttempt, so all three are copied beforehand.
    std::optional<QByteArray> authorization;
    for (const auto& [name, value] : attempt.headers)
        if (name.compare("authorization", Qt::CaseInsensitive) == 0)
            authorization = value;

    // The place is held until this coroutine ends and then passes to the next waiter. The only
    // limit given to the wait is the attempt's deadline.
    auto slot = co_await _limiter.acquire(QString::fromUtf8(hostKey(attempt.url)), attempt.deadline);
    // Without a place nothing is sent and no request line is logged; both callers turn this flag
    // into an overall timeout.
    if (!slot) {
        HttpOutcome expired;
        expired.deadlineExpired = true;
        co_return expired;
    }
    const QByteArray method = attempt.method;
    const QUrl url = attempt.url;
    _log(HttpDiagnosticFile::requestText(method, url));
    HttpOutcome outcome = co_await sendHttpAttempt(*_httpClient, std::move(attempt));
    if (outcome.response)
        _log(HttpDiagnosticFile::responseText(method, url, *outcome.response, authorization));
    else if (outcome.error)
        _log(HttpDiagnosticFile::errorText(*outcome.error, authorization));
    co_return outcome;
}

QCoro::Task<ApiResponse> ApiProvider::request(ApiTarget target) {
    auto self = shared_from_this();
    ApiResponse response = co_await _request(std::move(target), true, true);
    co_return response;
}

// Each repetition calls this method again with one permission withdrawn and the other passed on,
// so there are at most three attempts: a 401, then a connection error with the fresh token, then a
// last one whose failure is final.
QCoro::Task<ApiResponse> ApiProvider::_request(ApiTarget target, bool allowImRefresh,
                                               bool allowTransientRetry) {
    auto self = shared_from_this();
    if (target.pathError())
        throw InvalidPathParameterException(*target.pathError());

    const std::optional<QString> token = co_await _readToken(target);

    // The task decides here, not the target's method: an upload is sent as POST whatever the
    // target says, and its limits come before the tests on the kind.
    const bool upload = std::holds_alternative<UploadTask>(target.task());
    HttpAttempt attempt =
        _attemptFor(target, upload ? QByteArrayLiteral("POST") : httpMethodValue(target.method()), token);
    attempt.body = target.task();
    attempt.connectTimeout = _timeouts.connect;
    // The first match wins, so the order matters: a whole list fetched by GET has to meet
    // receiveList before the general GET limit.
    if (upload)
        attempt.receiveTimeout = _timeouts.receiveUpload;
    else if (target.kind() == TargetKind::authExchangeImToken)
        attempt.receiveTimeout = _timeouts.receiveImExchange;
    else if (target.answersWholeList())
        attempt.receiveTimeout = _timeouts.receiveList;
    else if (target.method() == HttpMethod::get)
        attempt.receiveTimeout = _timeouts.receiveGet;
    else
        attempt.receiveTimeout = _timeouts.receive;
    // The receive limit is quiet time only: a server that keeps trickling is ended by this.
    // An upload's own sending is limited by quiet time alone (a large file over a slow line
    // may take long); its answer has the overall limit from when the file is out.
    if (upload) {
        attempt.sendStallTimeout = _timeouts.receiveUpload;
        attempt.answerLimit = _timeouts.overallUpload;
    } else if (target.kind() == TargetKind::authExchangeImToken)
        attempt.overallLimit = _timeouts.overallImExchange;
    else if (target.answersWholeList())
        attempt.overallLimit = _timeouts.overallList;
    else
        attempt.overallLimit = _timeouts.overall;
    attempt.followRedirects = true;
    attempt.maxRedirects = 5;
    attempt.chatPath = target.useImToken();

    const HttpOutcome outcome = co_await _send(std::move(attempt));
    // Past its overall limit an attempt is not tried again: the server was answering, slowly.
    if (outcome.deadlineExpired)
        throw NetworkException::overallTimeout();
    if (outcome.response) {
        // An answer that arrived normally can still carry a session-ending code. The guard is
        // told, but the caller gets the answer and no exception.
        if (_isLoginJwtTarget(target)) {
            if (const auto code = outcome.response->bodyCode(); code && isSessionEndingCode(*code))
                _invalidateSession(*code);
        }
        co_return *outcome.response;
    }
    // An outcome with neither response nor error is read as a default ClientError, so the steps
    // below need no further test for it.
    const ClientError error = outcome.error.value_or(ClientError{});
    const bool badResponse = error.kind == ClientErrorKind::badResponse;
    // Zero stands for no response and matches none of the status tests below.
    const int status = error.response ? error.response->statusCode() : 0;

    // 1. The sign-in's refusals are answers.
    if (target.kind() == TargetKind::authLogin && badResponse && error.response &&
        (status == 422 || status == 490 || status == 491))
        co_return *error.response;

    // 2. The session ends.
    if (_isLoginJwtTarget(target) && badResponse) {
        // This comes before the IM step, so a 401 on a target with requiresAuth counts as the end
        // of the session even if the target also uses the IM token.
        if (const auto code = _sessionInvalidCode(error.response)) {
            _invalidateSession(*code);
            BusinessException::throwFromCode(*code);
        }
    }

    // 3. A fresh IM token and one repetition.
    if (allowImRefresh && target.useImToken() && badResponse && error.response && status == 401) {
        bool refreshed = false;
        // The failure is kept until after the try block: first the guard hears of a session-ending
        // code, then the caller gets the refresher's own exception unchanged.
        std::exception_ptr refreshFailure;
        std::optional<int> sessionCode;
        try {
            if (_imTokenRefresher)
                refreshed = co_await _imTokenRefresher();
        } catch (const BusinessException& e) {
            refreshFailure = std::current_exception();
            if (BusinessException::endsSession(refreshFailure))
                sessionCode = e.code();
        } catch (...) {
            refreshFailure = std::current_exception();
        }
        if (refreshFailure) {
            if (sessionCode)
                _invalidateSession(*sessionCode);
            std::rethrow_exception(refreshFailure);
        }
        // A refresher that answers false and a provider built without one both end here.
        if (!refreshed)
            throw ServerException(401, QStringLiteral("error_server"),
                                  AppTranslations::tr(QStringLiteral("im_token_unavailable")));
        // The new pass reads the token from storage, which is how the fresh one gets into the
        // header. It keeps the transient retry if that is still unused.
        ApiResponse repeated = co_await _request(std::move(target), false, allowTransientRetry);
        co_return repeated;
    }

    // 4. One retry of a transient failure.
    const bool get = target.method() == HttpMethod::get;
    // A receive timeout is transient for GET alone, because the server may already have carried
    // out a write whose answer was late.
    const bool transient = error.kind == ClientErrorKind::connectionTimeout ||
                           error.kind == ClientErrorKind::connectionError ||
                           (error.kind == ClientErrorKind::receiveTimeout && get);
    // After a connection error a sign-in is therefore repeated, while a chat message sent by POST
    // is not, which avoids sending it twice.
    const bool retryable =
        get || target.kind() == TargetKind::authLogin || target.kind() == TargetKind::authExchangeImToken;
    if (allowTransientRetry && transient && retryable) {
        // The failed attempt has given its place back by now, so the pause holds up no other
        // request to this host.
        co_await pause(_timeouts.retryDelay);
        ApiResponse retried = co_await _request(std::move(target), allowImRefresh, false);
        co_return retried;
    }

    // 5.
    throw NetworkException::fromClientError(error);
}

QCoro::Task<ApiResponse> ApiProvider::requestQuery(ApiTarget target) {
    auto self = shared_from_this();
    if (!isAcceptedQuery(target))
        throw BadRequestException(QStringLiteral("requestQuery: unsupported query"));
    if (target.pathError())
        throw InvalidPathParameterException(*target.pathError());

    // The clock starts before the token is read, so storage, the wait for a place and the exchange
    // share one limit. With 10 seconds in all and 2 spent on storage, 8 remain for the rest.
    const QDeadlineTimer deadline(_timeouts.queryOverall, Qt::PreciseTimer);
    const std::optional<QString> token = co_await _tokenStorage->getAuthToken();
    if (deadline.hasExpired())
        throw NetworkException::overallTimeout();
    if (isBlank(token))
        throw TokenExpiredException(QStringLiteral("requestQuery: missing login JWT"));

    HttpAttempt attempt = _attemptFor(target, httpMethodValue(target.method()), token);
    // Only a JSON body is carried over; with another task the attempt keeps its default body.
    if (std::holds_alternative<DataTask>(target.task()))
        attempt.body = target.task();
    attempt.connectTimeout = _timeouts.queryConnect;
    attempt.sendTimeout = _timeouts.querySend;
    attempt.receiveTimeout = _timeouts.queryReceive;
    attempt.followRedirects = false;
    attempt.maxRedirects = 0;
    attempt.deadline = deadline;

    const HttpOutcome outcome = co_await _send(std::move(attempt));
    if (outcome.deadlineExpired)
        throw NetworkException::overallTimeout();
    if (outcome.response) {
        // No requiresAuth test is needed as in _request, because this road sends the login token
        // with every query.
        if (const auto code = outcome.response->bodyCode(); code && isSessionEndingCode(*code))
            _invalidateSession(*code);
        co_return *outcome.response;
    }
    const ClientError error = outcome.error.value_or(ClientError{});
    if (error.kind == ClientErrorKind::badResponse) {
        if (const auto code = _sessionInvalidCode(error.response)) {
            _invalidateSession(*code);
            BusinessException::throwFromCode(*code);
        }
    }
    throw NetworkException::fromClientError(error);
}

} // namespace korva
