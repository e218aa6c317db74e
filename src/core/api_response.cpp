/*
 * Reads the server's envelope and turns a refusal into a typed exception. checkBusinessCode()
 * takes the code from the body or, failing that, the HTTP status, and fetches the error text only
 * when that code is not 200.
 */
#include "core/api_response.h"

#include "core/business_exception.h"
#include "utils/json_integer.h"

namespace korva {

int ApiResponse::businessCode() const {
    if (!isObject())
        return _statusCode;
    const QJsonObject body = object();
    // Tests whether an integer was found, not its value: a code of 0 is returned as 0 and later
    // refused.
    if (const auto code = jsonInt(body.value(QLatin1String("code"))))
        return *code;
    for (const char* key : {"success", "status"}) {
        const QJsonValue v = body.value(QLatin1String(key));
        // An HTTP 200 answer with {"success": false} and no integer code therefore gives 500.
        if (v.isBool())
            return v.toBool() ? 200 : 500;
    }
    return _statusCode;
}

std::optional<QString> ApiResponse::businessErrorMessage() const {
    if (!isObject())
        return std::nullopt;
    const QJsonObject body = object();
    const QJsonValue msg = body.value(QLatin1String("msg"));
    // An empty "msg" still counts as present and hides "message".
    const bool useMsg = !msg.isUndefined() && !msg.isNull();
    const QJsonValue chosen = useMsg ? msg : body.value(QLatin1String("message"));
    if (chosen.isUndefined() || chosen.isNull())
        return std::nullopt;
    if (!chosen.isString())
        throw ResponseFormatError(useMsg ? "envelope: \"msg\" must be a string"
                                         : "envelope: \"message\" must be a string");
    return chosen.toString();
}

void ApiResponse::checkBusinessCode() const {
    const int code = businessCode();
    if (code == 200)
        return;
    // A message that isn't text throws ResponseFormatError here, before the code is turned into a
    // typed refusal.
    auto message = businessErrorMessage();
    if (_chatPath && code == 3014)
        throw ServerException(code, std::move(message));
    BusinessException::throwFromCode(code, std::move(message));
}

std::optional<int> ApiResponse::bodyCode() const {
    if (!isObject())
        return std::nullopt;
    return jsonInt(object().value(QLatin1String("code")));
}

} // namespace korva
