#pragma once

// SIGTERM (the desktop session ending, a system shutdown, `kill`) ends the program the way
// closing its window does, not by the signal's default: the handler only writes a byte to a
// socket pair; the event loop reads it and runs the quit, so the store is flushed and the
// lifecycle's last pause runs. Where there is no SIGTERM (Windows) it does nothing.

#include <QObject>

#include <functional>
#include <memory>

class QSocketNotifier;

namespace korva {

class TerminationSignal : public QObject {
    Q_OBJECT
public:
    // `onSignal` runs on the event loop's thread, once for each burst of signals. One
    // instance at a time; the previous handling comes back when it goes.
    explicit TerminationSignal(std::function<void()> onSignal, QObject* parent = nullptr);
    ~TerminationSignal() override;
    TerminationSignal(const TerminationSignal&) = delete;
    TerminationSignal& operator=(const TerminationSignal&) = delete;

    bool isInstalled() const { return _installed; }

private:
    void _drain();

    std::function<void()> _onSignal;
    QSocketNotifier* _notifier = nullptr;
    bool _installed = false;
};

// What closing the window does: the root window closes, which ends the event loop; without
// one (still starting, or a window that stayed) the loop ends all the same.
void closeWindowAndQuit();

} // namespace korva
