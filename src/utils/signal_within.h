#pragma once

// Waits for a signal with a time limit. QCoro's own signal wait with a time-out resumes on
// the time-out while the signal may already be queued for it: that queued call then runs
// into the awaiter that is gone (a use after free when a D-Bus reply comes right at the
// limit). Here both the signal and the limit go through one relay that fires only once, so
// at most one call is ever queued for the wait.

#include <QCoroSignal>
#include <QCoroTask>
#include <QObject>
#include <QTimer>

#include <chrono>
#include <memory>

namespace korva {

class SignalWithin : public QObject {
    Q_OBJECT
public:
    // The first call emits fired(); later ones do nothing.
    void fire();

Q_SIGNALS:
    void fired();

private:
    bool _fired = false;
};

// True when sender emitted signal within limit; false on the limit, or when the sender is
// destroyed first and the limit then passes.
template <typename Sender, typename Signal>
QCoro::Task<bool> signalWithin(Sender* sender, Signal signal, std::chrono::milliseconds limit) {
    auto* relay = new SignalWithin;
    auto came = std::make_shared<bool>(false);
    const auto onSignal = [relay, came](auto&&...) {
        if (!*came) {
            *came = true;
            relay->fire();
        }
    };
    QObject::connect(sender, signal, relay, onSignal);
    const auto onLimit = [relay] { relay->fire(); };
    QTimer::singleShot(limit, relay, onLimit);
    co_await qCoro(relay, &SignalWithin::fired);
    // Later signals of the sender and the timer end with the relay.
    relay->deleteLater();
    co_return *came;
}

} // namespace korva
