#pragma once

#include "core/api_response.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <optional>

namespace korva {

// How one attempt of the HTTP client failed.
enum class ClientErrorKind {
    connectionTimeout,
    sendTimeout,
    receiveTimeout,
    badCertificate,
    badResponse,
    cancel,
    connectionError,
    unknown,
    answerTooLarge, // the answer's body passed the client's cap and was aborted
};

// "ClientErrorKind." followed by the value's name.
QString clientErrorKindText(ClientErrorKind kind);

// A failed attempt: its kind, the answer when there was one (status outside 200..299, body
// decoded) and what was asked. It never keeps request headers, so logging it cannot leak a token.
struct ClientError {
    ClientErrorKind kind = ClientErrorKind::unknown;
    std::optional<ApiResponse> response;
    QByteArray method;
    QUrl url; // without query
};

} // namespace korva
