/*
 * Reads which leads of a project the AI answers, and switches that on or off. The public methods
 * pass their arguments and a shared reference to the HTTP client into free coroutines, so a
 * request in flight does not depend on the service object. Both go through requestWith, which
 * turns an HTTP 401 into the token-expired exception, then check the business code before they
 * look at the body's shape.
 */
#include "business/ai_host_service.h"

#include "business/response_shapes.h"
#include "core/business_exception.h"
#include "core/network_exception.h"
#include "network/api_provider.h"
#include "network/targets.h"
#include "utils/unicode_trim.h"

namespace korva {

namespace {

// An HTTP 401 here is the end of the login session, whatever road reported it.
QCoro::Task<ApiResponse> requestWith(std::shared_ptr<ApiProvider> api, ApiTarget target) {
    std::optional<ApiResponse> response;
    bool unauthorized = false;
    try {
        response = co_await api->request(std::move(target));
    } catch (const NetworkException& e) {
        // Other network failures go on unchanged. A 401 is just noted here, and thrown below once
        // the handler is left.
        if (e.statusCode() != 401)
            throw;
        unauthorized = true;
    }
    if (unauthorized)
        throw TokenExpiredException();
    co_return *response;
}

QCoro::Task<QStringList> listWith(std::shared_ptr<ApiProvider> api, QString projectId) {
    const ApiResponse response = co_await requestWith(api, AiChatbotFullManagedTarget(projectId));
    const int code = response.businessCode();
    if (code != 200)
        BusinessException::throwFromCode(code, response.businessErrorMessage());
    const QJsonObject body = business::requireObjectBody(response);
    const QJsonValue data = body.value(QLatin1String("data"));
    if (!data.isArray())
        business::failShape(QStringLiteral("AI host list response must be a string array"));
    QStringList leads;
    for (const QJsonValue& item : data.toArray()) {
        // One entry that is not text fails the whole list, so callers do not get a shortened one.
        // An empty array is a valid answer and gives an empty list.
        if (!item.isString())
            business::failShape(QStringLiteral("AI host list response must be a string array"));
        leads.append(item.toString());
    }
    co_return leads;
}

QCoro::Task<AiHostToggleResult> switchWith(std::shared_ptr<ApiProvider> api, bool enabled,
                                           std::optional<QString> leadId, QString projectId,
                                           QString requestId) {
    if (unicodeTrim(projectId).isEmpty() || unicodeTrim(requestId).isEmpty())
        throw BadRequestException();
    const ApiResponse response =
        co_await requestWith(api, AiChatbotFullManagedTarget(projectId, leadId, enabled, requestId));
    const int code = response.businessCode();
    // Tested before the general check, which would otherwise throw for 7021 as for other refusals.
    if (code == 7021)
        co_return AiHostToggleResult::notReadyResult();
    if (code != 200)
        BusinessException::throwFromCode(code, response.businessErrorMessage());
    const QJsonObject body = business::requireObjectBody(response);
    const QJsonValue data = body.value(QLatin1String("data"));
    // toObject() gives an empty object when data is not one, so this line may come before the
    // check.
    const QJsonObject echo = data.toObject();
    if (!data.isObject() || !echo.value(QLatin1String("autoEnableAiChatbot")).isBool())
        business::failShape(QStringLiteral("AI host response must echo a boolean autoEnableAiChatbot"));
    // The echoed lead may be absent, but if present it must equal the one sent: for a request
    // about "a1", an echo of "b2" fails, and so does an echo when no lead was sent. The !leadId
    // test also guards the dereference after it.
    const QJsonValue echoedLead = echo.value(QLatin1String("leadId"));
    if (!business::isAbsent(echoedLead) &&
        (!echoedLead.isString() || !leadId || echoedLead.toString() != *leadId))
        business::failShape(QStringLiteral("AI host response leadId does not match the request"));
    co_return AiHostToggleResult::applied(AiHostSettingsModel::fromJson(echo));
}

} // namespace

AiHostService::AiHostService(std::shared_ptr<ApiProvider> api)
    : _api(std::move(api)) {}

QCoro::Task<QStringList> AiHostService::getFullManagedList(QString projectId) {
    return listWith(_api, std::move(projectId));
}

QCoro::Task<AiHostToggleResult> AiHostService::setFullManaged(bool enabled, std::optional<QString> leadId,
                                                              QString projectId, QString requestId) {
    return switchWith(_api, enabled, std::move(leadId), std::move(projectId), std::move(requestId));
}

} // namespace korva
