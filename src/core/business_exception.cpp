/*
 * Maps server codes to exception classes and supplies their text. throwFromCode() holds the only
 * mapping; fromCode() stores its result for later, and endsSession() sorts such a stored exception
 * by class.
 */
#include "core/business_exception.h"

#include "l10n/app_translations.h"

namespace korva {

BusinessException::BusinessException(int code, QString key, std::optional<QString> serverMessage)
    : _code(code)
    , _key(std::move(key))
    , _serverMessage(std::move(serverMessage)) {}

QString BusinessException::message() const {
    // A server text that is present but empty is still returned, without falling back on the
    // translation.
    if (_serverMessage)
        return *_serverMessage;
    return AppTranslations::tr(_key);
}

QString BusinessException::toString() const {
    return QStringLiteral("BusinessException(") + QString::number(_code) + QStringLiteral("): ") + message();
}

void BusinessException::throwFromCode(int code, std::optional<QString> message) {
    switch (code) {
    case 301:
        throw DeviceConflictException(std::move(message));
    case 401:
    case 3014:
    case 3015:
        // The class fixes its code at 401, so after 3014 or 3015 code() reports 401 and the
        // received number is lost.
        throw TokenExpiredException(std::move(message));
    case 403:
        throw ForbiddenException(std::move(message));
    case 404:
        throw NotFoundException(std::move(message));
    default:
        throw ServerException(code, std::move(message));
    }
}

std::exception_ptr BusinessException::fromCode(int code, std::optional<QString> message) {
    try {
        // Throwing and catching keeps the concrete subclass in the pointer. This call never
        // returns normally, so no return is needed after the try.
        throwFromCode(code, std::move(message));
    } catch (...) {
        return std::current_exception();
    }
}

bool BusinessException::endsSession(const std::exception_ptr& error) {
    if (!error)
        return false;
    // Rethrowing is how the type inside the pointer is examined. The class decides, not the
    // number: an AuthenticationException with code 401 gives false.
    try {
        std::rethrow_exception(error);
    } catch (const TokenExpiredException&) {
        return true;
    } catch (const DeviceConflictException&) {
        return true;
    } catch (...) {
        return false;
    }
}

} // namespace korva
