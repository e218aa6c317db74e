// One running copy per data folder: the lock, the request to show the first copy's window, and
// a lock left behind by a copy that died.
#include "app/single_instance.h"

#include <QElapsedTimer>
#include <QLocalSocket>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <future>
#include <thread>

namespace korva {
namespace {

// A later copy's request, from a thread of its own: the first copy answers on this one's loop.
std::future<bool> askFromAnotherThread(const QString& folder) {
    return std::async(std::launch::async, [folder] {
        SingleInstance later(folder);
        return !later.isFirst() && later.askFirstToShow(std::chrono::milliseconds(5000));
    });
}

bool waitFor(std::future<bool>& result) {
    for (int i = 0; i < 500 && result.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready;
         ++i)
        QTest::qWait(10);
    return result.wait_for(std::chrono::milliseconds(0)) == std::future_status::ready && result.get();
}

// The first copy on a folder holds it; a later one does not, asks the first to show its window
// and hears it answer; once the first is gone the folder is free again.
TEST(SingleInstance, ALaterCopyAsksTheFirstToShowItsWindow) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    auto first = std::make_unique<SingleInstance>(dir.path());
    ASSERT_TRUE(first->isFirst());
    QSignalSpy shown(first.get(), &SingleInstance::activationRequested);

    auto asked = askFromAnotherThread(dir.path());
    EXPECT_TRUE(waitFor(asked)) << "the first copy did not answer";
    EXPECT_EQ(shown.count(), 1);

    // Another folder is another copy's business.
    QTemporaryDir other;
    EXPECT_TRUE(SingleInstance(other.path()).isFirst());

    first.reset();
    EXPECT_TRUE(SingleInstance(dir.path()).isFirst()) << "the lock outlived its copy";
}

// A copy that was killed leaves its lock file; the next start takes it over and listens again.
TEST(SingleInstance, ALockLeftByACopyThatDiedIsTakenOver) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString lockPath = dir.filePath(QString::fromLatin1(SingleInstance::kLockFileName));
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        QLockFile lock(lockPath);
        _exit(lock.tryLock(0) ? 0 : 3); // no unlock: as if killed
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    ASSERT_TRUE(QFile::exists(lockPath));

    SingleInstance next(dir.path());
    ASSERT_TRUE(next.isFirst());
    QSignalSpy shown(&next, &SingleInstance::activationRequested);
    auto asked = askFromAnotherThread(dir.path());
    EXPECT_TRUE(waitFor(asked));
    EXPECT_EQ(shown.count(), 1);
}

// Anything but the one request closes the connection and shows nothing; with no first copy
// listening, a request fails instead of waiting forever.
TEST(SingleInstance, OtherRequestsAreRefused) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    SingleInstance first(dir.path());
    ASSERT_TRUE(first.isFirst());
    QSignalSpy shown(&first, &SingleInstance::activationRequested);
    QLocalSocket stranger;
    QSignalSpy closed(&stranger, &QLocalSocket::disconnected);
    stranger.connectToServer(first.serverName());
    ASSERT_TRUE(stranger.waitForConnected(2000));
    stranger.write("hello there\n");
    EXPECT_TRUE(closed.wait(2000));
    EXPECT_EQ(shown.count(), 0);

    // A folder locked by a copy that does not listen (hung, or still starting).
    QTemporaryDir locked;
    ASSERT_TRUE(locked.isValid());
    QLockFile held(locked.filePath(QString::fromLatin1(SingleInstance::kLockFileName)));
    ASSERT_TRUE(held.tryLock(0));
    SingleInstance later(locked.path());
    EXPECT_FALSE(later.isFirst());
    QElapsedTimer clock;
    clock.start();
    EXPECT_FALSE(later.askFirstToShow(std::chrono::milliseconds(300)));
    EXPECT_LT(clock.elapsed(), 3000);
}

} // namespace
} // namespace korva
