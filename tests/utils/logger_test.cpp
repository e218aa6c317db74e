#include "support/log_capture.h"
#include "utils/async.h"

#include "support/task_runner.h"

#include <QCoroTimer>
#include <QLoggingCategory>
#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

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

// What Qt's own message handler was given: the category and the text of each record.
struct QtLogLine {
    QString category;
    QString text;
};
std::vector<QtLogLine>* qtLogLines = nullptr;
void collectQtLogLine(QtMsgType, const QMessageLogContext& context, const QString& text) {
    if (qtLogLines)
        qtLogLines->push_back({QString::fromLatin1(context.category), text});
}

// Takes over Qt's message handler (no Logger sink, so records take the real path) and
// restores it and any filter rules set meanwhile.
class QtLogTap {
public:
    QtLogTap()
        : _previous(qInstallMessageHandler(collectQtLogLine)) {
        qtLogLines = &lines;
    }
    ~QtLogTap() {
        QLoggingCategory::setFilterRules(QString());
        qInstallMessageHandler(_previous);
        qtLogLines = nullptr;
    }
    QtLogTap(const QtLogTap&) = delete;
    QtLogTap& operator=(const QtLogTap&) = delete;

    std::vector<QtLogLine> lines;

private:
    QtMessageHandler _previous;
};

const LogTag kMqttProbe{QStringLiteral("MQTT"), &lcLiveMqtt};
const LogTag kStorageProbe{QStringLiteral("KeyValueStore"), &lcStorage};

} // namespace

// Each record is written under its subsystem's category, with the text it always had.
TEST(Logger, RecordsLandInTheirSubsystemsCategory) {
    struct Case {
        LogTag tag;
        QString message;
        std::optional<QString> error;
        QString category;
        QString text;
    };
    const std::vector<Case> cases{
        {kMqttProbe, QStringLiteral("连接超时"), std::nullopt, QStringLiteral("korva.live.mqtt"),
         QStringLiteral("❌ MQTT: 连接超时")},
        {kStorageProbe, QStringLiteral("写入存储文件失败"), QStringLiteral("disk full"),
         QStringLiteral("korva.storage"), QStringLiteral("❌ KeyValueStore: 写入存储文件失败 | disk full")},
        {QStringLiteral("Loose"), QStringLiteral("no subsystem"), std::nullopt, QStringLiteral("korva"),
         QStringLiteral("❌ Loose: no subsystem")},
    };
    QtLogTap tap;
    for (const Case& c : cases) {
        if (c.error)
            Logger::e(c.tag, c.message, *c.error);
        else
            Logger::e(c.tag, c.message);
    }
    ASSERT_EQ(tap.lines.size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(tap.lines[i].category, cases[i].category) << i;
        EXPECT_EQ(tap.lines[i].text, cases[i].text) << i;
    }

    test::LogCapture logs;
    Logger::e(kMqttProbe, QStringLiteral("连接超时"));
    ASSERT_EQ(logs.records().size(), 1);
    EXPECT_STREQ(logs.records()[0].category, "korva.live.mqtt");
    EXPECT_EQ(logs.records()[0].text, QStringLiteral("❌ MQTT: 连接超时"));
}

// A rule that switches one area off silences it, on Qt's path and at the capture seam alike,
// and leaves the other areas speaking.
TEST(Logger, AFilterRuleSilencesOneAreaOnly) {
    for (const char* rule :
         {"korva.live.mqtt=false", "korva.live.*=false", "korva.live.mqtt.critical=false"}) {
        SCOPED_TRACE(rule);
        QtLogTap tap;
        QLoggingCategory::setFilterRules(QString::fromLatin1(rule));
        Logger::e(kMqttProbe, QStringLiteral("连接超时"));
        Logger::e(kStorageProbe, QStringLiteral("写入存储文件失败"));
        ASSERT_EQ(tap.lines.size(), 1u);
        EXPECT_EQ(tap.lines[0].category, QStringLiteral("korva.storage"));
        EXPECT_EQ(tap.lines[0].text, QStringLiteral("❌ KeyValueStore: 写入存储文件失败"));

        test::LogCapture logs;
        Logger::e(kMqttProbe, QStringLiteral("连接超时"));
        Logger::e(kStorageProbe, QStringLiteral("写入存储文件失败"));
        ASSERT_EQ(logs.records().size(), 1);
        EXPECT_STREQ(logs.records()[0].category, "korva.storage");
    }
    // With the rule gone the area speaks again.
    QtLogTap tap;
    Logger::e(kMqttProbe, QStringLiteral("连接超时"));
    ASSERT_EQ(tap.lines.size(), 1u);
    EXPECT_EQ(tap.lines[0].category, QStringLiteral("korva.live.mqtt"));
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
