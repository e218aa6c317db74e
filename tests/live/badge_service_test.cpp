/*
 * Runs the desktop badge service against three kinds of backend: one that records counts, one that
 * has no badge to show, and one that emits launcher-entry signals on D-Bus. BadgeService is a
 * single instance shared by the whole process, so each test sets the backend it needs and an
 * unsupported one is put back at the end. In the D-Bus test a request travels from the service
 * through one bus connection to a private daemon, and from there over a second connection to a
 * listening object whose messages are then checked.
 */
#include "live/badge_service.h"

#include "storage/storage_service.h"
#include "support/ci.h"
#include "support/log_capture.h"
#include "support/task_runner.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QObject>
#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>

namespace korva {
namespace {

using namespace std::chrono_literals;

class RecordingBackend : public BadgeBackend {
public:
    QList<int> counts;
    bool fail = false;
    QCoro::Task<void> setCount(int count) override {
        counts.append(count);
        if (fail)
            throw BadgeUnavailableError("no badge here");
        // Makes this function a coroutine, so the exception above is kept in the task and reaches
        // whoever awaits it instead of leaving the call itself.
        co_return;
    }
};

class BadgeServiceTest : public ::testing::Test {
protected:
    void SetUp() override { BadgeService::instance().setBackend(backend); }
    void TearDown() override {
        BadgeService::instance().setBackend(std::make_shared<UnsupportedBadgeBackend>());
        // The clearer is static state as well, so it is emptied here to keep hooks installed by
        // one test out of the next.
        StorageService::setBadgeClearer({});
    }
    // GoogleTest builds a new fixture for each test, so the counts start empty; shared ownership
    // lets the test read them while the service holds the backend.
    std::shared_ptr<RecordingBackend> backend = std::make_shared<RecordingBackend>();
};

// A positive count is shown, anything else removes the badge; clearing the session clears it.
TEST_F(BadgeServiceTest, CountsAndClearing) {
    auto& badge = BadgeService::instance();
    for (int n : {1, 37, 0, -4})
        test::runTask(badge.updateBadge(n));
    test::runTask(badge.clearBadge());
    // 1 and 37 pass through unchanged, 0 and -4 both arrive as 0, and clearBadge adds the fifth
    // entry, another 0.
    EXPECT_EQ(backend->counts, (QList<int>{1, 37, 0, 0, 0}));

    backend->counts.clear();
    installBadgeHooks();
    StorageService::setBoxForTesting(nullptr);
    test::runTask(StorageService::clearAll());
    // Polled for up to 2 s, so the test does not rely on the badge being cleared by the time
    // clearAll's task ends.
    EXPECT_TRUE(test::waitUntil([&] { return backend->counts == QList<int>{0}; }, 2s));
}

// A platform without the badge: each request is logged with its own text, none fails.
TEST_F(BadgeServiceTest, FailuresAreLoggedNotThrown) {
    test::LogCapture logs;
    BadgeService::instance().setBackend(std::make_shared<UnsupportedBadgeBackend>());
    EXPECT_NO_THROW(test::runTask(BadgeService::instance().updateBadge(3)));
    EXPECT_NO_THROW(test::runTask(BadgeService::instance().updateBadge(0)));
    // One record per request, in call order: 3 fails with the update text, 0 with the clear text.
    ASSERT_EQ(logs.records().size(), 2);
    EXPECT_EQ(logs.records()[0].text, QStringLiteral("❌ Badge: 更新桌面角标失败"));
    EXPECT_EQ(logs.records()[1].text, QStringLiteral("❌ Badge: 清除桌面角标失败"));
    EXPECT_TRUE(logs.records()[0].error.has_value());

    // A launcher entry without a bus behind it fails the same way.
    BadgeService::instance().setBackend(
        std::make_shared<LauncherEntryBadgeBackend>(QDBusConnection::connectToBus(
            QStringLiteral("unix:path=/nonexistent/korva-bus"), QStringLiteral("none"))));
    test::runTask(BadgeService::instance().updateBadge(2));
    EXPECT_EQ(logs.records().size(), 3);
    QDBusConnection::disconnectFromBus(QStringLiteral("none"));
}

// Receives the launcher-entry signals on a bus.
class LauncherListener : public QObject {
    Q_OBJECT
public:
    QList<QDBusMessage> received;
public Q_SLOTS:
    // The string-based SLOT() lookup finds this by its exact signature, and taking the whole
    // message keeps path, signature and arguments for the checks.
    void onUpdate(const QDBusMessage& message) { received.append(message); }
};

// A bus daemon of this test's own (a unix socket in a temporary folder), stopped by its pid.
class PrivateBus {
public:
    bool start() {
        const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
        if (daemon.isEmpty())
            return false;
        // Without forking, the daemon stays the direct child that the destructor kills; its
        // address is printed to standard output, where the loop below reads it.
        _process.start(daemon, {QStringLiteral("--session"), QStringLiteral("--nofork"),
                                QStringLiteral("--print-address=1")});
        if (!_process.waitForStarted(3000))
            return false;
        // Waits for a complete line, so a half-written address is not taken; 50 rounds of at most
        // 100 ms bound this to about 5 s.
        for (int i = 0; i < 50 && !_process.canReadLine(); ++i)
            _process.waitForReadyRead(100);
        address = QString::fromUtf8(_process.readLine()).trimmed();
        return !address.isEmpty();
    }
    ~PrivateBus() {
        if (_process.state() != QProcess::NotRunning) {
            _process.kill();
            _process.waitForFinished(3000);
        }
    }
    QString address;

private:
    QProcess _process;
};

qint64 countOf(const QVariantMap& properties, bool* visible) {
    *visible = properties.value(QStringLiteral("count-visible")).toBool();
    return properties.value(QStringLiteral("count")).toLongLong();
}

// The launcher entry signal as a dock on a real session bus sees it.
TEST(LauncherEntryBadge, SignalOnASessionBus) {
    PrivateBus bus;
    if (!bus.start())
        KORVA_CANNOT_RUN("no dbus-daemon: a private session bus did not start");
    QDBusConnection app = QDBusConnection::connectToBus(bus.address, QStringLiteral("korva-app"));
    QDBusConnection dock = QDBusConnection::connectToBus(bus.address, QStringLiteral("korva-dock"));
    ASSERT_TRUE(app.isConnected());
    ASSERT_TRUE(dock.isConnected());
    LauncherListener listener;
    ASSERT_TRUE(dock.connect(QString(), QString(), LauncherEntryBadgeBackend::kInterface,
                             LauncherEntryBadgeBackend::kMember, &listener, SLOT(onUpdate(QDBusMessage))));
    // The match rule reaches the daemon before the first signal.
    dock.call(QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetId")));

    BadgeService::instance().setBackend(std::make_shared<LauncherEntryBadgeBackend>(app));
    test::runTask(BadgeService::instance().updateBadge(7));
    test::runTask(BadgeService::instance().clearBadge());
    ASSERT_TRUE(test::waitUntil([&] { return listener.received.size() == 2; }, 3s));

    const struct {
        qint64 count;
        bool visible;
    } expected[] = {{7, true}, {0, false}};
    for (int i = 0; i < 2; ++i) {
        const QDBusMessage& m = listener.received[i];
        EXPECT_EQ(m.type(), QDBusMessage::SignalMessage);
        EXPECT_EQ(m.signature(), QStringLiteral("sa{sv}"));
        EXPECT_EQ(m.path(), LauncherEntryBadgeBackend::kObjectPath);
        ASSERT_EQ(m.arguments().size(), 2);
        EXPECT_EQ(m.arguments()[0].toString(), QStringLiteral("application://korva.desktop"));
        // A dictionary argument arrives still marshalled as a QDBusArgument, so it needs
        // qdbus_cast before its keys can be read.
        const QVariantMap properties = qdbus_cast<QVariantMap>(m.arguments()[1]);
        bool visible = false;
        EXPECT_EQ(countOf(properties, &visible), expected[i].count);
        EXPECT_EQ(visible, expected[i].visible);
        // A missing count would also read as 0 and pass for a cleared badge; checking the stored
        // type rules that out and pins the 64-bit integer.
        EXPECT_EQ(properties.value(QStringLiteral("count")).metaType(), QMetaType::fromType<qlonglong>());
    }
    BadgeService::instance().setBackend(std::make_shared<UnsupportedBadgeBackend>());
    QDBusConnection::disconnectFromBus(QStringLiteral("korva-app"));
    QDBusConnection::disconnectFromBus(QStringLiteral("korva-dock"));
}

} // namespace
} // namespace korva

#include "badge_service_test.moc"
