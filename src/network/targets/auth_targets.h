#pragma once

#include "network/api_target.h"

namespace korva {

// POST /gateway-api/uaa-api/auth/login, no token.
class AuthLoginTarget : public ApiTarget {
public:
    AuthLoginTarget(const QString& email, const QString& password);
    const QString& email() const { return _email; }

private:
    static QString _deviceType() { return QStringLiteral("desktop"); }
    QString _email;
};

// POST /gateway-api/uaa-api/auth/logout, login token.
class AuthLogoutTarget : public ApiTarget {
public:
    AuthLogoutTarget();
    static const AuthLogoutTarget& instance();
};

// POST /gateway-api/api/dire21/native/auth/createCustomToken, login token.
class AuthExchangeImTokenTarget : public ApiTarget {
public:
    AuthExchangeImTokenTarget();
    static const AuthExchangeImTokenTarget& instance();
};

// GET /gateway-api/api/projects, login token.
class ProjectListTarget : public ApiTarget {
public:
    ProjectListTarget();
    static const ProjectListTarget& instance();
};

} // namespace korva
