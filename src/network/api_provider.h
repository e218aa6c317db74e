#pragma once

#include "core/api_response.h"
#include "network/api_target.h"
#include "network/host_connection_limiter.h"
#include "network/http_timeouts.h"

#include <QCoroTask>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QNetworkAccessManager;

namespace korva {

class HttpDiagnosticFile;
class SessionGuardHook;
class TokenStorage;
struct ClientError;
struct HttpAttempt;
struct HttpOutcome;

struct ApiProviderOptions {
    QString baseUrl;       // empty: AppConfig::baseUrl()
    HttpTimeouts timeouts; // the product's values by default
    int connectionsPerHost = 4;
    qint64 maxAnswerBytes = kMaxAnswerBytes;         // every answer but a whole list
    qint64 maxListAnswerBytes = kMaxListAnswerBytes; // targets that answer a whole list
    std::shared_ptr<HttpDiagnosticFile> diagnostics; // empty: the process-wide log
};

// The one client of the REST API. Create it with create(); the services and every call in
// flight hold it by shared_ptr, so its connections outlive a registry that drops it.
class ApiProvider : public std::enable_shared_from_this<ApiProvider> {
    struct Passkey {};

public:
    // Fetches and stores a fresh IM token; true when that worked. May throw the two
    // session-ending exceptions.
    using ImTokenRefresher = std::function<QCoro::Task<bool>()>;

    using Options = ApiProviderOptions;

    static std::shared_ptr<ApiProvider> create(std::shared_ptr<TokenStorage> tokenStorage,
                                               ImTokenRefresher imTokenRefresher,
                                               std::shared_ptr<SessionGuardHook> sessionGuard,
                                               Options options = {});
    ApiProvider(Passkey, std::shared_ptr<TokenStorage> tokenStorage, ImTokenRefresher imTokenRefresher,
                std::shared_ptr<SessionGuardHook> sessionGuard, Options options);
    ~ApiProvider();
    ApiProvider(const ApiProvider&) = delete;
    ApiProvider& operator=(const ApiProvider&) = delete;

    // The ordinary road: IM-token refresh and transient retry allowed.
    QCoro::Task<ApiResponse> request(ApiTarget target);
    // The query road: channel info, window check and contact read only; login token always;
    // no redirects, no refresh, no retry, an overall limit.
    QCoro::Task<ApiResponse> requestQuery(ApiTarget target);

    const QString& baseUrl() const { return _baseUrl; }
    const HttpTimeouts& timeouts() const { return _timeouts; }
    const HostConnectionLimiter& limiter() const { return _limiter; }

    // Session-ending body codes.
    static bool isSessionEndingCode(int code) { return code == 301 || code == 3014 || code == 3015; }

private:
    QCoro::Task<ApiResponse> _request(ApiTarget target, bool allowImRefresh, bool allowTransientRetry);
    QCoro::Task<std::optional<QString>> _readToken(ApiTarget target);
    static bool _isLoginJwtTarget(const ApiTarget& target) { return target.requiresAuth(); }
    static std::optional<int> _sessionInvalidCode(const std::optional<ApiResponse>& response);
    void _invalidateSession(int code);
    static std::unique_ptr<QNetworkAccessManager> _createHttpClient();

    QUrl _urlFor(const ApiTarget& target) const;
    // The attempt's address, method and answer cap, with the token (if any) as its
    // Authorization header; a token with control characters is refused and logged, never sent.
    HttpAttempt _attemptFor(const ApiTarget& target, const QByteArray& method,
                            const std::optional<QString>& token);
    // Limits, logs and sends one attempt.
    QCoro::Task<HttpOutcome> _send(HttpAttempt attempt);
    void _log(const QString& text);

    std::shared_ptr<TokenStorage> _tokenStorage;
    ImTokenRefresher _imTokenRefresher;
    std::shared_ptr<SessionGuardHook> _sessionGuard;
    QString _baseUrl;
    HttpTimeouts _timeouts;
    qint64 _maxAnswerBytes;
    qint64 _maxListAnswerBytes;
    std::shared_ptr<HttpDiagnosticFile> _diagnostics;
    HostConnectionLimiter _limiter;
    std::unique_ptr<QNetworkAccessManager> _httpClient;
};

// A token can go into a header only without control characters (CR, LF, NUL and the like).
bool isHeaderSafeToken(const QString& token);

} // namespace korva
