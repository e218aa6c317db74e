// The system light/dark source: the desktop portal over a real (private) D-Bus daemon,
// and the palette fallback.
#include "utils/system_appearance.h"

#include "theme/theme.h"

#include "support/ci.h"
#include "support/task_runner.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>

using namespace korva;

namespace {

// A stand-in for xdg-desktop-portal's Settings interface. It runs in a thread of its own so
// the source's blocking read can be answered.
class FakePortal : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")
public:
    // Atomic because two threads share it: startPortal() and announce() store it from the test's
    // thread, while Read() loads it in the portal's own.
    std::atomic<uint> scheme{0};

public Q_SLOTS:
    // A question about another setting gets an empty string, a valid reply that holds no colour
    // scheme.
    QDBusVariant Read(const QString& ns, const QString& key) {
        if (ns != QLatin1String("org.freedesktop.appearance") || key != QLatin1String("color-scheme"))
            return QDBusVariant(QString());
        // The real portal wraps the value twice.
        return QDBusVariant(QVariant::fromValue(QDBusVariant(scheme.load())));
    }
};

class PrivateBus : public ::testing::Test {
protected:
    void SetUp() override {
        if (QStandardPaths::findExecutable(QStringLiteral("dbus-daemon")).isEmpty())
            KORVA_CANNOT_RUN("dbus-daemon is not installed");
        // --nofork keeps the daemon in the process started here, so terminate() in TearDown()
        // reaches it; --print-address writes the address that is read below.
        _daemon.start(QStringLiteral("dbus-daemon"), {QStringLiteral("--session"), QStringLiteral("--nofork"),
                                                      QStringLiteral("--print-address")});
        ASSERT_TRUE(_daemon.waitForStarted(5000));
        // A started process may not have written anything yet, so a whole line is awaited before
        // readLine() takes the address.
        ASSERT_TRUE(test::waitUntil([&] { return _daemon.canReadLine(); }, std::chrono::seconds(5)));
        _address = QString::fromUtf8(_daemon.readLine()).trimmed();
        ASSERT_FALSE(_address.isEmpty());
    }
    void TearDown() override {
        // The order matters: unregistering keeps new calls away, quit() and wait() end the thread
        // that runs the slots, and only then is the object deleted.
        if (_portal) {
            QDBusConnection::connectToBus(_address, QStringLiteral("portal-side")).unregisterObject(kPath);
            _thread.quit();
            _thread.wait();
            delete _portal;
        }
        // Qt keeps a named connection for the whole process. Without this the next test would be
        // handed the old one, to a daemon that is gone.
        QDBusConnection::disconnectFromBus(QStringLiteral("portal-side"));
        QDBusConnection::disconnectFromBus(QStringLiteral("app-side"));
        if (_daemon.state() != QProcess::NotRunning) {
            _daemon.terminate();
            _daemon.waitForFinished(3000);
        }
    }

    // Asking again for an open name returns the same connection, so the service registered by
    // startPortal() and the signals of announce() share one sender.
    QDBusConnection portalSide() {
        return QDBusConnection::connectToBus(_address, QStringLiteral("portal-side"));
    }
    QDBusConnection appSide() { return QDBusConnection::connectToBus(_address, QStringLiteral("app-side")); }

    // The portal gets no parent, since moveToThread() refuses an object that has one. Tests that
    // need a portal call this before they build their source.
    void startPortal(uint scheme) {
        _portal = new FakePortal;
        _portal->scheme = scheme;
        _portal->moveToThread(&_thread);
        _thread.start();
        QDBusConnection bus = portalSide();
        ASSERT_TRUE(bus.isConnected());
        ASSERT_TRUE(bus.registerService(QStringLiteral("org.freedesktop.portal.Desktop")));
        ASSERT_TRUE(bus.registerObject(kPath, _portal, QDBusConnection::ExportAllSlots));
    }

    // The stored value changes before the signal goes out, so a Read() made in answer to it would
    // already give the new scheme.
    void announce(uint scheme) {
        _portal->scheme = scheme;
        auto signal = QDBusMessage::createSignal(kPath, QStringLiteral("org.freedesktop.portal.Settings"),
                                                 QStringLiteral("SettingChanged"));
        // The signal carries the scheme in one variant, unlike the answer of Read(), which has
        // two.
        signal << QStringLiteral("org.freedesktop.appearance") << QStringLiteral("color-scheme")
               << QVariant::fromValue(QDBusVariant(scheme));
        ASSERT_TRUE(portalSide().send(signal));
    }

    const QString kPath = QStringLiteral("/org/freedesktop/portal/desktop");
    QProcess _daemon;
    QString _address;
    QThread _thread;
    FakePortal* _portal = nullptr;
};

// The application palette is global, so a test that changes it must put it back for the next one.
// The tests declare the guard first: it is then destroyed last, when their source no longer
// listens.
class PaletteGuard {
public:
    PaletteGuard()
        : _saved(QApplication::palette()) {}
    ~PaletteGuard() { QApplication::setPalette(_saved); }

private:
    QPalette _saved;
};

QPalette paletteWithWindow(QColor window) {
    QPalette p = QApplication::palette();
    p.setColor(QPalette::Window, window);
    return p;
}

} // namespace

