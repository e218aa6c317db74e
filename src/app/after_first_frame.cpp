#include "app/after_first_frame.h"

#include <QCoreApplication>
#include <QEvent>
#include <QList>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <memory>

namespace korva {

namespace {

QList<std::function<void()>>& queue() {
    static QList<std::function<void()>> work;
    return work;
}

void runQueued() {
    // Work may add work: it runs on this turn too.
    while (!queue().isEmpty()) {
        const std::function<void()> work = queue().takeFirst();
        work();
    }
}

// Sees the window's first exposure; the toolkit paints and flushes that frame while it handles
// the event, so work queued from here runs once the frame is out.
class ExposeWatch : public QObject {
public:
    explicit ExposeWatch(QWindow* window)
        : QObject(window)
        , _window(window) {
        window->installEventFilter(this);
        _fallback.setSingleShot(true);
        connect(&_fallback, &QTimer::timeout, this, &ExposeWatch::done);
        _fallback.start(AfterFirstFrame::kLongestWait);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == _window && event->type() == QEvent::Expose && _window->isExposed())
            QTimer::singleShot(0, this, &ExposeWatch::done);
        return false;
    }

private:
    void done() {
        if (_done)
            return;
        _done = true;
        _fallback.stop();
        _window->removeEventFilter(this);
        runQueued();
        deleteLater();
    }

    QWindow* _window;
    QTimer _fallback;
    bool _done = false;
};

} // namespace

void AfterFirstFrame::add(std::function<void()> work) {
    queue().append(std::move(work));
}

void AfterFirstFrame::watch(QWidget* window) {
    QWindow* handle = window ? window->windowHandle() : nullptr;
    if (!handle || handle->isExposed()) {
        QTimer::singleShot(0, qApp, &runQueued);
        return;
    }
    new ExposeWatch(handle);
}

qsizetype AfterFirstFrame::pending() {
    return queue().size();
}

} // namespace korva
