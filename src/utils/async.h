#pragma once

#include <QCoroTask>

#include <exception>
#include <functional>

namespace korva {

// Where failures of started-and-not-awaited tasks go. The default logs
// "Bootstrap" / "uncaught async error"; the application keeps running.
using UncaughtErrorHandler = std::function<void(std::exception_ptr)>;
void setUncaughtErrorHandler(UncaughtErrorHandler handler);
void reportUncaught(std::exception_ptr error);

namespace detail {
template <typename T> QCoro::Task<void> guarded(QCoro::Task<T> task) {
    try {
        co_await std::move(task);
    } catch (...) {
        reportUncaught(std::current_exception());
    }
}
} // namespace detail

// Starts a task without awaiting it; its failure reaches the uncaught-error handler
// instead of being lost with a dropped task.
template <typename T> void spawn(QCoro::Task<T>&& task) {
    detail::guarded(std::move(task));
}

} // namespace korva
