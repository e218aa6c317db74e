// Work handed to the shared pool and awaited from the UI thread.
#include "utils/worker_task.h"

#include "support/task_runner.h"

#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <stdexcept>

using namespace korva;

namespace {

// Notes the thread that lets go of it.
struct Held {
    std::atomic<QThread*>* releasedOn;
    ~Held() { releasedOn->store(QThread::currentThread()); }
};

} // namespace

// What the work holds (a decoded answer, say) is let go of on the worker once the work is done,
// before the result is back: the awaiting side keeps no copy of it, also when the work throws.
TEST(WorkerTask, WorkIsLetGoOfOnTheWorker) {
    for (const bool fails : {false, true}) {
        SCOPED_TRACE(fails ? "the work throws" : "the work returns");
        std::atomic<QThread*> releasedOn{nullptr};
        auto held = std::make_shared<Held>(&releasedOn);
        std::weak_ptr<Held> watch = held;
        auto task = onWorkerThread([held = std::move(held), fails] {
            if (fails)
                throw std::runtime_error("failed");
            return 7;
        });
        const auto awaitResult = [&] { return test::runTask(std::move(task), std::chrono::seconds(10)); };
        if (fails) {
            EXPECT_THROW(awaitResult(), std::runtime_error);
        } else {
            EXPECT_EQ(awaitResult(), 7);
        }
        EXPECT_TRUE(watch.expired());
        ASSERT_NE(releasedOn.load(), nullptr);
        EXPECT_NE(releasedOn.load(), QThread::currentThread());
    }
}
