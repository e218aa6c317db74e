/*
 * Shares out a fixed number of places per host among coroutines. acquire takes a free place at
 * once or suspends in the host's queue; a destroyed Slot calls release, which hands its place to
 * the next waiter. The limiter, its slots and the suspended coroutines share one State, so it
 * lives as long as any of them. No lock guards it: all use belongs on the application's thread,
 * where waiters are resumed.
 */
#include "network/host_connection_limiter.h"

#include <QCoreApplication>
#include <QHash>
#include <QPointer>
#include <QTimer>

#include <coroutine>
#include <deque>

namespace korva {

namespace {
// A grant and a timeout compete for a waiter. Whichever sets done first wins, and granted tells
// the coroutine which it was.
struct Waiter {
    std::coroutine_handle<> handle;
    bool granted = false;
    bool done = false;
    std::unique_ptr<QTimer> timer;
};

// Resumes from the event loop, never from inside the call that decided it.
void resumeLater(const std::shared_ptr<Waiter>& w) {
    QTimer::singleShot(0, QCoreApplication::instance(), [w] {
        if (w->handle)
            std::exchange(w->handle, nullptr).resume();
    });
}

// Holds a plain pointer; the coroutine's own shared_ptr keeps the waiter alive.
struct WaitAwaiter {
    Waiter* waiter;
    bool await_ready() const noexcept { return waiter->done; }
    void await_suspend(std::coroutine_handle<> h) noexcept { waiter->handle = h; }
    void await_resume() const noexcept {}
};
} // namespace

struct HostConnectionLimiter::State {
    struct Host {
        int inFlight = 0;
        std::deque<std::shared_ptr<Waiter>> queue;
    };
    int limit;
    QHash<QString, Host> hosts;

    void release(const QString& key) {
        auto it = hosts.find(key);
        if (it == hosts.end())
            return;
        Host& host = it.value();
        // The freed place is counted for the next waiter before that one resumes, so a newcomer
        // cannot slip in: with a limit of 4, inFlight goes from 4 to 3 and straight back to 4.
        --host.inFlight;
        while (!host.queue.empty() && host.inFlight < limit) {
            auto next = host.queue.front();
            host.queue.pop_front();
            // A waiter that timed out stays in the queue until it is passed over here; it takes no
            // place.
            if (next->done)
                continue;
            next->done = true;
            next->granted = true;
            next->timer.reset();
            ++host.inFlight;
            resumeLater(next);
        }
        if (host.inFlight == 0 && host.queue.empty())
            hosts.erase(it);
    }
};

HostConnectionLimiter::HostConnectionLimiter(int perHost)
    : _state(std::make_shared<State>()) {
    // With a limit of zero nobody would get a place, and no release would ever wake the queue.
    _state->limit = std::max(1, perHost);
}

HostConnectionLimiter::~HostConnectionLimiter() = default;

HostConnectionLimiter::Slot::Slot(std::shared_ptr<State> state, QString host)
    : _state(std::move(state))
    , _host(std::move(host)) {}

HostConnectionLimiter::Slot::Slot(Slot&& other) noexcept
    : _state(std::move(other._state))
    , _host(std::move(other._host)) {}

HostConnectionLimiter::Slot& HostConnectionLimiter::Slot::operator=(Slot&& other) noexcept {
    if (this != &other) {
        if (_state)
            _state->release(_host);
        _state = std::move(other._state);
        _host = std::move(other._host);
    }
    return *this;
}

HostConnectionLimiter::Slot::~Slot() {
    if (_state)
        _state->release(_host);
}

QCoro::Task<std::optional<HostConnectionLimiter::Slot>>
HostConnectionLimiter::acquire(QString host, std::optional<QDeadlineTimer> deadline) {
    auto state = _state;
    State::Host& entry = state->hosts[host];
    // A free place is not enough while others are queued; taking it would break the arrival order.
    if (entry.inFlight < state->limit && entry.queue.empty()) {
        ++entry.inFlight;
        co_return Slot(state, host);
    }
    auto waiter = std::make_shared<Waiter>();
    entry.queue.push_back(waiter);
    if (deadline) {
        waiter->timer = std::make_unique<QTimer>();
        waiter->timer->setSingleShot(true);
        waiter->timer->setTimerType(Qt::PreciseTimer);
        // The waiter owns the timer, so a shared_ptr in the timer's own callback would keep both
        // alive in a cycle.
        std::weak_ptr<Waiter> weak = waiter;
        QObject::connect(waiter->timer.get(), &QTimer::timeout, waiter->timer.get(), [weak] {
            auto w = weak.lock();
            if (!w || w->done)
                return;
            w->done = true;
            resumeLater(w);
        });
        waiter->timer->start(std::chrono::milliseconds(std::max<qint64>(0, deadline->remainingTime())));
    }
    WaitAwaiter awaiter{waiter.get()};
    co_await awaiter;
    if (waiter->granted)
        co_return Slot(state, host);
    co_return std::nullopt;
}

int HostConnectionLimiter::inFlight(const QString& host) const {
    return _state->hosts.value(host).inFlight;
}

// Waiters that timed out but are still queued are not counted.
int HostConnectionLimiter::waiting(const QString& host) const {
    int n = 0;
    for (const auto& w : _state->hosts.value(host).queue)
        n += w->done ? 0 : 1;
    return n;
}

} // namespace korva
