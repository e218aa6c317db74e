/*
 * Loads the stored user, selected project and translation settings at start, publishes changes to
 * them through signals, and runs the agent's logout. logout asks the server first but waits only a
 * limited time, then resets notifications and hands the local clean-up to tearDownSession, with
 * callbacks that remove the controllers and lift the busy state. A failed server call or
 * notification reset is logged and does not stop the later steps. The busy flag turns a second
 * call away while one runs.
 */
#include "controllers/profile_controller.h"

#include "controllers/contacts_controller.h"
#include "controllers/main_controller.h"
#include "controllers/session_teardown.h"
#include "core/business_exception.h"
#include "core/loading_overlay_host.h"
#include "core/network_exception.h"
#include "framework/dependency_registry.h"
#include "l10n/app_translations.h"
#include "live/notification_service.h"
#include "storage/storage_service.h"
#include "utils/async.h"
#include "utils/completion.h"
#include "utils/logger.h"

#include <typeinfo>

namespace korva {

namespace {

const LogTag kProfileTag{QStringLiteral("Main"), &lcControllersMain};

// step completes the log key: "auth" with an HTTP status of 503 logs "logout_auth result=failed
// code=503".
void logStep(const char* step, std::exception_ptr error) {
    Logger::e(kProfileTag, QStringLiteral("logout_") + QLatin1String(step) +
                               QStringLiteral(" result=failed code=") + ProfileController::_errorCode(error));
}

} // namespace

ProfileController::ProfileController(WorkspaceContext context)
    : _context(std::move(context)) {}

ProfileController::~ProfileController() = default;

void ProfileController::onInit() {
    // Without a login token the members keep their defaults and no signal goes out.
    if (!StorageService::hasLoginToken())
        return;
    _userInfo = StorageService::userInfoOrNone();
    _selectedProject = StorageService::selectedProjectOrNone();
    _translateTarget = StorageService::translateTarget().value_or(QStringLiteral("zh"));
    _autoTranslate = StorageService::autoTranslate();
    Q_EMIT userInfoChanged();
    Q_EMIT selectedProjectChanged();
    Q_EMIT translateTargetChanged();
    Q_EMIT autoTranslateChanged();
}

QJsonObject ProfileController::userInfoJson() const {
    return _userInfo ? _userInfo->toJson().toJsonObject() : QJsonObject();
}

QJsonObject ProfileController::selectedProjectJson() const {
    return _selectedProject ? _selectedProject->toJson().toJsonObject() : QJsonObject();
}

void ProfileController::setSelectedProject(std::optional<ProjectInfoModel> project) {
    _selectedProject = std::move(project);
    Q_EMIT selectedProjectChanged();
}

QCoro::Task<void> ProfileController::saveTranslateTarget(QString code) {
    if (_translateTarget != code) {
        _translateTarget = code;
        Q_EMIT translateTargetChanged();
    }
    // Written even when the value is unchanged, so the store also receives a default that was only
    // held in memory.
    StorageService::saveTranslateTarget(code);
    co_return;
}

QCoro::Task<void> ProfileController::toggleAutoTranslate(bool on) {
    if (_autoTranslate != on) {
        _autoTranslate = on;
        Q_EMIT autoTranslateChanged();
    }
    StorageService::saveAutoTranslate(on);
    co_return;
}

void ProfileController::_setLoggingOut(bool on) {
    if (_loggingOut == on)
        return;
    _loggingOut = on;
    Q_EMIT loggingOutChanged();
}

QString ProfileController::_errorCode(std::exception_ptr error) {
    // Rethrowing a null exception_ptr is undefined behaviour, so that case is answered before the
    // try.
    if (!error)
        return QStringLiteral("unknown");
    try {
        std::rethrow_exception(error);
    } catch (const BusinessException& e) {
        return QString::number(e.code());
    } catch (const NetworkException& e) {
        if (e.statusCode())
            return QString::number(*e.statusCode());
        const QString text = networkErrorTypeText(e.type());
        // Keeps what follows the first dot; without a dot indexOf gives -1 and mid(0) keeps the
        // whole text.
        return text.mid(text.indexOf(QLatin1Char('.')) + 1);
    } catch (const std::exception& e) {
        return detail::readableTypeName(typeid(e));
    } catch (...) {
        return QStringLiteral("unknown");
    }
}

// Static and given shared pointers, so it can outlive both the wait in logout and the controller.
// It catches everything, since nobody awaits the spawned task; a null failure passed to finish
// means success.
QCoro::Task<void> ProfileController::_serverLogout(std::shared_ptr<WorkspaceApi> api,
                                                   std::shared_ptr<Completion> done) {
    std::exception_ptr failure;
    try {
        co_await api->logout();
    } catch (...) {
        failure = std::current_exception();
    }
    done->finish(failure);
}

QCoro::Task<void> ProfileController::logout() {
    if (_loggingOut)
        co_return;
    // The registry lets go of this controller halfway through; the rest still runs in it.
    auto self = selfAs<ProfileController>();
    _setLoggingOut(true);
    // The banner goes now, and none comes during the waits below.
    NotificationService::instance().endSession();
    try {
        // A failing overlay must not stop the logout, so its exception is dropped.
        LoadingOverlayHost::instance().show(AppTranslations::tr(QStringLiteral("logout")));
    } catch (...) {
    }

    {
        auto done = std::make_shared<Completion>();
        // Not cancelled at the limit: a late answer only finds nobody waiting.
        spawn(_serverLogout(_context.api, done));
        const bool answered = co_await done->wait(kServerLogoutLimit);
        if (!answered)
            Logger::e(kProfileTag, QStringLiteral("logout_auth result=failed code=TimeoutException"));
        else if (done->error())
            logStep("auth", done->error());
    }

    try {
        co_await _context.shell->resetNotificationsForLogout();
    } catch (...) {
        logStep("notification_reset", std::current_exception());
    }
    SessionTeardown teardown;
    // Replaces the default, which goes through SessionGuard, with the broker of this controller's
    // own context.
    teardown.disconnectBroker = [broker = _context.broker] { broker->disconnect(); };
    teardown.stepFailed = &logStep;
    teardown.beforeDispose = [] {
        auto& registry = DependencyRegistry::instance();
        registry.remove<ContactsController>();
        registry.remove<ProfileController>();
        registry.remove<MainController>();
    };
    // tearDownSession calls this outside its try blocks, so an exception from dismiss would skip
    // the route change; it is dropped here. The registry may have let go of the controller by now,
    // and self keeps this valid.
    teardown.beforeLogin = [this] {
        try {
            LoadingOverlayHost::instance().dismiss();
        } catch (...) {
        }
        _setLoggingOut(false);
    };
    try {
        co_await tearDownSession(std::move(teardown));
    } catch (...) {
        logStep("route", std::current_exception());
    }
}

} // namespace korva
