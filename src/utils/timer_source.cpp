/*
 * Supplies one-shot timers from whichever source is installed, falling back to QTimer.
 * OneShotTimer asks current() at each start and owns the returned handle. A QtTimer handle cancels
 * its run when destroyed, so both a restart and the end of the OneShotTimer drop a pending run.
 */
#include "utils/timer_source.h"

#include <QPointer>
#include <QTimer>

namespace korva {

namespace {

class QtTimer : public TimerSource::Timer {
public:
    QtTimer(int ms, QObject* context, std::function<void()> fn)
        : _timer(new QTimer(context)) {
        _timer->setSingleShot(true);
        QObject::connect(_timer, &QTimer::timeout, _timer, [t = _timer, fn = std::move(fn)] {
            // Scheduled before fn, since fn may destroy context and the timer with it; t must not
            // be touched afterwards.
            t->deleteLater();
            fn();
        });
        _timer->start(ms);
    }
    ~QtTimer() override { cancel(); }
    void cancel() override {
        // Null once the context has deleted its child timer, or after an earlier cancel.
        if (_timer) {
            _timer->stop();
            _timer->deleteLater();
            _timer.clear();
        }
    }

private:
    QPointer<QTimer> _timer;
};

TimerSource*& installed() {
    static TimerSource* clock = nullptr;
    return clock;
}

} // namespace

std::unique_ptr<TimerSource::Timer> TimerSource::singleShot(int ms, QObject* context,
                                                            std::function<void()> fn) {
    return std::make_unique<QtTimer>(ms, context, std::move(fn));
}

TimerSource& TimerSource::current() {
    static TimerSource fallback;
    return installed() ? *installed() : fallback;
}

void TimerSource::install(TimerSource* source) {
    installed() = source;
}

void OneShotTimer::start(std::chrono::milliseconds delay, QObject* context, std::function<void()> fn) {
    stop();
    _pending = TimerSource::current().singleShot(int(delay.count()), context, [this, fn = std::move(fn)] {
        // Released before fn runs, so fn may start the timer again.
        auto fired = std::move(_pending);
        fn();
    });
}

void OneShotTimer::stop() {
    _pending.reset();
}

} // namespace korva
