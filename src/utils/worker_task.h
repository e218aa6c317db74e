#pragma once

#include <QCoroFuture>
#include <QCoroTask>
#include <QFuture>
#include <QtConcurrent>

#include <exception>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>
#include <variant>

namespace korva {

// Runs `work` on the shared thread pool and gives its result on the awaiting thread; an
// exception thrown by the work is thrown there again, whatever its type. For pure work only
// (decoding, building models): nothing that touches widgets or objects of the UI thread.
template <typename F> auto onWorkerThread(F work) -> QCoro::Task<std::invoke_result_t<F&>> {
    using T = std::invoke_result_t<F&>;
    using Outcome =
        std::variant<std::exception_ptr, std::conditional_t<std::is_void_v<T>, std::monostate, T>>;
    // The work is handed over, not copied: what it holds (a decoded answer, say) is let go of
    // on the worker when it is done, not kept here until the result comes back. Named locals,
    // never temporaries inside the co_await (see async.h).
    auto held = std::make_shared<std::optional<F>>(std::move(work));
    const auto guarded = [held]() -> Outcome {
        std::optional<F> mine = std::exchange(*held, std::nullopt);
        try {
            if constexpr (std::is_void_v<T>) {
                (*mine)();
                return std::monostate{};
            } else {
                return (*mine)();
            }
        } catch (...) {
            return std::current_exception();
        }
    };
    QFuture<Outcome> running = QtConcurrent::run(guarded);
    Outcome outcome = co_await running;
    if (auto* error = std::get_if<std::exception_ptr>(&outcome))
        std::rethrow_exception(*error);
    if constexpr (!std::is_void_v<T>)
        co_return std::move(std::get<1>(outcome));
}

} // namespace korva
