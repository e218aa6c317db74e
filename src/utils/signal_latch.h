#pragma once

#include <QCoroSignal>
#include <QCoroTask>
#include <QObject>

#include <chrono>

namespace korva {

// A one-way flag a coroutine can wait on: opened once, stays open.
class SignalLatch : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    void open() {
        if (_open)
            return;
        _open = true;
        Q_EMIT opened();
    }
    bool isOpen() const { return _open; }

    // True when the latch opened within the limit (a negative limit waits for ever). The
    // caller keeps the latch alive while it waits.
    QCoro::Task<bool> wait(std::chrono::milliseconds limit) {
        if (_open)
            co_return true;
        const auto fired = co_await qCoro(this, &SignalLatch::opened, limit);
        co_return fired.has_value() || _open;
    }

Q_SIGNALS:
    void opened();

private:
    bool _open = false;
};

} // namespace korva
