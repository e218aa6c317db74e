/*
 * Sorts HTTP client errors into the application's own error types, each with a translation key
 * and, for a bad response, a status. fromClientError() does the sorting and keeps the client error
 * for callers that need the detail. The other two factories build exceptions with no client error
 * behind them. The key is stored instead of its text, and message() translates it on each call.
 */
#include "core/network_exception.h"

#include "l10n/app_translations.h"

namespace korva {

QString networkErrorTypeText(NetworkErrorType type) {
    // The starting value also covers a number outside the enum, which would match no case.
    const char* name = "unknown";
    switch (type) {
    case NetworkErrorType::timeout:
        name = "timeout";
        break;
    case NetworkErrorType::noConnection:
        name = "noConnection";
        break;
    case NetworkErrorType::serverError:
        name = "serverError";
        break;
    case NetworkErrorType::cancelled:
        name = "cancelled";
        break;
    case NetworkErrorType::unknown:
        break;
    }
    // For example, `timeout` gives "NetworkErrorType.timeout".
    return QStringLiteral("NetworkErrorType.") + QLatin1String(name);
}

NetworkException::NetworkException(NetworkErrorType type, QString key, std::optional<int> statusCode,
                                   std::optional<ClientError> clientError)
    : _type(type)
    , _key(std::move(key))
    , _statusCode(statusCode)
    , _clientError(std::move(clientError)) {}

QString NetworkException::message() const {
    return AppTranslations::tr(_key);
}

QString NetworkException::toString() const {
    return QStringLiteral("NetworkException(") + networkErrorTypeText(_type) + QStringLiteral("): ") +
           message();
}

NetworkException NetworkException::fromClientError(const ClientError& error) {
    // With no default label, the compiler can warn when a new kind is added and not handled here.
    switch (error.kind) {
    case ClientErrorKind::connectionTimeout:
    case ClientErrorKind::sendTimeout:
    case ClientErrorKind::receiveTimeout:
        return NetworkException(NetworkErrorType::timeout, QStringLiteral("network_timeout"), std::nullopt,
                                error);
    case ClientErrorKind::connectionError:
        return NetworkException(NetworkErrorType::noConnection, QStringLiteral("network_no_connection"),
                                std::nullopt, error);
    case ClientErrorKind::badResponse: {
        std::optional<int> status;
        // A bad response that carries no response object is still a serverError, with an empty
        // status.
        if (error.response)
            status = error.response->statusCode();
        return NetworkException(NetworkErrorType::serverError, QStringLiteral("network_server_error"), status,
                                error);
    }
    case ClientErrorKind::answerTooLarge:
        // The server's fault, like a refused answer; the log and the client error say which.
        return NetworkException(NetworkErrorType::serverError, QStringLiteral("network_server_error"),
                                std::nullopt, error);
    case ClientErrorKind::cancel:
        return NetworkException(NetworkErrorType::cancelled, QStringLiteral("network_cancelled"),
                                std::nullopt, error);
    // Both kinds share the general text; the kind kept in clientError() still tells them apart.
    case ClientErrorKind::badCertificate:
    case ClientErrorKind::unknown:
        break;
    }
    return NetworkException(NetworkErrorType::unknown, QStringLiteral("network_unknown"), std::nullopt,
                            error);
}

NetworkException NetworkException::unknownFailure() {
    // No client error is attached, so clientError() is empty and isAnswerTooLarge() is false.
    return NetworkException(NetworkErrorType::unknown, QStringLiteral("network_unknown"));
}

NetworkException NetworkException::overallTimeout() {
    return NetworkException(NetworkErrorType::timeout, QStringLiteral("network_timeout"));
}

} // namespace korva