TEST_F(PrivateBus, PortalPreferenceDecidesAndItsChangesArriveAtOnce) {
    startPortal(1);
    SystemAppearance source(appSide(), nullptr);
    EXPECT_TRUE(source.portalAvailable());
    EXPECT_EQ(source.brightness(), Brightness::dark);

    QSignalSpy spy(&source, &AppearanceSource::brightnessChanged);
    // The signal travels through the daemon and arrives only when the event loop runs, hence the
    // wait with a limit.
    announce(2);
    ASSERT_TRUE(test::waitUntil([&] { return spy.count() == 1; }, std::chrono::seconds(3)));
    EXPECT_EQ(spy.at(0).at(0).value<Brightness>(), Brightness::light);
    EXPECT_EQ(source.brightness(), Brightness::light);

    // A repeated value is no change.
    announce(2);
    // Signals of one sender arrive in order, so the repeated 2 is handled before this 1. Had the
    // repeat counted, the second entry would have come while the source was still light.
    announce(1);
    ASSERT_TRUE(test::waitUntil([&] { return spy.count() == 2; }, std::chrono::seconds(3)));
    EXPECT_EQ(source.brightness(), Brightness::dark);
}

TEST_F(PrivateBus, TheRunningApplicationSwitchesItsPaletteWithTheDesktop) {
    PaletteGuard guard;
    startPortal(2);
    SystemAppearance source(appSide(), nullptr);
    // Theme is a singleton that outlives the local source, so the test ends with follow(nullptr)
    // before the source is destroyed.
    Theme::instance().follow(&source);
    EXPECT_FALSE(Theme::instance().isDark());
    EXPECT_EQ(QApplication::palette().color(QPalette::Window).rgba(), 0xFFFFFFFFu);
    announce(1);
    ASSERT_TRUE(test::waitUntil([] { return Theme::instance().isDark(); }, std::chrono::seconds(3)));
    EXPECT_EQ(QApplication::palette().color(QPalette::Window).rgba(), 0xFF0A0A0Au);
    // Our own dark palette is not mistaken for the desktop's setting.
    EXPECT_EQ(source.brightness(), Brightness::dark);
    announce(2);
    ASSERT_TRUE(test::waitUntil([] { return !Theme::instance().isDark(); }, std::chrono::seconds(3)));
    Theme::instance().follow(nullptr);
}

TEST_F(PrivateBus, WithoutAPortalOrWithoutAPreferenceThePaletteDecides) {
    PaletteGuard guard;
    QApplication::setPalette(paletteWithWindow(QColor(0x20, 0x20, 0x20)));
    {
        // Built while nobody owns the portal's service name, and gone again before startPortal()
        // claims it.
        SystemAppearance noPortal(appSide(), nullptr);
        EXPECT_FALSE(noPortal.portalAvailable());
        EXPECT_EQ(noPortal.brightness(), Brightness::dark);
    }
    // Scheme 0 means no preference: the portal counts as available, yet the dark palette set above
    // still decides.
    startPortal(0);
    SystemAppearance noPreference(appSide(), nullptr);
    EXPECT_TRUE(noPreference.portalAvailable());
    EXPECT_EQ(noPreference.brightness(), Brightness::dark);
    QSignalSpy spy(&noPreference, &AppearanceSource::brightnessChanged);
    QApplication::setPalette(paletteWithWindow(Qt::white));
    // No wait is needed: the palette change reaches the source inside setPalette().
    EXPECT_EQ(spy.count(), 1);
    EXPECT_EQ(noPreference.brightness(), Brightness::light);
}

TEST(PaletteAppearance, FollowsThePaletteButNotThePaletteTheAppAppliesItself) {
    PaletteGuard guard;
    QApplication::setPalette(paletteWithWindow(Qt::white));
    PaletteAppearanceSource source;
    EXPECT_EQ(source.brightness(), Brightness::light);
    QSignalSpy spy(&source, &AppearanceSource::brightnessChanged);

    QApplication::setPalette(paletteWithWindow(QColor(0x10, 0x10, 0x10)));
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(source.brightness(), Brightness::dark);

    const QPalette own = paletteWithWindow(QColor(0xFA, 0xFA, 0xFA));
    // Must come before setPalette(), which notifies the source at once. This light palette would
    // otherwise turn the brightness from dark to light.
    PaletteAppearanceSource::ignorePalette(own);
    QApplication::setPalette(own);
    EXPECT_EQ(spy.count(), 1);
    EXPECT_EQ(source.brightness(), Brightness::dark);
}

TEST(PortalAppearance, ColourSchemeValues) {
    EXPECT_EQ(PortalAppearanceSource::brightnessOf(1), Brightness::dark);
    EXPECT_EQ(PortalAppearanceSource::brightnessOf(2), Brightness::light);
    // No preference (0) and an unknown value (7) both give nullopt, not a guess, which leaves the
    // choice to the fallback.
    EXPECT_EQ(PortalAppearanceSource::brightnessOf(0), std::nullopt);
    EXPECT_EQ(PortalAppearanceSource::brightnessOf(7), std::nullopt);
}

#include "system_appearance_test.moc"
