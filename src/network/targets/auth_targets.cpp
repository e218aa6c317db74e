/*
 * Builds the login, logout, token exchange and project list requests by passing kind, method and
 * body to ApiTarget and then adding a fixed path.
 */
#include "network/targets/auth_targets.h"

namespace korva {

// The body is built before any member exists, which _deviceType() allows because it is static. The
// address is also kept in _email, so email() need not look into the body.
AuthLoginTarget::AuthLoginTarget(const QString& email, const QString& password)
    : ApiTarget(TargetKind::authLogin, HttpMethod::post,
                DataTask{OrderedJson::object({{QStringLiteral("email"), email},
                                              {QStringLiteral("password"), password},
                                              {QStringLiteral("deviceType"), _deviceType()}})},
                /*requiresAuth=*/false)
    , _email(email) {
    appendLiteral(QStringLiteral("/gateway-api/uaa-api/auth/login"));
}

AuthLogoutTarget::AuthLogoutTarget()
    : ApiTarget(TargetKind::authLogout, HttpMethod::post) {
    appendLiteral(QStringLiteral("/gateway-api/uaa-api/auth/logout"));
}

const AuthLogoutTarget& AuthLogoutTarget::instance() {
    // Built once, on the first call, even when threads race for it; the request carries nothing
    // that varies, so all callers can share it.
    static const AuthLogoutTarget target;
    return target;
}

AuthExchangeImTokenTarget::AuthExchangeImTokenTarget()
    : ApiTarget(TargetKind::authExchangeImToken, HttpMethod::post) {
    appendLiteral(QStringLiteral("/gateway-api/api/dire21/native/auth/createCustomToken"));
}

const AuthExchangeImTokenTarget& AuthExchangeImTokenTarget::instance() {
    static const AuthExchangeImTokenTarget target;
    return target;
}

ProjectListTarget::ProjectListTarget()
    : ApiTarget(TargetKind::projectList, HttpMethod::get) {
    appendLiteral(QStringLiteral("/gateway-api/api/projects"));
}

const ProjectListTarget& ProjectListTarget::instance() {
    static const ProjectListTarget target;
    return target;
}

} // namespace korva
