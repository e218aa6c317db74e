#pragma once

#include <QObject>

#include <chrono>
#include <functional>
#include <memory>

namespace korva {

// Where the UI's one-shot timers come from. Production uses QTimer; tests install a
// clock they advance by hand (together with an animation driver).
class TimerSource {
public:
    class Timer {
    public:
        virtual ~Timer() = default;
        virtual void cancel() = 0;
    };

    virtual ~TimerSource() = default;

    // Runs fn once after ms, unless cancelled or context is destroyed first.
    virtual std::unique_ptr<Timer> singleShot(int ms, QObject* context, std::function<void()> fn);

    static TimerSource& current();
    // nullptr restores the default. The source is not owned.
    static void install(TimerSource* source);
};

// A restartable one-shot on the current source, for a debounce or a retry: start() drops a
// run still pending, stop() cancels it.
class OneShotTimer {
public:
    void start(std::chrono::milliseconds delay, QObject* context, std::function<void()> fn);
    void stop();
    bool isActive() const { return _pending != nullptr; }

private:
    std::unique_ptr<TimerSource::Timer> _pending;
};

} // namespace korva
