/*
 * Fetches the project list and accepts only a bare array, turning other answers into shape errors.
 */
#include "business/project_service.h"

#include "business/response_shapes.h"
#include "network/api_provider.h"
#include "network/targets.h"

namespace korva {

namespace {

// Holding its own shared pointer keeps the provider alive while the request is pending, even if
// the service is destroyed.
QCoro::Task<QList<ProjectInfoModel>> getProjectsWith(std::shared_ptr<ApiProvider> api) {
    const ApiResponse response = co_await api->request(ProjectListTarget::instance());
    response.checkBusinessCode();
    if (response.isArray())
        co_return ProjectInfoModel::listFromJson(response.array());
    // Only an object whose "data" is missing or null gets this message; others fall through to the
    // general one.
    if (response.isObject() && business::isAbsent(response.object().value(QLatin1String("data"))))
        business::failShape(QStringLiteral("Project data is null"));
    business::failShape(QStringLiteral("Invalid response format"));
}

} // namespace

ProjectService::ProjectService(std::shared_ptr<ApiProvider> api)
    : _api(std::move(api)) {}

QCoro::Task<QList<ProjectInfoModel>> ProjectService::getProjects() {
    return getProjectsWith(_api);
}

} // namespace korva
