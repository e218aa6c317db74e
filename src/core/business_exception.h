#pragma once

#include "core/api_exception.h"

#include <QString>

#include <exception>
#include <optional>

namespace korva {

// A refusal by the server, or a malformed answer a service detected. Abstract: only the
// subclasses are thrown. Catch by reference; to pass one on, rethrow (`throw;`) or keep a
// std::exception_ptr, never `throw base` (that would drop the subclass).
class BusinessException : public ApiException {
public:
    int code() const { return _code; }
    const QString& key() const { return _key; }
    const std::optional<QString>& serverMessage() const { return _serverMessage; }

    // The server's (or diagnostic) text when present, else the translation of the key.
    QString message() const override;
    // "BusinessException(code): text".
    QString toString() const override;

    // Throws the subclass for the code: 301 device conflict; 401, 3014, 3015 token expired
    // (code 401); 403 forbidden; 404 not found; any other code a ServerException.
    [[noreturn]] static void throwFromCode(int code, std::optional<QString> message = std::nullopt);
    // The same exception, held for later rethrowing.
    static std::exception_ptr fromCode(int code, std::optional<QString> message = std::nullopt);

    // True for the two classes that end the agent's session.
    static bool endsSession(const std::exception_ptr& error);

protected:
    BusinessException(int code, QString key, std::optional<QString> serverMessage);

private:
    int _code;
    QString _key;
    std::optional<QString> _serverMessage;
};

class BadRequestException : public BusinessException {
public:
    explicit BadRequestException(std::optional<QString> message = std::nullopt)
        : BusinessException(400, QStringLiteral("error_bad_request"), std::move(message)) {}
};

// A path parameter the client refused to send (empty, "." or "..", a control character). Its
// message is for the log: the agent sees a translated text instead.
class InvalidPathParameterException : public BadRequestException {
public:
    explicit InvalidPathParameterException(QString problem)
        : BadRequestException(std::move(problem)) {}
};

class AuthenticationException : public BusinessException {
public:
    explicit AuthenticationException(int code, std::optional<QString> message = std::nullopt)
        : BusinessException(code, QStringLiteral("invalid_credentials"), std::move(message)) {}
};

class ServerException : public BusinessException {
public:
    explicit ServerException(int code, std::optional<QString> message = std::nullopt)
        : BusinessException(code, QStringLiteral("error_server"), std::move(message)) {}
    ServerException(int code, QString key, std::optional<QString> message)
        : BusinessException(code, std::move(key), std::move(message)) {}
};

class NotFoundException : public BusinessException {
public:
    explicit NotFoundException(std::optional<QString> message = std::nullopt)
        : BusinessException(404, QStringLiteral("error_not_found"), std::move(message)) {}
};

class ForbiddenException : public BusinessException {
public:
    explicit ForbiddenException(std::optional<QString> message = std::nullopt)
        : BusinessException(403, QStringLiteral("error_forbidden"), std::move(message)) {}
};

class TokenExpiredException : public BusinessException {
public:
    explicit TokenExpiredException(std::optional<QString> message = std::nullopt)
        : BusinessException(401, QStringLiteral("error_token_expired"), std::move(message)) {}
};

class DeviceConflictException : public BusinessException {
public:
    explicit DeviceConflictException(std::optional<QString> message = std::nullopt)
        : BusinessException(301, QStringLiteral("error_device_conflict"), std::move(message)) {}
};

} // namespace korva
