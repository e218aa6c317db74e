/*
 * Answers the named platform channels with desktop code. The host receives a registrar and calls
 * it back with registry names; each name is looked up in a fixed table, and the handler found
 * there is installed on its channel. A handler is a coroutine that compares the method name,
 * returns a QVariant and throws PlatformException for a method it does not know. The names
 * registered are kept in one process-wide list, in the order of the calls.
 */
#include "app/host_plugins.h"

#include "app/root_window.h"
#include "kit/desktop_file_picker.h"
#include "live/audio_backend.h"
#include "live/platform_channel.h"
#include "utils/logger.h"

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QVariantMap>

namespace korva {

namespace {

const LogTag kPluginsTag{QStringLiteral("Host"), &lcApp};

// Being noreturn, it lets a handler end without a co_return. Called inside a coroutine, its
// exception is stored in the task and reaches whoever awaits it.
[[noreturn]] void refuse(const QString& channel, const QString& method) {
    throw PlatformException(QStringLiteral("unimplemented"),
                            channel + QStringLiteral(" has no method ") + method);
}

// Searches afresh on each call and keeps no pointer, so a root window that was replaced or closed
// is never returned. Null while there is none.
QWidget* rootWindow() {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* root = qobject_cast<RootWindow*>(widget))
            return root;
    }
    return nullptr;
}

// The parameters are taken by value because a coroutine keeps them in its frame; references could
// dangle while the picker is open.
QCoro::Task<QVariant> fileSelector(QString method, QVariant arguments) {
    if (method == QStringLiteral("openFile")) {
        // Only "video" selects the video picker. A missing kind or any other text opens the image
        // picker.
        const QString kind = arguments.toMap().value(QStringLiteral("kind")).toString();
        std::optional<QString> path;
        if (kind == QStringLiteral("video"))
            path = co_await DesktopFilePicker::pickVideo();
        else
            path = co_await DesktopFilePicker::pickImage();
        // No path chosen becomes an invalid QVariant, not an error.
        co_return path ? QVariant(*path) : QVariant();
    }
    refuse(QStringLiteral("korva/file_selector"), method);
}

QCoro::Task<QVariant> firebaseCore(QString method, QVariant) {
    // Registered like the other plugins, but the application configures no Firebase app.
    if (method == QStringLiteral("initializeCore"))
        co_return QVariantList{};
    refuse(QStringLiteral("korva/firebase_core"), method);
}

QCoro::Task<QVariant> audioLibraries(QString method, QVariant) {
    if (method == QStringLiteral("ensureInitialized"))
        co_return AudioBackend::initialize();
    refuse(QStringLiteral("korva/audio_libraries"), method);
}

QCoro::Task<QVariant> permissions(QString method, QVariant) {
    // A desktop grants a program what its user may do; there is nothing to ask for.
    if (method == QStringLiteral("checkPermissionStatus"))
        co_return 1; // granted
    refuse(QStringLiteral("korva/permissions"), method);
}

QCoro::Task<QVariant> screenInformation(QString method, QVariant) {
    if (method == QStringLiteral("getPrimaryDisplay")) {
        const QScreen* screen = QGuiApplication::primaryScreen();
        if (!screen)
            throw PlatformException(QStringLiteral("no_screen"));
        QVariantMap display;
        // Sizes are in device-independent pixels: a 1920 x 1080 panel at scale factor 1.5 reports
        // 1280 x 720. The visible size leaves out areas such as a task bar, so a 40 pixel bar at
        // the bottom makes visibleHeight 680.
        display.insert(QStringLiteral("name"), screen->name());
        display.insert(QStringLiteral("width"), screen->geometry().width());
        display.insert(QStringLiteral("height"), screen->geometry().height());
        display.insert(QStringLiteral("visibleWidth"), screen->availableGeometry().width());
        display.insert(QStringLiteral("visibleHeight"), screen->availableGeometry().height());
        display.insert(QStringLiteral("scaleFactor"), screen->devicePixelRatio());
        co_return display;
    }
    refuse(QStringLiteral("korva/screen_information"), method);
}

