#pragma once

// What every fuzz target shares: one Qt application object for the whole run, Qt's logging
// silenced (the readers log what they refuse; at thousands of inputs a second that would be
// most of the run's time), and the input's bytes as Qt takes them. A fatal message still
// aborts, so libFuzzer records it as a crash.

#include <QByteArray>
#include <QCoreApplication>
#include <QCoroTask>
#include <QEventLoop>
#include <QList>

#include <cstddef>
#include <cstdint>
#include <exception>
#include <optional>
#include <type_traits>
#include <utility>

namespace korva::fuzz {

// Creates the application object on the first call; later calls do nothing.
void startQt();

inline QByteArray bytesOf(const uint8_t* data, size_t size) {
    return QByteArray(reinterpret_cast<const char*>(data), qsizetype(size));
}

// The input cut at every NUL byte: the targets that take several parts (a topic and its
// payload, a store's file and its backup) get them this way, since JSON and topics hold none.
inline QList<QByteArray> partsOf(const QByteArray& input) {
    return input.split('\0');
}

namespace detail {

template <typename T>
QCoro::Task<void> capture(QCoro::Task<T> task, std::optional<T>* value, std::exception_ptr* error,
                          bool* done) {
    try {
        *value = co_await task;
    } catch (...) {
        *error = std::current_exception();
    }
    *done = true;
}

inline QCoro::Task<void> capture(QCoro::Task<void> task, std::exception_ptr* error, bool* done) {
    try {
        co_await task;
    } catch (...) {
        *error = std::current_exception();
    }
    *done = true;
}

} // namespace detail

// Runs a task to its end on this thread's event loop and gives its result, or throws what it
// threw. (QCoro::waitFor never returns from a task that throws.)
template <typename T> T finish(QCoro::Task<T> task) {
    bool done = false;
    std::exception_ptr error;
    std::conditional_t<std::is_void_v<T>, int, std::optional<T>> value{};
    QCoro::Task<void> running = [&] {
        if constexpr (std::is_void_v<T>)
            return detail::capture(std::move(task), &error, &done);
        else
            return detail::capture(std::move(task), &value, &error, &done);
    }();
    while (!done)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    if (error)
        std::rethrow_exception(error);
    if constexpr (!std::is_void_v<T>)
        return std::move(*value);
}

} // namespace korva::fuzz
