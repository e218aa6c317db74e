#pragma once

// A one-shot "this work has ended" that coroutines can wait for, with or without a limit.

#include <QCoroSignal>
#include <QCoroTask>
#include <QObject>

#include <chrono>
#include <memory>

namespace korva {

class CompletionSignal : public QObject {
    Q_OBJECT
public:
    bool isDone() const { return _done; }
    void finish() {
        if (_done)
            return;
        _done = true;
        Q_EMIT finished();
    }

    // True when it ended, false when the limit passed first. Keeps the signal alive meanwhile.
    static QCoro::Task<bool> wait(std::shared_ptr<CompletionSignal> signal,
                                  std::chrono::milliseconds limit = std::chrono::milliseconds{-1}) {
        if (signal->isDone())
            co_return true;
        const auto result = co_await qCoro(signal.get(), &CompletionSignal::finished, limit);
        co_return result.has_value() || signal->isDone();
    }

Q_SIGNALS:
    void finished();

private:
    bool _done = false;
};

} // namespace korva
