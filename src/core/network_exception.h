#pragma once

#include "core/api_exception.h"
#include "core/client_error.h"

#include <QString>

#include <optional>

namespace korva {

enum class NetworkErrorType { timeout, noConnection, serverError, cancelled, unknown };

// "NetworkErrorType." followed by the value's name.
QString networkErrorTypeText(NetworkErrorType type);

// A transport failure, or an answer the HTTP client did not accept.
class NetworkException : public ApiException {
public:
    NetworkException(NetworkErrorType type, QString key, std::optional<int> statusCode = std::nullopt,
                     std::optional<ClientError> clientError = std::nullopt);

    NetworkErrorType type() const { return _type; }
    const QString& key() const { return _key; }
    // The HTTP status of a failed answer (serverError only).
    std::optional<int> statusCode() const { return _statusCode; }
    const std::optional<ClientError>& clientError() const { return _clientError; }
    // The answer passed the client's cap for it and was not taken.
    bool isAnswerTooLarge() const {
        return _clientError && _clientError->kind == ClientErrorKind::answerTooLarge;
    }

    // The translation of the key.
    QString message() const override;
    // "NetworkException(NetworkErrorType.x): text".
    QString toString() const override;

    static NetworkException fromClientError(const ClientError& error);
    // A request whose body kind the client does not know.
    static NetworkException unknownFailure();
    // The overall limit of the query road ran out.
    static NetworkException overallTimeout();

private:
    NetworkErrorType _type;
    QString _key;
    std::optional<int> _statusCode;
    std::optional<ClientError> _clientError;
};

} // namespace korva
