#pragma once

// Shared pieces of the widget tests: a hand-driven clock for animations and one-shot
// timers, the palette switch, and pixel and picture helpers.
#include "app/theme.h"
#include "utils/timer_source.h"

#include <QAbstractAnimation>
#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QPointer>
#include <QWidget>

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

namespace korva::test {

// While alive, every Qt animation and every TimerSource timer moves only when advance() is
// called, so timings are checked to the millisecond without waiting.
class ManualClock : public QAnimationDriver, public TimerSource {
public:
    ManualClock() {
        QAnimationDriver::install();
        TimerSource::install(this);
    }
    ~ManualClock() override {
        TimerSource::install(nullptr);
        QAnimationDriver::uninstall();
    }

    qint64 elapsed() const override { return _now; }
    qint64 now() const { return _now; }

    // Moves time on in small steps, firing due timers and ticking animations on the way.
    void advance(int ms) {
        QCoreApplication::processEvents();
        const qint64 end = _now + ms;
        while (_now < end) {
            _now = std::min<qint64>(end, _now + 4);
            fireDue();
            advanceAnimation();
            QCoreApplication::processEvents();
        }
    }

    std::unique_ptr<Timer> singleShot(int ms, QObject* context, std::function<void()> fn) override {
        auto entry = std::make_shared<Entry>(Entry{_now + ms, context, std::move(fn), false});
        _pending.push_back(entry);
        return std::make_unique<Handle>(entry);
    }

    int pendingTimers() const {
        return static_cast<int>(std::count_if(_pending.begin(), _pending.end(),
                                              [](const auto& e) { return !e->cancelled && e->context; }));
    }

protected:
    void advance() override {} // time moves only through advance(ms)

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

    void fireDue() {
        auto due = _pending;
        for (const auto& e : due) {
            if (!e->cancelled && e->context && e->due <= _now) {
                e->cancelled = true;
                auto fn = e->fn;
                fn();
            }
        }
        std::erase_if(_pending, [](const auto& e) { return e->cancelled || !e->context; });
    }

    qint64 _now = 0;
    std::vector<std::shared_ptr<Entry>> _pending;
};

inline void usePalette(Brightness brightness) {
    Theme::instance().setBrightness(brightness);
}

inline QImage grabImage(QWidget* w) {
    return w->grab().toImage().convertToFormat(QImage::Format_ARGB32);
}

inline QRgb pixelAt(const QImage& image, QPoint p) {
    return image.pixel(p) | 0; // keeps alpha
}

// Writes the widget's picture into the build tree for a reviewer to look at.
inline QString savePicture(QWidget* w, const QString& name) {
    const QString dir = QStringLiteral(KORVA_TEST_BINARY_DIR) + QStringLiteral("/widget-pictures");
    QDir().mkpath(dir);
    const QString suffix = Theme::instance().isDark() ? QStringLiteral("-dark") : QStringLiteral("-light");
    const QString path = dir + QLatin1Char('/') + name + suffix + QStringLiteral(".png");
    w->grab().save(path);
    return path;
}

} // namespace korva::test
