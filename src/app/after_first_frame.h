#pragma once

// Start-up work that the first frame does not need: it waits until the root window's first
// frame is on the screen and then runs on the next turn of the event loop, in the order it was
// added. A window that is never exposed does not keep it waiting for ever.

#include <QtGlobal>

#include <chrono>
#include <functional>

class QWidget;

namespace korva {

class AfterFirstFrame {
public:
    // The longest the work waits for the first frame.
    static constexpr std::chrono::milliseconds kLongestWait{2000};

    static void add(std::function<void()> work);
    // The work runs after window's first exposure (or kLongestWait); at once, on the next
    // turn, when there is no window.
    static void watch(QWidget* window);
    static qsizetype pending();
    // True once the work has run: later work has no first frame to wait for.
    static bool frameOut();
};

} // namespace korva
