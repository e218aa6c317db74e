#pragma once

// Hand-driven TimerSource timers: each fires only when the test moves time past it.
// ManualTimers is the clock for code whose timers are not animations; the widget tests'
// clock (tests/kit/widget_test_support.h) drives the same queue beside Qt's animations.
#include "utils/timer_source.h"

#include <QCoreApplication>
#include <QPointer>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <vector>

namespace korva::test {

class ManualTimerQueue : public TimerSource {
public:
    qint64 now() const { return _now; }

    std::unique_ptr<Timer> singleShot(int ms, QObject* context, std::function<void()> fn) override {
        auto entry = std::make_shared<Entry>(Entry{_now + std::max(ms, 0), context, std::move(fn), false});
        _pending.push_back(entry);
        return std::make_unique<Handle>(entry);
    }

    int pendingTimers() const {
        return int(std::count_if(_pending.begin(), _pending.end(), [](const auto& e) { return live(*e); }));
    }

protected:
    // Fires the timers due by until (those a firing one starts too) in the order they are
    // due, time standing at each one's due time; the events each one posts are handled
    // before the next.
    void fireDue(qint64 until) {
        for (;;) {
            std::shared_ptr<Entry> next;
            for (const auto& e : _pending)
                if (live(*e) && e->due <= until && (!next || e->due < next->due))
                    next = e;
            if (!next)
                break;
            _now = std::max(_now, next->due);
            next->cancelled = true;
            auto fn = next->fn;
            fn();
            std::erase_if(_pending, [](const auto& e) { return !live(*e); });
            QCoreApplication::processEvents();
        }
    }

    qint64 _now = 0;

private:
    struct Entry {
        qint64 due;
        QPointer<QObject> context;
        std::function<void()> fn;
        bool cancelled;
    };
    class Handle : public Timer {
    public:
        explicit Handle(std::shared_ptr<Entry> e)
            : _entry(std::move(e)) {}
        ~Handle() override { cancel(); }
        void cancel() override { _entry->cancelled = true; }

    private:
        std::shared_ptr<Entry> _entry;
    };
    static bool live(const Entry& e) { return !e.cancelled && e.context; }

    std::vector<std::shared_ptr<Entry>> _pending;
};

// While alive, every TimerSource timer fires only when advance() moves time past it.
class ManualTimers : public ManualTimerQueue {
public:
    ManualTimers() { TimerSource::install(this); }
    ~ManualTimers() override { TimerSource::install(nullptr); }
    ManualTimers(const ManualTimers&) = delete;
    ManualTimers& operator=(const ManualTimers&) = delete;

    // Moves time on by ms, firing due timers in the order they are due.
    void advance(std::chrono::milliseconds ms) {
        QCoreApplication::processEvents();
        const qint64 end = _now + ms.count();
        fireDue(end);
        _now = end;
    }
};

} // namespace korva::test
