#pragma once

// What the process holds at a moment: resident size, open descriptors, threads, live QObjects
// and the timers registered with the UI thread's event dispatcher. The objects are followed from
// the moment install() is called (before the application object exists).

#include <QStringList>
#include <QtGlobal>

namespace korva::soak {

struct Census {
    qint64 rssKiB = -1;
    // The heap in use, where the allocator can tell (AddressSanitizer's); -1 elsewhere.
    qint64 heapKiB = -1;
    int fds = -1;
    int threads = -1;
    qsizetype objects = -1;
    int uiTimers = -1;
};

class ProcessCensus {
public:
    // Follows every QObject made or destroyed from now on, in any thread.
    static void install();
    // Call on the UI thread: its dispatcher is asked for the timers of every live object.
    static Census take();
    // What the descriptors point at ("socket:[…]" as "socket") and the threads' names, to
    // name what a growing count holds.
    static QStringList descriptorKinds();
    static QStringList threadNames();
    // The UI thread's timers, each as its owner's class (a QTimer's parent's) and interval.
    static QStringList timerOwners();
};

} // namespace korva::soak
