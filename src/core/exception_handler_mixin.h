#pragma once

#include "core/loading_indicator.h"

#include <QCoroTask>
#include <QString>

#include <exception>
#include <optional>
#include <type_traits>
#include <utility>

namespace korva {

namespace detail {
// Handles a failed safe-call action: the session guard for the two session-ending classes,
// a toast for other typed failures, a log line and "networkError" for anything else.
QCoro::Task<void> handleSafeCallFailure(std::exception_ptr error, bool showError);

template <typename F> using SafeCallValue = typename std::invoke_result_t<F&>::value_type;
template <typename T> using SafeCallResult = std::conditional_t<std::is_void_v<T>, bool, std::optional<T>>;
} // namespace detail

// Runs `action` (a callable giving a QCoro::Task<T>) and handles every failure in one place.
// Gives the result, or none when the action failed (true/false for a void action). Only a
// failure of the handling itself reaches the caller. The loading state is dismissed at the end
// of every call, also when this call did not show it; the failure's toast stays on screen.
template <typename F>
auto runSafeCall(F action, std::optional<QString> loadingText = std::nullopt, bool showError = true)
    -> QCoro::Task<detail::SafeCallResult<detail::SafeCallValue<F>>> {
    using T = detail::SafeCallValue<F>;
    if (loadingText)
        LoadingIndicator::instance().show(*loadingText);
    std::exception_ptr failure;
    try {
        if constexpr (std::is_void_v<T>) {
            co_await action();
            LoadingIndicator::instance().dismiss();
            co_return true;
        } else {
            T result = co_await action();
            LoadingIndicator::instance().dismiss();
            co_return std::optional<T>(std::move(result));
        }
    } catch (...) {
        failure = std::current_exception();
    }
    // Handled outside the catch block: the guard is awaited.
    std::exception_ptr handlingFailure;
    try {
        co_await detail::handleSafeCallFailure(failure, showError);
    } catch (...) {
        handlingFailure = std::current_exception();
    }
    LoadingIndicator::instance().dismiss();
    if (handlingFailure)
        std::rethrow_exception(handlingFailure);
    if constexpr (std::is_void_v<T>)
        co_return false;
    else
        co_return std::nullopt;
}

// Gives a screen controller the safe call; adds no state.
class ExceptionHandlerMixin {
protected:
    template <typename F>
    auto safeCall(F action, std::optional<QString> loadingText = std::nullopt, bool showError = true) {
        return runSafeCall(std::move(action), std::move(loadingText), showError);
    }
};

} // namespace korva
