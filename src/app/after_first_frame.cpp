#include "app/after_first_frame.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QList>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#if QT_CONFIG(xcb)
#include <xcb/xcb.h>
#endif

#include <cstdlib>
#include <memory>

namespace korva {

namespace {

QList<std::function<void()>>& queue() {
    static QList<std::function<void()>> work;
    return work;
}

bool& ran() {
    static bool done = false;
    return done;
}

// The frame is flushed to the X server, not yet on the screen: a round trip lets the server
// take it in before the work below competes with it for the processor.
void waitForTheDisplay() {
#if QT_CONFIG(xcb)
    if (auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr) {
        if (xcb_connection_t* connection = x11->connection())
            std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
    }
#endif
}

void runQueued() {
    ran() = true;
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
        waitForTheDisplay();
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

bool AfterFirstFrame::frameOut() {
    return ran();
}

} // namespace korva
