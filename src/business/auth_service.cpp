/*
 * Signs in, signs out and trades the login session for IM credentials. Each request runs in a free
 * coroutine that holds a shared reference to the HTTP client, checks the business code and then,
 * where an answer is expected, reads the body. ensureImToken builds on the exchange: it stores the
 * result only if the login token is still the one it started with. Login and logout store and
 * clear nothing here.
 */
#include "business/auth_service.h"

#include "business/response_shapes.h"
#include "core/business_exception.h"
#include "l10n/app_translations.h"
#include "network/api_provider.h"
#include "network/targets.h"
#include "storage/storage_service.h"
#include "utils/json_decode_error.h"
#include "utils/logger.h"

namespace korva {

namespace {

const LogTag kImTokenTag{QStringLiteral("IM Token"), &lcBusinessAuth};

// The members only hand over to these: they own a reference to the client, never `this`.
QCoro::Task<LoginModel> loginWith(std::shared_ptr<ApiProvider> api, QString email, QString password) {
    const ApiResponse response = co_await api->request(AuthLoginTarget(email, password));
    const int code = response.businessCode();
    // These codes share one exception type, which is given the code so that the cases stay
    // distinct.
    if (code == 3011 || code == 422 || code == 491)
        throw AuthenticationException(code);
    if (code == 490)
        throw ServerException(490, AppTranslations::tr(QStringLiteral("user_disabled")));
    if (code != 200)
        BusinessException::throwFromCode(code);

    const QJsonValue root = response.json();
    // Absent and malformed answers fail differently: a missing body or a null root is a shape
    // failure, while a root of another type, such as an array, is a decode error. The same split
    // is used for data below.
    if (!response.hasBody() || root.isNull())
        business::failShape(QStringLiteral("Response root is null"));
    if (!root.isObject())
        throw JsonDecodeError(QStringLiteral("LoginResponse"), QStringLiteral("an object"));
    const QJsonValue data = root.toObject().value(QLatin1String("data"));
    if (business::isAbsent(data))
        business::failShape(QStringLiteral("Response data field is null"));
    if (!data.isObject())
        throw JsonDecodeError(QStringLiteral("LoginResponse.data"), QStringLiteral("an object"));
    co_return LoginModel::fromJson(data.toObject());
}

QCoro::Task<void> logoutWith(std::shared_ptr<ApiProvider> api) {
    const ApiResponse response = co_await api->request(AuthLogoutTarget::instance());
    const int code = response.businessCode();
    if (code != 200 && code != 204)
        BusinessException::throwFromCode(code, response.businessErrorMessage());
}

QCoro::Task<IMUserInfoModel> exchangeWith(std::shared_ptr<ApiProvider> api) {
    const ApiResponse response = co_await api->request(AuthExchangeImTokenTarget::instance());
    const int code = response.businessCode();
    if (code != 200)
        BusinessException::throwFromCode(code, response.businessErrorMessage());
    const QJsonValue root = response.json();
    if (!response.hasBody() || root.isNull())
        business::failShape(QStringLiteral("Response data field is null"));
    if (!root.isObject())
        throw JsonDecodeError(QStringLiteral("IMUserInfoModel"), QStringLiteral("an object"));
    co_return IMUserInfoModel::fromJson(root.toObject());
}

QCoro::Task<bool> ensureWith(std::shared_ptr<ApiProvider> api) {
    // The session this exchange belongs to; a logout (or another sign-in) meanwhile replaces
    // or removes it, and the answer must then not bring IM credentials back.
    const std::optional<QString> loginToken = StorageService::loginToken();

    IMUserInfoModel identity;
    std::exception_ptr failure;
    try {
        identity = co_await exchangeWith(api);
    } catch (...) {
        failure = std::current_exception();
    }
    // Must come before the general failure branch, which would turn the end of the session into a
    // plain false.
    if (BusinessException::endsSession(failure))
        std::rethrow_exception(failure);
    if (failure) {
        Logger::e(kImTokenTag, QStringLiteral("Failed to exchange IM token: ") + Logger::describe(failure));
        co_return false;
    }

    // A field that is present but empty counts as missing, so an answer with a token and an empty
    // user id stores neither.
    const bool hasToken = identity.token && !identity.token->isEmpty();
    const bool hasUserId = identity.userid && !identity.userid->isEmpty();
    if (!hasToken || !hasUserId) {
        Logger::e(kImTokenTag,
                  QStringLiteral("Failed to exchange IM token (incomplete payload: token=%1, userId=%2)")
                      .arg(hasToken ? QStringLiteral("true") : QStringLiteral("false"),
                           hasUserId ? QStringLiteral("true") : QStringLiteral("false")));
        co_return false;
    }

    // Comparing alone is not enough: with no login token at the start and none now, the two empty
    // values would be equal, so the first test refuses that case. With "a" at the start and "b"
    // now, another session has begun and the answer is dropped.
    if (!loginToken || StorageService::loginToken() != loginToken) {
        Logger::e(kImTokenTag,
                  QStringLiteral("Discarded an IM token exchanged for a session that has ended"));
        co_return false;
    }
    // No await stands between the check above and these writes, so no other coroutine on this
    // thread can change the session in between.
    StorageService::saveImToken(*identity.token);
    StorageService::saveImUserId(*identity.userid);
    co_return true;
}

} // namespace

AuthService::AuthService(std::shared_ptr<ApiProvider> api)
    : _api(std::move(api)) {}

QCoro::Task<LoginModel> AuthService::login(QString email, QString password) {
    return loginWith(_api, std::move(email), std::move(password));
}

QCoro::Task<void> AuthService::logout() {
    return logoutWith(_api);
}

QCoro::Task<IMUserInfoModel> AuthService::exchangeImToken() {
    return exchangeWith(_api);
}

QCoro::Task<bool> AuthService::ensureImToken() {
    return ensureWith(_api);
}

} // namespace korva
