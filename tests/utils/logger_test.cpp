#include "support/log_capture.h"
#include "utils/async.h"

#include "support/task_runner.h"

#include <QCoroTimer>
#include <gtest/gtest.h>

#include <stdexcept>

using namespace korva;

// A record is "❌ " + tag + ": " + message, with the error only when one was given.
TEST(Logger, RecordTextAndOptionalError) {
    test::LogCapture logs;
    Logger::e(QStringLiteral("Bootstrap"), QStringLiteral("App start failed"));
    Logger::e(QStringLiteral("Chat"), QStringLiteral("选择图片失败"), std::runtime_error("boom"));
    ASSERT_EQ(logs.records().size(), 2);
    EXPECT_EQ(logs.records()[0].text, QStringLiteral("❌ Bootstrap: App start failed"));
    EXPECT_FALSE(logs.records()[0].error.has_value());
    EXPECT_EQ(logs.records()[1].text, QStringLiteral("❌ Chat: 选择图片失败"));
    EXPECT_EQ(logs.records()[1].error.value_or(QString()), QStringLiteral("boom"));
}

namespace {
QCoro::Task<void> failAfterSuspend() {
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(5);
    co_await timer;
    throw std::runtime_error("late failure");
}
QCoro::Task<int> failAtOnce() {
    throw std::logic_error("early failure");
    co_return 1;
}
} // namespace

// A started-and-not-awaited task that fails, before or after its first suspension,
// reaches the one uncaught-error handler instead of being lost.
TEST(Spawn, FailuresReachTheUncaughtHandler) {
    test::LogCapture logs;
    spawn(failAtOnce());
    spawn(failAfterSuspend());
    ASSERT_TRUE(test::waitUntil([&] { return logs.records().size() == 2; }));
    for (const auto& r : logs.records())
        EXPECT_EQ(r.text, QStringLiteral("❌ Bootstrap: uncaught async error"));
    EXPECT_EQ(logs.records()[0].error.value_or(QString()), QStringLiteral("early failure"));
    EXPECT_EQ(logs.records()[1].error.value_or(QString()), QStringLiteral("late failure"));
}
