#pragma once

// Measures how long the UI thread's event loop stays away: a fast timer notes the longest gap
// between two of its ticks while the probe lives and the loop runs.

#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>

namespace korva::test {

class UiStallProbe {
public:
    UiStallProbe() {
        _timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&_timer, &QTimer::timeout,
                         [this] { _longest = std::max(_longest, _sinceTick.restart()); });
        _sinceTick.start();
        _timer.start(2);
    }
    // The longest gap so far, in milliseconds (the 2 ms tick included).
    qint64 longestMs() const { return _longest; }

private:
    QTimer _timer;
    QElapsedTimer _sinceTick;
    qint64 _longest = 0;
};

} // namespace korva::test
