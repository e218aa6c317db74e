/*
 * Decides what follows a failed safe call. The error is rethrown to find its class, the handlers
 * record either a session code or a toast text, and the code after them acts on it: the session
 * guard is awaited, or the toast is shown if showError allows it.
 */
#include "core/exception_handler_mixin.h"

#include "core/business_exception.h"
#include "core/network_exception.h"
#include "core/session_guard_hook.h"
#include "l10n/app_translations.h"
#include "utils/logger.h"

namespace korva::detail {

namespace {
const LogTag kExceptionHandlerLog{QStringLiteral("ExceptionHandler"), &lcCore};
} // namespace

QCoro::Task<void> handleSafeCallFailure(std::exception_ptr error, bool showError) {
    // co_await is not allowed inside a catch handler, so the handlers only note what to do.
    std::optional<int> sessionCode;
    std::optional<QString> toast;
    try {
        // The pointer must not be null.
        std::rethrow_exception(error);
    } catch (const DeviceConflictException& e) {
        sessionCode = e.code();
    } catch (const TokenExpiredException& e) {
        sessionCode = e.code();
    } catch (const InvalidPathParameterException& e) {
        Logger::e(kExceptionHandlerLog, QStringLiteral("Refused path parameter"), e.message());
        toast = AppTranslations::tr(QStringLiteral("error_server"));
    } catch (const BusinessException& e) {
        toast = e.message();
    } catch (const NetworkException& e) {
        toast = AppTranslations::tr(e.key());
    } catch (...) {
        Logger::e(kExceptionHandlerLog,
                  QStringLiteral("Unknown exception: ") + Logger::describe(std::current_exception()));
        toast = AppTranslations::tr(QStringLiteral("networkError"));
    }
    if (sessionCode) {
        if (auto guard = SessionGuardHook::instance())
            co_await guard->invalidate(*sessionCode, showError);
        // Session failures end here with or without a guard; showError goes to the guard, and no
        // toast is shown from this function.
        co_return;
    }
    if (toast && showError)
        LoadingIndicator::instance().showToast(*toast);
}

} // namespace korva::detail
