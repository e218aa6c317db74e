#include "controllers/login_controller.h"

#include "business/auth_service.h"
#include "controllers/main_controller.h"
#include "core/business_exception.h"
#include "framework/route_names.h"
#include "framework/router.h"
#include "l10n/app_translations.h"
#include "storage/storage_service.h"

#include <QRegularExpression>

namespace korva {

namespace {

const QString kLoginFailed = QStringLiteral("loginFailed");

// A refusal whose code would otherwise go to the session guard, which ignores it while no
// session is stored: the agent would see nothing.
[[noreturn]] void failSignIn(int code, const std::optional<QString>& serverMessage) {
    throw ServerException(code, kLoginFailed, serverMessage);
}

} // namespace

LoginController::LoginController()
    : LoginController(DependencyRegistry::instance().find<AuthService>()) {}

LoginController::LoginController(std::shared_ptr<AuthService> auth)
    : _auth(std::move(auth)) {}

LoginController::~LoginController() = default;

void LoginController::setEmail(const QString& email) {
    if (_email == email)
        return;
    _email = email;
    Q_EMIT emailChanged();
}

void LoginController::setPassword(const QString& password) {
    if (_password == password)
        return;
    _password = password;
    Q_EMIT passwordChanged();
}

bool LoginController::canSubmit() const {
    return _email.contains(QLatin1Char('@')) && _password.size() >= kPasswordMinLength && !_isLoading;
}

bool LoginController::isValidEmail(const QString& text) {
    if (text.isEmpty())
        return false;
    // Anchored as a whole: "$" alone would also match before a final line break.
    static const QRegularExpression pattern(QRegularExpression::anchoredPattern(
        QStringLiteral(R"([a-zA-Z0-9._%+-]+@[a-zA-Z0-9.-]+\.[a-zA-Z]{2,})")));
    return pattern.match(text).hasMatch();
}

void LoginController::onUsernameClear() {
    setEmail(QString());
}

void LoginController::onTogglePassword() {
    _obscurePassword = !_obscurePassword;
    Q_EMIT obscurePasswordChanged();
}

void LoginController::showAccountApplyInfo() {
    Q_EMIT accountApplyInfoRequested();
}

void LoginController::_setLoading(bool on) {
    if (_isLoading == on)
        return;
    _isLoading = on;
    Q_EMIT isLoadingChanged();
}

QCoro::Task<void> LoginController::login() {
    if (_isLoading)
        co_return;
    const QString title = QStringLiteral("Error"); // the same in every language
    if (!isValidEmail(_email)) {
        Q_EMIT noticeRequested(title, AppTranslations::tr(QStringLiteral("invalid_email")),
                               kNoticeDurationMs);
        co_return;
    }
    if (_password.size() < kPasswordMinLength) {
        Q_EMIT noticeRequested(title, AppTranslations::tr(QStringLiteral("password_too_short")),
                               kNoticeDurationMs);
        co_return;
    }
    // Keeps this controller alive while the route change that ends it runs.
    const auto self = selfAs<LoginController>();
    _setLoading(true);
    const QString email = _email;
    const QString password = _password;
    const auto action = [this, email, password]() { return _signIn(email, password); };
    try {
        co_await safeCall(action, AppTranslations::tr(QStringLiteral("login_loading")));
    } catch (...) {
        _setLoading(false);
        throw;
    }
    _setLoading(false);
}

QCoro::Task<void> LoginController::_signIn(QString email, QString password) {
    const auto auth = _auth;
    LoginModel model;
    try {
        model = co_await auth->login(email, password);
    } catch (const DeviceConflictException& e) {
        failSignIn(e.code(), e.serverMessage());
    } catch (const TokenExpiredException& e) {
        failSignIn(e.code(), e.serverMessage());
    }
    co_await _handleLoginSuccess(std::move(model));
}

QCoro::Task<void> LoginController::_handleLoginSuccess(LoginModel model) {
    if (!model.token || !model.user)
        failSignIn(200, model.msg && !model.msg->isEmpty() ? model.msg : std::nullopt);

    co_await StorageService::clearAll();
    StorageService::saveToken(*model.token);
    StorageService::saveUserInfo(*model.user);

    const auto auth = _auth;
    bool exchanged = false;
    std::exception_ptr failure;
    try {
        exchanged = co_await auth->ensureImToken();
    } catch (...) {
        failure = std::current_exception();
    }
    // The session guard's forced logout wipes the session and says why.
    if (BusinessException::endsSession(failure))
        std::rethrow_exception(failure);
    if (failure || !exchanged) {
        // Never half a session: the next start must not open the main window with it.
        co_await StorageService::clearAll();
        if (failure)
            std::rethrow_exception(failure);
        throw ServerException(503, QStringLiteral("error_server"),
                              AppTranslations::tr(QStringLiteral("im_token_unavailable")));
    }
    MainController::setFreshLoginFlag(true);
    if (Router* router = Router::instance())
        router->replaceAll(RouteNames::kMain);
}

} // namespace korva