QCoro::Task<QVariant> windowManager(QString method, QVariant arguments) {
    // The window is checked before the method name, so without a root window even an unknown
    // method fails with "no_window" instead of "unimplemented".
    QWidget* window = rootWindow();
    if (!window)
        throw PlatformException(QStringLiteral("no_window"));
    if (method == QStringLiteral("setMinimumSize")) {
        const QVariantMap size = arguments.toMap();
        // A missing or non-numeric width or height converts to 0.
        window->setMinimumSize(size.value(QStringLiteral("width")).toInt(),
                               size.value(QStringLiteral("height")).toInt());
        co_return QVariant();
    }
    if (method == QStringLiteral("isVisible"))
        co_return window->isVisible();
    refuse(QStringLiteral("korva/window_manager"), method);
}

// The chat view samples and plays videos with Qt Multimedia itself; the channels exist so that
// a caller gets a clear refusal rather than a missing plugin.
QCoro::Task<QVariant> videoThumbnail(QString method, QVariant) {
    refuse(QStringLiteral("korva/video_thumbnail"), method);
    // Never reached, but its presence makes the function a coroutine. Without it the refusal would
    // be thrown straight out of the call instead of arriving through the awaited task.
    co_return QVariant();
}

QCoro::Task<QVariant> videoPlayer(QString method, QVariant) {
    refuse(QStringLiteral("korva/video_player"), method);
    co_return QVariant();
}

// One row of the table: the name the host uses, the channel that callers use, and the handler that
// connects them. Both names must be string literals or live as long, since only pointers are kept.
struct Plugin {
    const char* registryName;
    const char* channel;
    PlatformChannel::Handler handler;
};

// Built on first use, so a registration does not depend on the order in which static objects are
// initialised.
const QList<Plugin>& plugins() {
    static const QList<Plugin> list = {
        {"file_selector", "korva/file_selector", &fileSelector},
        {"firebase_core", "korva/firebase_core", &firebaseCore},
        {"video_thumbnail", "korva/video_thumbnail", &videoThumbnail},
        {"audio_libraries", "korva/audio_libraries", &audioLibraries},
        {"permissions", "korva/permissions", &permissions},
        {"screen_information", "korva/screen_information", &screenInformation},
        {"video_player", "korva/video_player", &videoPlayer},
        {"window_manager", "korva/window_manager", &windowManager},
    };
    return list;
}

QStringList& registeredNames() {
    static QStringList names;
    return names;
}

// Has the plain function shape that the registrar's callback field needs. A null name is treated
// as an unknown one, and the result is dropped, so the host hears of a skipped plugin only through
// the log.
void registerFromHost(KorvaPluginRegistrar*, const char* registryName) {
    HostPlugins::registerPlugin(QString::fromUtf8(registryName ? registryName : ""));
}

} // namespace

KorvaPluginRegistrar* HostPlugins::registrar() {
    // Static, so the pointer stays valid if the host keeps it after the call.
    static KorvaPluginRegistrar registrar{nullptr, &registerFromHost};
    return &registrar;
}

bool HostPlugins::registerPlugin(const QString& registryName) {
    for (const Plugin& plugin : plugins()) {
        if (registryName == QLatin1String(plugin.registryName)) {
            PlatformChannel::setMethodCallHandler(QString::fromLatin1(plugin.channel), plugin.handler);
            // Repeats are not filtered: registering a name twice lists it twice.
            registeredNames().append(registryName);
            return true;
        }
    }
    Logger::e(kPluginsTag, QStringLiteral("No plugin named %1; skipped").arg(registryName));
    return false;
}

QStringList HostPlugins::registered() {
    return registeredNames();
}
} // namespace korva
