#include "utils/signal_within.h"

#include "support/sanitizer.h"
#include "support/task_runner.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace korva {
namespace {

TEST(SignalWithin, TellsWhetherTheSignalCameBeforeTheLimit) {
    QTimer early;
    early.setSingleShot(true);
    early.start(5ms);
    EXPECT_TRUE(test::runTask(signalWithin(&early, &QTimer::timeout, 2s)));

    // The signal comes long after any bound on the wait, so a wait for it cannot pass; the
    // bound on our own code's part is scaled for the sanitizers.
    QTimer late;
    late.setSingleShot(true);
    late.start(2s);
    QElapsedTimer clock;
    clock.start();
    EXPECT_FALSE(test::runTask(signalWithin(&late, &QTimer::timeout, 20ms)));
    EXPECT_LT(clock.elapsed(), 300 * test::kSanitizerSlowdown);
    // The signal that comes after the limit finds nothing waiting for it.
    QElapsedTimer settle;
    settle.start();
    while (late.isActive() && settle.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    EXPECT_FALSE(late.isActive());
    QCoreApplication::processEvents();
}

// The signal and the limit falling due together: QCoro's own timed wait resumes on the limit
// with the signal's call already queued for the finished awaiter (a use after free under the
// sanitizer). Each round must end once, with the signal seen or not, and nothing left queued.
TEST(SignalWithin, ASignalDueWithTheLimitIsHandledOnce) {
    for (int round = 0; round < 30; ++round) {
        QTimer sender;
        sender.setSingleShot(true);
        int emitted = 0;
        QObject::connect(&sender, &QTimer::timeout, [&emitted] { ++emitted; });
        sender.start(3ms);
        const bool came = test::runTask(signalWithin(&sender, &QTimer::timeout, 3ms));
        const int emittedBeforeResume = emitted;
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (came) {
            EXPECT_EQ(emittedBeforeResume, 1) << "round " << round;
        }
    }
}

} // namespace
} // namespace korva
