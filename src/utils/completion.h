#pragma once

// A one-shot "this work has ended" that coroutines can wait for, with or without a limit,
// carrying the work's failure when it failed.

#include <QCoroSignal>
#include <QCoroTask>
#include <QObject>

#include <chrono>
#include <exception>
#include <memory>
#include <utility>

namespace korva {

class Completion : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    bool isDone() const { return _done; }
    // The failure it finished with, if any.
    std::exception_ptr error() const { return _error; }

    // Only the first call counts; the waiters resume in the order they came.
    void finish(std::exception_ptr error = nullptr) {
        if (_done)
            return;
        _done = true;
        _error = std::move(error);
        Q_EMIT finished();
    }

    // True when it finished within the limit (a negative limit waits for ever), false when
    // the limit passed first. The caller keeps the completion alive while it waits.
    QCoro::Task<bool> wait(std::chrono::milliseconds limit = std::chrono::milliseconds{-1}) {
        if (_done)
            co_return true;
        const auto fired = co_await qCoro(this, &Completion::finished, limit);
        co_return fired.has_value() || _done;
    }

    // The same, keeping a shared completion alive while it waits.
    static QCoro::Task<bool> waitOn(std::shared_ptr<Completion> completion,
                                    std::chrono::milliseconds limit = std::chrono::milliseconds{-1}) {
        auto waiting = completion->wait(limit);
        co_return co_await waiting;
    }

Q_SIGNALS:
    void finished();

private:
    bool _done = false;
    std::exception_ptr _error;
};

} // namespace korva
