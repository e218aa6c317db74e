#include "app/app_router.h"
#include "app/host_plugins.h"
#include "app/host_session.h"
#include "app/root_window.h"
#include "framework/dependency_registry.h"
#include "live/platform_channel.h"
#include "support/route_pages.h"
#include "support/task_runner.h"

#include <QApplication>
#include <QWindow>

#include <gtest/gtest.h>

namespace korva {
namespace {

TEST(HostStart, ReadsTheHandOverIntoQtTypes) {
    const char* arguments[] = {"h\xc3\xa9llo", "\xff", "-platform"};
    KorvaHostApi api{};
    api.version = KORVA_HOST_API_VERSION;
    api.programName = "/opt/korva/korva";
    api.argumentCount = 3;
    api.arguments = arguments;
    api.windowX = 10;
    api.windowY = 10;
    api.windowWidth = 1280;
    api.windowHeight = 720;
    const HostStart start = hostStartFrom(&api);
    EXPECT_EQ(start.programName, QStringLiteral("/opt/korva/korva"));
    EXPECT_EQ(start.arguments,
              (QStringList{QStringLiteral("h\u00e9llo"), QString(), QStringLiteral("-platform")}));
    EXPECT_EQ(start.window, QRect(10, 10, 1280, 720));
    EXPECT_EQ(start.placeWindow, nullptr);
    api.placeWindow = [](void*) { return 1; };
    EXPECT_EQ(hostStartFrom(&api).placeWindow, api.placeWindow);

    // Without a hand-over, or one of another version, the defaults hold.
    for (const KorvaHostApi* other : std::initializer_list<const KorvaHostApi*>{nullptr, &api}) {
        KorvaHostApi changed = other ? *other : KorvaHostApi{};
        changed.version = other ? KORVA_HOST_API_VERSION + 1 : 0;
        const HostStart fallback = hostStartFrom(other ? &changed : nullptr);
        EXPECT_TRUE(fallback.arguments.isEmpty());
        EXPECT_EQ(fallback.window, QRect(10, 10, 1280, 720));
        EXPECT_EQ(fallback.applySystemTheme, nullptr);
    }
}

QVariant call(const QString& channel, const QString& method, QVariant arguments = {}) {
    return test::runTask(PlatformChannel(channel).invokeMethod(method, std::move(arguments)));
}

TEST(HostPlugins, RegistersEachKnownPluginWithItsChannel) {
    for (const char* name :
         {"permissions", "screen_information", "firebase_core", "video_player", "window_manager"})
        EXPECT_TRUE(HostPlugins::registerPlugin(QString::fromLatin1(name))) << name;
    EXPECT_FALSE(HostPlugins::registerPlugin(QStringLiteral("telemetry")));
    EXPECT_FALSE(HostPlugins::registered().contains(QStringLiteral("telemetry")));
    const QStringList order = HostPlugins::registered();
    EXPECT_LT(order.indexOf(QStringLiteral("permissions")), order.indexOf(QStringLiteral("window_manager")));

    EXPECT_EQ(call(QStringLiteral("korva/permissions"), QStringLiteral("checkPermissionStatus")).toInt(), 1);
    EXPECT_TRUE(
        call(QStringLiteral("korva/firebase_core"), QStringLiteral("initializeCore")).toList().isEmpty());
    const QVariantMap display =
        call(QStringLiteral("korva/screen_information"), QStringLiteral("getPrimaryDisplay")).toMap();
    EXPECT_GT(display.value(QStringLiteral("width")).toInt(), 0);
    EXPECT_GT(display.value(QStringLiteral("scaleFactor")).toDouble(), 0.0);

    // A method a plugin does not serve is refused by name, not mistaken for a missing plugin.
    try {
        call(QStringLiteral("korva/video_player"), QStringLiteral("create"));
        ADD_FAILURE() << "no refusal";
    } catch (const PlatformException& e) {
        EXPECT_EQ(e.code(), QStringLiteral("unimplemented"));
    }
    // Without a root window the window manager says so.
    EXPECT_THROW(call(QStringLiteral("korva/window_manager"), QStringLiteral("isVisible")),
                 PlatformException);
}

// Native messages come only from a real platform: reach the handler directly.
struct NativeEvents : RootWindow {
    using RootWindow::nativeEvent;
};

struct ThemeCalls {
    static inline QList<void*> windows;
    static inline int messages = 0;
    static void apply(void* window) { windows.append(window); }
    static int isThemeMessage(const void* message) {
        ++messages;
        return message == reinterpret_cast<const void*>(&messages) ? 1 : 0;
    }
};

// The window takes the host's geometry, is themed before it shows, and again when the host
// recognises a colour change among its native messages; the window manager reaches it.
TEST(HostSession, RootWindowTakesTheHostsGeometryAndTheme) {
    AppRouter::resetProvidersForTesting();
    test::provideRoutePages();
    HostStart start;
    start.window = QRect(40, 30, 1000, 700);
    start.applySystemTheme = &ThemeCalls::apply;
    start.isThemeChangeMessage = &ThemeCalls::isThemeMessage;
    HostSession::install(start);
    ThemeCalls::windows.clear();
    auto window = startRootWindow(std::nullopt);
    ASSERT_TRUE(window->isVisible());
    EXPECT_EQ(window->size(), QSize(1000, 700));
    ASSERT_EQ(ThemeCalls::windows.size(), 1);
    EXPECT_EQ(ThemeCalls::windows.first(), reinterpret_cast<void*>(window->winId()));

    qintptr result = 0;
    int otherMessage = 0;
    const auto nativeEvent = &NativeEvents::nativeEvent;
    (window.get()->*nativeEvent)(QByteArrayLiteral("windows_generic_MSG"), &otherMessage, &result);
    EXPECT_EQ(ThemeCalls::windows.size(), 1);
    (window.get()->*nativeEvent)(QByteArrayLiteral("windows_generic_MSG"), &ThemeCalls::messages, &result);
    EXPECT_EQ(ThemeCalls::windows.size(), 2);

    HostPlugins::registerPlugin(QStringLiteral("window_manager"));
    call(QStringLiteral("korva/window_manager"), QStringLiteral("setMinimumSize"),
         QVariantMap{{QStringLiteral("width"), 950}, {QStringLiteral("height"), 650}});
    EXPECT_EQ(window->minimumSize(), QSize(950, 650));
    EXPECT_TRUE(call(QStringLiteral("korva/window_manager"), QStringLiteral("isVisible")).toBool());

    window.reset();
    HostSession::install(HostStart{});
    DependencyRegistry::instance().clear();
}

struct PlaceCalls {
    static inline QList<void*> windows;
    static inline QList<bool> shown; // whether that window was visible when it was placed
    // Where the host puts the native window, behind the toolkit's back as a host does.
    static inline const QRect placed{60, 50, 900, 640};
    static int place(void* native) {
        windows.append(native);
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (widget->internalWinId() == reinterpret_cast<WId>(native)) {
                shown.append(widget->isVisible());
                widget->windowHandle()->setGeometry(placed);
            }
        }
        return 1;
    }
};

// Where the host places windows, it gets the window before it is shown, so that the frame
// (title bar included) is on the first geometry when it appears; the frame's corner is the
// origin wherever the toolkit places it.
TEST(HostSession, HostPlacesTheFrameBeforeTheWindowShows) {
    AppRouter::resetProvidersForTesting();
    test::provideRoutePages();
    HostStart start;
    start.window = QRect(40, 30, 1000, 700);
    start.placeWindow = &PlaceCalls::place;
    HostSession::install(start);
    PlaceCalls::windows.clear();
    PlaceCalls::shown.clear();
    auto window = startRootWindow(std::nullopt);
    ASSERT_TRUE(window->isVisible());
    EXPECT_EQ(PlaceCalls::windows, QList<void*>{reinterpret_cast<void*>(window->winId())});
    EXPECT_EQ(PlaceCalls::shown, QList<bool>{false});
    // Showing the window keeps the host's placement.
    QCoreApplication::processEvents();
    EXPECT_EQ(window->geometry(), PlaceCalls::placed);
    EXPECT_EQ(window->windowHandle()->geometry(), PlaceCalls::placed);
    window.reset();

    // Without a host that places windows the frame's corner is the origin.
    HostSession::install(HostStart{QStringLiteral("korva"), {}, QRect(40, 30, 1000, 700)});
    window = startRootWindow(std::nullopt);
    EXPECT_EQ(window->frameGeometry().topLeft(), QPoint(40, 30));
    EXPECT_EQ(window->size(), QSize(1000, 700));

    window.reset();
    HostSession::install(HostStart{});
    DependencyRegistry::instance().clear();
}

} // namespace
} // namespace korva
