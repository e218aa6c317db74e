#pragma once

#include "models/im_user_info_model.h"
#include "models/login_model.h"

#include <QCoroTask>
#include <QString>

#include <memory>

namespace korva {

class ApiProvider;

// Sign-in, logout and the exchange of the login token for the IM identity. Holds nothing but
// the HTTP client; every call keeps its own reference to it, so a call in flight survives the
// service being disposed at logout.
class AuthService {
public:
    explicit AuthService(std::shared_ptr<ApiProvider> api);

    // The refused sign-ins (3011, 422, 491) fail with AuthenticationException, a disabled
    // account (490) with ServerException; stores nothing (the sign-in form does).
    QCoro::Task<LoginModel> login(QString email, QString password);
    // Business code 200 or 204 is a completed logout.
    QCoro::Task<void> logout();
    // The whole answer body read as the IM identity.
    QCoro::Task<IMUserInfoModel> exchangeImToken();
    // Exchanges the stored login token and stores "im_auth_token" then "im_user_id". False
    // (logged under "IM Token") when the answer is incomplete or the exchange failed, and when
    // the session it was started for has ended meanwhile; the stored IM values then stay as
    // they were. The two session-ending exceptions reach the caller.
    QCoro::Task<bool> ensureImToken();

    const std::shared_ptr<ApiProvider>& api() const { return _api; }

private:
    std::shared_ptr<ApiProvider> _api;
};

} // namespace korva
