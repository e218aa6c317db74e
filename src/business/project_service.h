#pragma once

#include "models/project_info_model.h"

#include <QCoroTask>
#include <QList>

#include <memory>

namespace korva {

class ApiProvider;

// The agent's project memberships.
class ProjectService {
public:
    explicit ProjectService(std::shared_ptr<ApiProvider> api);

    // The answer is a bare JSON array of memberships, kept in its order.
    QCoro::Task<QList<ProjectInfoModel>> getProjects();

private:
    std::shared_ptr<ApiProvider> _api;
};

} // namespace korva
