#pragma once

// How the envelope target's input begins: a byte for the HTTP status, one for the chat path
// and the content type, one for how a failed attempt failed (the seed writer uses the same
// tables, so its seeds say what the fake back end answered).

#include "core/client_error.h"

#include <array>

namespace korva::fuzz {

inline constexpr std::array kEnvelopeStatuses{200, 201, 204, 301, 302, 400, 401, 403,
                                              404, 409, 422, 429, 500, 502, 503, 0};
inline constexpr std::array kEnvelopeContentTypes{
    "application/json", "application/json; charset=utf-8", "text/plain", "text/html", "", "APPLICATION/JSON"};
inline constexpr std::array kEnvelopeFailures{
    ClientErrorKind::connectionTimeout, ClientErrorKind::sendTimeout, ClientErrorKind::receiveTimeout,
    ClientErrorKind::badCertificate,    ClientErrorKind::badResponse, ClientErrorKind::cancel,
    ClientErrorKind::connectionError,   ClientErrorKind::unknown,     ClientErrorKind::answerTooLarge};

} // namespace korva::fuzz
