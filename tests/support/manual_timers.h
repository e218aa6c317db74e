#pragma once

// A hand-driven TimerSource for code whose timers are not animations: while alive, every
// TimerSource timer fires only when advance() moves time past it.
#include "utils/timer_source.h"

#include <QCoreApplication>
#include <QPointer>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <vector>

namespace korva::test {

class ManualTimers : public TimerSource {
public:
    ManualTimers() { TimerSource::install(this); }
    ~ManualTimers() override { TimerSource::install(nullptr); }
    ManualTimers(const ManualTimers&) = delete;
    ManualTimers& operator=(const ManualTimers&) = delete;

    qint64 now() const { return _now; }

    // Moves time on by ms, firing due timers in the order they are due (the events each one
    // posts are handled before the next).
    void advance(std::chrono::milliseconds ms) {
        QCoreApplication::processEvents();
        const qint64 end = _now + ms.count();
        for (;;) {
            std::shared_ptr<Entry> next;
            for (const auto& e : _pending)
                if (live(*e) && e->due <= end && (!next || e->due < next->due))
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
        _now = end;
    }

    std::unique_ptr<Timer> singleShot(int ms, QObject* context, std::function<void()> fn) override {
        auto entry = std::make_shared<Entry>(Entry{_now + std::max(ms, 0), context, std::move(fn), false});
        _pending.push_back(entry);
        return std::make_unique<Handle>(entry);
    }

    int pendingTimers() const {
        return int(std::count_if(_pending.begin(), _pending.end(), [](const auto& e) { return live(*e); }));
    }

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

    qint64 _now = 0;
    std::vector<std::shared_ptr<Entry>> _pending;
};

} // namespace korva::test
