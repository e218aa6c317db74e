// The answer envelope and the error mapping, on one input: the first byte picks the HTTP
// status, the second whether the answer came from a chat path and its content type, the
// third how the attempt failed; the rest is the body. The body is decoded as the HTTP
// client decodes it, read as the envelope (business code, error message, the typed refusal
// of the code, the session rules' code), mapped to the network exception a failed attempt
// becomes, and read by the services' shape checks ("data", else "result", else the body).
//
// Refusals are the typed exceptions (ApiException and its kinds), ResponseFormatError and, for
// a "data" or "result" that is no object, JsonDecodeError;
// anything else escaping is a fault. A message of a refusal is built, as the agent's toast
// and the log would build it.
#include "envelope_layout.h"
#include "fuzz_support.h"

#include "business/response_shapes.h"
#include "core/api_exception.h"
#include "core/api_response.h"
#include "core/business_exception.h"
#include "core/client_error.h"
#include "core/network_exception.h"
#include "network/http_exchange.h"
#include "utils/json_decode_error.h"

#include <QCoroTask>
#include <QUrl>

#include <cstdlib>

using namespace korva;

namespace {

using fuzz::kEnvelopeContentTypes;
using fuzz::kEnvelopeFailures;
using fuzz::kEnvelopeStatuses;

void describe(const ApiException& e) {
    (void)e.message();
    (void)e.toString();
}

void readEnvelope(const ApiResponse& response) {
    (void)response.businessCode();
    (void)response.bodyCode();
    try {
        (void)response.businessErrorMessage();
    } catch (const ResponseFormatError&) {
    }
    try {
        response.checkBusinessCode();
        if (response.businessCode() != 200)
            std::abort(); // accepted something other than 200
    } catch (const BusinessException& e) {
        describe(e);
        (void)BusinessException::endsSession(std::current_exception());
    } catch (const ApiException& e) {
        describe(e);
    } catch (const ResponseFormatError&) {
    }
    try {
        const QJsonObject body = business::requireObjectBody(response);
        (void)business::firstPresentObject(body, {"data", "result"}, "answer");
    } catch (const ApiException& e) {
        describe(e);
    } catch (const JsonDecodeError&) {
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::startQt();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3)
        return 0;
    const int status = kEnvelopeStatuses[data[0] % kEnvelopeStatuses.size()];
    const bool chatPath = data[1] & 1;
    const QByteArray contentType = kEnvelopeContentTypes[(data[1] >> 1) % kEnvelopeContentTypes.size()];
    const ClientErrorKind kind = kEnvelopeFailures[data[2] % kEnvelopeFailures.size()];
    const QByteArray body = fuzz::bytesOf(data + 3, size - 3);

    ResponseBody decoded = fuzz::finish(decodeResponseBody(body, contentType));
    if (body.isEmpty() != std::holds_alternative<std::monostate>(decoded))
        std::abort(); // an empty body is absent, any other is JSON or text
    const ApiResponse response(status, std::move(decoded), chatPath, body.size());
    readEnvelope(response);

    ClientError error;
    error.kind = kind;
    if (kind == ClientErrorKind::badResponse)
        error.response = response;
    error.method = "GET";
    error.url = QUrl(QStringLiteral("https://chat.example.invalid/gateway-api/api/projects"));
    const NetworkException mapped = NetworkException::fromClientError(error);
    describe(mapped);
    return 0;
}
