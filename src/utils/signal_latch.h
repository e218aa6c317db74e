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
        if (m_open)
            return;
        m_open = true;
        Q_EMIT opened();
    }
    bool isOpen() const { return m_open; }

    // True when the latch opened within the limit (a negative limit waits for ever). The
    // caller keeps the latch alive while it waits.
    QCoro::Task<bool> wait(std::chrono::milliseconds limit) {
        if (m_open)
            co_return true;
        const auto fired = co_await qCoro(this, &SignalLatch::opened, limit);
        co_return fired.has_value() || m_open;
    }

Q_SIGNALS:
    void opened();

private:
    bool m_open = false;
};

} // namespace korva
