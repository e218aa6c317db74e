// SIGTERM (a desktop session ending, a shutdown) ends the program as closing its window does:
// the handler only wakes the event loop, which runs the quit with its last steps (the store's
// flush among them) and returns normally, rather than dying by the signal's default.
#include "app/termination_signal.h"
#include "storage/key_value_store.h"
#include "support/task_runner.h"

#include <QApplication>
#include <QDir>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <unistd.h>

namespace korva {
namespace {

using namespace std::chrono_literals;

volatile sig_atomic_t previousHandlerRan = 0;
void previousHandler(int) {
    previousHandlerRan = 1;
}

// The handler does nothing but wake the loop: the reaction runs there, once per burst, and
// the handling that was there before comes back when it goes.
TEST(TerminationSignalTest, WakesTheEventLoopAndRestoresThePreviousHandling) {
    struct sigaction before {};
    struct sigaction mine {};
    mine.sa_handler = &previousHandler;
    sigemptyset(&mine.sa_mask);
    ASSERT_EQ(::sigaction(SIGTERM, &mine, &before), 0);
    {
        int reactions = 0;
        TerminationSignal termination([&reactions] { ++reactions; });
        ASSERT_TRUE(termination.isInstalled());
        TerminationSignal second([] { ADD_FAILURE() << "a second instance took the signal"; });
        EXPECT_FALSE(second.isInstalled());
        ASSERT_EQ(::raise(SIGTERM), 0);
        ASSERT_EQ(::raise(SIGTERM), 0);
        EXPECT_EQ(reactions, 0) << "ran inside the signal handler";
        EXPECT_EQ(previousHandlerRan, 0);
        ASSERT_TRUE(test::waitUntil([&] { return reactions >= 1; }, 2s));
        test::waitUntil([] { return false; }, 50ms);
        EXPECT_EQ(reactions, 1) << "one burst, one reaction";
        ASSERT_EQ(::raise(SIGTERM), 0);
        EXPECT_TRUE(test::waitUntil([&] { return reactions == 2; }, 2s));
    }
    ASSERT_EQ(::raise(SIGTERM), 0);
    EXPECT_EQ(previousHandlerRan, 1) << "the previous handling did not come back";
    ::sigaction(SIGTERM, &before, nullptr);
}

// A folder both the test and its child (a re-run of this program) name alike.
QString sharedFolder(pid_t parent) {
    return QDir::tempPath() + QStringLiteral("/korva-termination-%1").arg(parent);
}

[[noreturn]] void writeThenTerminate() {
    const QString folder = sharedFolder(::getppid());
    int code = 3;
    {
        KeyValueStore store(folder);
        TerminationSignal termination(&closeWindowAndQuit);
        QWidget window;
        window.show();
        QTimer::singleShot(0, [&store] {
            // Written and then the signal at once, before the store's own write delay.
            store.write(QStringLiteral("late"), QJsonValue(QStringLiteral("written just before SIGTERM")));
            ::raise(SIGTERM);
        });
        code = QApplication::exec();
    }
    std::_Exit(code == 0 ? 0 : 4);
}

TEST(TerminationSignalDeathTest, EndsTheLoopNormallyWithTheStoreFlushed) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const QString folder = sharedFolder(::getpid());
    QDir(folder).removeRecursively();
    ASSERT_TRUE(QDir().mkpath(folder));
    EXPECT_EXIT(writeThenTerminate(), ::testing::ExitedWithCode(0), "");
    {
        KeyValueStore reopened(folder);
        EXPECT_EQ(reopened.read(QStringLiteral("late")),
                  QJsonValue(QStringLiteral("written just before SIGTERM")))
            << "the store was not flushed";
    }
    QDir(folder).removeRecursively();
}

} // namespace
} // namespace korva
