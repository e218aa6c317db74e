// The completion a coroutine waits for, and the "join the running call" helper built on it.
#include "utils/completion.h"
#include "utils/shared_call.h"

#include "support/task_runner.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTimer>

#include <gtest/gtest.h>

#include <stdexcept>

using namespace korva;
using namespace std::chrono_literals;

namespace {

// Waiters resume from the event loop: lets it run until the log has n lines (or a second passed).
void settle(const QStringList& log, qsizetype n) {
    const QDeadlineTimer deadline(1000);
    while (log.size() < n && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

QCoro::Task<void> waitAndNote(std::shared_ptr<Completion> done, QStringList& log, QString name) {
    const bool finished = co_await done->wait();
    log.append(name + (finished ? QStringLiteral(":done") : QStringLiteral(":late")));
}

// A call that ends when its gate finishes, failing when asked to.
struct GatedCall {
    std::shared_ptr<Completion> gate = std::make_shared<Completion>();
    int starts = 0;
    bool fail = false;
    QCoro::Task<void> run() {
        ++starts;
        auto gateKept = gate;
        co_await gateKept->wait();
        if (fail)
            throw std::runtime_error("call failed");
    }
};

QCoro::Task<void> joinAndNote(SharedCall& calls, QString key, GatedCall& call, QStringList& log,
                              QString name) {
    const SharedCall::Start start = [&call] { return call.run(); };
    try {
        co_await calls.join(key, start);
        log.append(name + QStringLiteral(":ok"));
    } catch (const std::runtime_error& e) {
        log.append(name + QStringLiteral(":") + QString::fromLatin1(e.what()));
    }
}

} // namespace

TEST(Completion, WaitersResumeInOrderAndOnlyTheFirstFinishCounts) {
    auto done = std::make_shared<Completion>();
    QStringList log;
    int signals = 0;
    QObject::connect(done.get(), &Completion::finished, [&] { ++signals; });
    waitAndNote(done, log, QStringLiteral("a"));
    waitAndNote(done, log, QStringLiteral("b"));
    EXPECT_TRUE(log.isEmpty());
    done->finish(std::make_exception_ptr(std::runtime_error("first")));
    done->finish();
    settle(log, 2);
    EXPECT_EQ(log, (QStringList{QStringLiteral("a:done"), QStringLiteral("b:done")}));
    EXPECT_EQ(signals, 1);
    ASSERT_TRUE(done->error());
    EXPECT_THROW(std::rethrow_exception(done->error()), std::runtime_error);
    // Already finished: a new wait ends at once, limit or not.
    EXPECT_TRUE(test::runTask(done->wait(0ms), 1s));
}

TEST(Completion, TheLimitEndsTheWaitWithoutFinishing) {
    auto done = std::make_shared<Completion>();
    EXPECT_FALSE(test::runTask(done->wait(20ms), 2s));
    EXPECT_FALSE(done->isDone());
    QTimer::singleShot(10, done.get(), [done] { done->finish(); });
    EXPECT_TRUE(test::runTask(done->wait(2s), 3s));
}

// Callers of one key share one call and its outcome; another key, or a later caller, starts anew.
TEST(SharedCall, CallersOfAKeyJoinTheRunningCallAndShareItsOutcome) {
    SharedCall calls;
    GatedCall p1;
    GatedCall p2;
    QStringList log;
    joinAndNote(calls, QStringLiteral("p1"), p1, log, QStringLiteral("first"));
    EXPECT_TRUE(calls.isRunning(QStringLiteral("p1")));
    joinAndNote(calls, QStringLiteral("p1"), p1, log, QStringLiteral("second"));
    joinAndNote(calls, QStringLiteral("p2"), p2, log, QStringLiteral("other"));
    EXPECT_EQ(p1.starts, 1);
    EXPECT_EQ(p2.starts, 1);

    p1.fail = true;
    p1.gate->finish();
    settle(log, 2);
    EXPECT_EQ(log, (QStringList{QStringLiteral("first:call failed"), QStringLiteral("second:call failed")}));
    EXPECT_FALSE(calls.isRunning(QStringLiteral("p1")));
    EXPECT_TRUE(calls.isRunning(QStringLiteral("p2")));

    // Ended: the next caller starts a new call.
    p1.fail = false;
    p1.gate = std::make_shared<Completion>();
    joinAndNote(calls, QStringLiteral("p1"), p1, log, QStringLiteral("third"));
    EXPECT_EQ(p1.starts, 2);
    p1.gate->finish();
    p2.gate->finish();
    settle(log, 4);
    EXPECT_EQ(log.mid(2), (QStringList{QStringLiteral("third:ok"), QStringLiteral("other:ok")}));
    EXPECT_FALSE(calls.isRunning(QStringLiteral("p2")));
}

// The key is taken before the call's first step runs: a caller from inside that step joins.
TEST(SharedCall, ACallerFromTheFirstStepJoins) {
    SharedCall calls;
    int starts = 0;
    bool joinedInside = false;
    auto gate = std::make_shared<Completion>();
    std::function<QCoro::Task<void>()> start;
    start = [&]() -> QCoro::Task<void> {
        ++starts;
        joinedInside = calls.isRunning();
        auto kept = gate;
        co_await kept->wait();
    };
    auto outer = calls.join(start);
    EXPECT_TRUE(joinedInside);
    gate->finish();
    test::runTask(std::move(outer), 1s);
    EXPECT_EQ(starts, 1);
}
