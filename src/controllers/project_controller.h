#pragma once

// The agent's projects: shown from a process-wide cache per user, fetched from the server,
// the first active one selected when none is stored, and the switch between them.

#include "controllers/lifecycle_aware_controller.h"
#include "controllers/workspace_ports.h"
#include "models/project_info_model.h"
#include "utils/observable_list.h"
#include "utils/shared_call.h"

#include <QCoroTask>
#include <QList>
#include <QString>

#include <chrono>
#include <memory>
#include <optional>

namespace korva {

class ProjectController : public LifecycleAwareController {
    Q_OBJECT
    Q_PROPERTY(korva::ObservableListBase* projects READ projectList CONSTANT)
    Q_PROPERTY(bool projectsLoading READ projectsLoading NOTIFY projectsLoadingChanged)
    Q_PROPERTY(bool projectsLoadFailed READ projectsLoadFailed NOTIFY projectsLoadFailedChanged)
    Q_PROPERTY(bool isLoading READ projectsLoading NOTIFY projectsLoadingChanged)
    Q_PROPERTY(bool loadFailed READ projectsLoadFailed NOTIFY projectsLoadFailedChanged)

public:
    static constexpr std::chrono::milliseconds kRetryDelay{1200};

    explicit ProjectController(WorkspaceContext context = WorkspaceContext::instance());
    ~ProjectController() override;

    ObservableList<ProjectInfoModel>& projects() { return _projects; }
    ObservableListBase* projectList() { return &_projects; }
    QList<ProjectInfoModel> projectValues() const;
    bool projectsLoading() const { return _projectsLoading; }
    bool projectsLoadFailed() const { return _projectsLoadFailed; }
    bool isRetryScheduled() const { return _retryScheduled; }

    // Joins the running fetch, or starts one; never fails.
    QCoro::Task<void> fetchProject();
    // True when the switch went through; a failure is logged and reported as false.
    QCoro::Task<bool> selectProject(ProjectInfoModel membership, bool popRoute = true);

    // The process-wide cache, outliving every controller.
    static const QList<ProjectInfoModel>& cache();
    static void resetCacheForTesting();

Q_SIGNALS:
    void projectsLoadingChanged();
    void projectsLoadFailedChanged();

protected:
    void onInit() override;

private:
    QCoro::Task<void> _doFetchProject();
    void _setLoading(bool on);
    void _setFailed(bool on);
    void _show(const QList<ProjectInfoModel>& list);

    WorkspaceContext _context;
    ObservableList<ProjectInfoModel> _projects;
    bool _projectsLoading = true;
    bool _projectsLoadFailed = false;
    bool _retryScheduled = false;
    SharedCall _fetch;
};

} // namespace korva
