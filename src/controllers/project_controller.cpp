/*
 * Fills the project list first from a cache kept for the whole process, then from the server, and
 * switches the workspace to a chosen project. onInit drops the cache of another user, shows what
 * is left or stored, and spawns fetchProject, whose callers share one running _doFetchProject. A
 * successful fetch updates the rows, the process cache and the store together; a failed one keeps
 * the rows and may schedule a retry. selectProject updates the registered controllers and the
 * store, then starts the conversation loads without waiting for them.
 */
#include "controllers/project_controller.h"

#include "controllers/contacts_controller.h"
#include "controllers/main_controller.h"
#include "controllers/profile_controller.h"
#include "framework/router.h"
#include "models/user_info_model.h"
#include "storage/storage_service.h"
#include "utils/async.h"
#include "utils/logger.h"

#include <QTimer>

namespace korva {

namespace {

const LogTag kProjectTag{QStringLiteral("Project"), &lcControllersProject};

struct ProcessCache {
    QList<ProjectInfoModel> projects;
    std::optional<QString> ownerId;
};

// Built on first use and shared by every ProjectController in the process; ownerId says whose
// projects it holds.
ProcessCache& processCache() {
    static ProcessCache cache;
    return cache;
}

// For spawned loads: nobody awaits them, so a failure is caught and logged here.
QCoro::Task<void> logFailure(QCoro::Task<void> task) {
    try {
        co_await std::move(task);
    } catch (...) {
        Logger::e(kProjectTag, QStringLiteral("刷新联系人列表异常"), std::current_exception());
    }
}

// Drops the bool result, so the archive load fits logFailure, which takes a task without a value.
QCoro::Task<void> awaitArchive(QCoro::Task<bool> task) {
    co_await std::move(task);
}

} // namespace

ProjectController::ProjectController(WorkspaceContext context)
    : _context(std::move(context)) {}

ProjectController::~ProjectController() = default;

const QList<ProjectInfoModel>& ProjectController::cache() {
    return processCache().projects;
}

void ProjectController::resetCacheForTesting() {
    processCache() = {};
}

QList<ProjectInfoModel> ProjectController::projectValues() const {
    QList<ProjectInfoModel> out;
    for (const auto& p : _projects.items())
        out.append(*p);
    return out;
}

void ProjectController::_setLoading(bool on) {
    if (_projectsLoading == on)
        return;
    _projectsLoading = on;
    Q_EMIT projectsLoadingChanged();
}

void ProjectController::_setFailed(bool on) {
    if (_projectsLoadFailed == on)
        return;
    _projectsLoadFailed = on;
    Q_EMIT projectsLoadFailedChanged();
}

void ProjectController::_show(const QList<ProjectInfoModel>& list) {
    QList<std::shared_ptr<ProjectInfoModel>> rows;
    // Each row is a fresh copy, so the list shares no object with the process cache.
    for (const auto& p : list)
        rows.append(std::make_shared<ProjectInfoModel>(p));
    _projects.replace(std::move(rows));
}

void ProjectController::onInit() {
    std::optional<QString> userId;
    if (auto user = StorageService::userInfoOrNone())
        userId = user->id;
    ProcessCache& shared = processCache();
    // A change from one user to another, or a missing token, empties the cache before anything is
    // shown, so one agent does not see another's projects.
    if (!StorageService::hasLoginToken() || shared.ownerId != userId) {
        shared.projects.clear();
        shared.ownerId = userId;
    }
    if (shared.projects.isEmpty() && StorageService::hasLoginToken())
        shared.projects = StorageService::loadCachedProjects();
    if (!shared.projects.isEmpty()) {
        _show(shared.projects);
        _setLoading(false);
    }
    spawn(fetchProject());
}

QCoro::Task<void> ProjectController::fetchProject() {
    auto self = selfAs<ProjectController>();
    const SharedCall::Start fetch = [this] { return _doFetchProject(); };
    co_await _fetch.join(fetch);
}

QCoro::Task<void> ProjectController::_doFetchProject() {
    auto self = selfAs<ProjectController>();
    const WaitGuard open = openGuard();
    // A refresh over rows already shown runs without the loading state.
    _setLoading(_projects.isEmpty());
    _setFailed(false);
    try {
        auto api = _context.api;
        // load holds only a raw pointer; the local api keeps the object alive across the await.
        const auto load = [raw = api.get()] { return raw->getProjects(); };
        const std::optional<QList<ProjectInfoModel>> answer = co_await safeCall(load, std::nullopt, false);
        // A late answer must not write projects back into a store the logout has cleared.
        if (!open)
            co_return;
        // A sign-out explains the missing answer, so it is not marked as a failure and no retry is
        // planned.
        if (!answer && !StorageService::hasLoginToken()) {
            _setLoading(false);
            co_return;
        }
        // No answer is a failure, while an answer with an empty list is a success that clears the
        // rows and the cache.
        if (!answer) {
            _setFailed(true);
            Logger::e(kProjectTag, QStringLiteral("加载项目列表失败"));
        } else {
            QList<ProjectInfoModel> active;
            for (const auto& membership : *answer)
                if (membership.idProject && membership.idProject->status == IdProject::kListedStatus)
                    active.append(membership);
            _show(active);
            processCache().projects = active;
            StorageService::saveCachedProjects(active);
            if (!active.isEmpty() && !StorageService::selectedProject()) {
                StorageService::saveSelectedProject(active.first());
                auto& registry = DependencyRegistry::instance();
                if (registry.isRegistered<ProfileController>())
                    registry.find<ProfileController>()->setSelectedProject(active.first());
            }
        }
    } catch (...) {
        _setFailed(true);
        Logger::e(kProjectTag, QStringLiteral("加载项目列表异常"), std::current_exception());
    }
    _setLoading(false);

    // The flag stays set until a fetch succeeds, so a run of failures brings one automatic retry:
    // the first failure starts the 1200 ms timer, and a second finds the flag set and stops. The
    // timer checks again, as a fetch in between may have brought rows.
    if (!_projectsLoadFailed) {
        _retryScheduled = false;
    } else if (_projects.isEmpty() && !_retryScheduled && !isClosed()) {
        _retryScheduled = true;
        QTimer::singleShot(kRetryDelay, this, [this] {
            if (!isClosed() && _projectsLoadFailed && _projects.isEmpty())
                spawn(fetchProject());
        });
    }
}

QCoro::Task<bool> ProjectController::selectProject(ProjectInfoModel membership, bool popRoute) {
    auto self = selfAs<ProjectController>();
    try {
        auto& registry = DependencyRegistry::instance();
        if (registry.isRegistered<ProfileController>())
            registry.find<ProfileController>()->setSelectedProject(membership);
        auto hub = registry.find<MainController>();
        hub->clearConversations();
        const QString projectId = membership.projectId().value_or(QString());
        StorageService::clearAllUnreadCount(projectId);
        _context.shell->clearBadge();
        auto store = registry.find<ContactsController>();
        store->setProjectId(membership.projectId());
        StorageService::saveSelectedProject(membership);
        if (popRoute)
            if (auto* router = Router::instance())
                router->pop();
        const QString userId = membership.idUser.value_or(QString());
        // The switch counts as done once these have started; their later failures are logged and
        // do not change the result.
        spawn(logFailure(store->fetchConversation(projectId, userId)));
        spawn(logFailure(awaitArchive(hub->refreshArchivedConversations(projectId, userId))));
    } catch (...) {
        Logger::e(kProjectTag, QStringLiteral("切换项目异常"), std::current_exception());
        co_return false;
    }
    co_return true;
}

} // namespace korva
