#pragma once

// Runs a coroutine to completion from a test: a nested event loop with a time limit.
// The task's exception is rethrown; a task that outlives the limit stays safe, since its
// state lives in a shared block the wrapper coroutine keeps alive.

#include <QCoroTask>
#include <QEventLoop>
#include <QTimer>

#include <chrono>
#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>
#include <type_traits>

namespace korva::test {

struct TaskTimeout : std::runtime_error {
    TaskTimeout()
        : std::runtime_error("task did not finish in time") {}
};

// Not "detail": tests that use this namespace also see korva::detail.
namespace task_run {
template <typename T> struct RunState {
    bool done = false;
    std::exception_ptr error;
    std::conditional_t<std::is_void_v<T>, bool, std::optional<T>> value{};
    QEventLoop* loop = nullptr;
};

template <typename T> QCoro::Task<void> drive(QCoro::Task<T> task, std::shared_ptr<RunState<T>> state) {
    try {
        if constexpr (std::is_void_v<T>) {
            co_await std::move(task);
        } else {
            state->value.emplace(co_await std::move(task));
        }
    } catch (...) {
        state->error = std::current_exception();
    }
    state->done = true;
    if (state->loop)
        state->loop->quit();
}
} // namespace task_run

template <typename T>
T runTask(QCoro::Task<T>&& task, std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    auto state = std::make_shared<task_run::RunState<T>>();
    task_run::drive<T>(std::move(task), state);
    if (!state->done) {
        QEventLoop loop;
        state->loop = &loop;
        QTimer timer;
        timer.setSingleShot(true);
        timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
        timer.start(timeout);
        loop.exec();
        state->loop = nullptr;
    }
    if (!state->done)
        throw TaskTimeout();
    if (state->error)
        std::rethrow_exception(state->error);
    if constexpr (!std::is_void_v<T>)
        return std::move(*state->value);
}

// Spins the event loop until pred() holds or the limit passes; returns pred().
template <typename Pred>
bool waitUntil(Pred pred, std::chrono::milliseconds timeout = std::chrono::seconds(5)) {
    QEventLoop loop;
    QTimer poll;
    poll.start(5);
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (pred())
            loop.quit();
    });
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
    limit.start(timeout);
    if (!pred())
        loop.exec();
    return pred();
}

} // namespace korva::test
