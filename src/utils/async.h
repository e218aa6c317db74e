#pragma once

#include <QCoroTask>

#include <exception>
#include <functional>

namespace korva {

// Rule for every coroutine: no lambda and no braced temporary (Type{...}) inside a co_await
// expression. GCC 12 destroys such a temporary twice, a double free once it owns anything (a
// captured QByteArray, a std::function made from it). Build it in a named local, then
// co_await with the local:
//     const auto work = [bytes] { return parse(bytes); };
//     QFuture<Parsed> parsing = QtConcurrent::run(work);
//     Parsed parsed = co_await parsing;
// scripts/check-co-await-temporaries (a test) keeps the pattern out of src/ and tests/.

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
