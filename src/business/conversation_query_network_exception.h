#pragma once

#include "core/network_exception.h"

#include <QString>

namespace korva {

// A transport failure of one of the conversation service's small queries, naming the
// operation. Handled like any other NetworkException (its message is its key's text).
class ConversationQueryNetworkException : public NetworkException {
public:
    ConversationQueryNetworkException(QString operation, NetworkErrorType type, QString key,
                                      std::optional<int> statusCode)
        : NetworkException(type, std::move(key), statusCode)
        , _operation(std::move(operation)) {}

    const QString& operation() const { return _operation; }

    // "operation: NetworkException(NetworkErrorType.x, http=S)", http=null without a status.
    QString toString() const override {
        return _operation + QStringLiteral(": NetworkException(") + networkErrorTypeText(type()) +
               QStringLiteral(", http=") +
               (statusCode() ? QString::number(*statusCode()) : QStringLiteral("null")) + QLatin1Char(')');
    }

private:
    QString _operation;
};

} // namespace korva
