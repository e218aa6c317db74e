/*
 * Exposes the agent's user, project and settings as read-only Qt properties, so bindings follow
 * the notify signals and changes go through methods. The JSON getters convert the optional members
 * on each read, while the typed getters for the user and project return references into the
 * controller. Saving a setting and logging out are coroutines.
 */
#pragma once

// The signed-in agent as the profile and settings pages show it: the user, the selected
// project, the translation settings, and the agent's own logout.

#include "controllers/lifecycle_aware_controller.h"
#include "controllers/workspace_ports.h"
#include "models/project_info_model.h"
#include "models/user_info_model.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QString>

#include <chrono>
#include <exception>
#include <memory>
#include <optional>

namespace korva {

class Completion;

class ProfileController : public LifecycleAwareController {
    Q_OBJECT
    Q_PROPERTY(QJsonObject userInfo READ userInfoJson NOTIFY userInfoChanged)
    Q_PROPERTY(QJsonObject selectedProject READ selectedProjectJson NOTIFY selectedProjectChanged)
    Q_PROPERTY(QString translateTarget READ translateTarget NOTIFY translateTargetChanged)
    Q_PROPERTY(bool autoTranslate READ autoTranslate NOTIFY autoTranslateChanged)
    Q_PROPERTY(bool loggingOut READ isLoggingOut NOTIFY loggingOutChanged)

public:
    // Longest wait for the server's answer to a logout; after it the local steps go on regardless.
    static constexpr std::chrono::milliseconds kServerLogoutLimit{800};

    explicit ProfileController(WorkspaceContext context = WorkspaceContext::instance());
    ~ProfileController() override;

    const std::optional<UserInfoModel>& userInfo() const { return _userInfo; }
    QJsonObject userInfoJson() const;
    const std::optional<ProjectInfoModel>& selectedProject() const { return _selectedProject; }
    QJsonObject selectedProjectJson() const;
    // Changes memory and notifies only; storing the selection is left to the caller, as
    // ProjectController does.
    void setSelectedProject(std::optional<ProjectInfoModel> project);
    const QString& translateTarget() const { return _translateTarget; }
    bool autoTranslate() const { return _autoTranslate; }
    bool isLoggingOut() const { return _loggingOut; }

    QCoro::Task<void> saveTranslateTarget(QString code);
    QCoro::Task<void> toggleAutoTranslate(bool on);
    // The agent's logout; a call while one runs returns at once.
    QCoro::Task<void> logout();

    // How a failed logout step is named in the log.
    static QString _errorCode(std::exception_ptr error);

Q_SIGNALS:
    void userInfoChanged();
    void selectedProjectChanged();
    void translateTargetChanged();
    void autoTranslateChanged();
    void loggingOutChanged();

protected:
    void onInit() override;

private:
    static QCoro::Task<void> _serverLogout(std::shared_ptr<WorkspaceApi> api,
                                           std::shared_ptr<Completion> done);
    // Emits loggingOutChanged only on a real change.
    void _setLoggingOut(bool on);

    WorkspaceContext _context;
    // Empty until onInit finds a stored user; until then userInfoJson gives an empty object.
    std::optional<UserInfoModel> _userInfo;
    std::optional<ProjectInfoModel> _selectedProject;
    // Stays empty until onInit runs with a login token or a target is saved; onInit uses "zh" when
    // the store has none.
    QString _translateTarget;
    bool _autoTranslate = false;
    bool _loggingOut = false;
};

} // namespace korva
