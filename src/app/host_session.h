#pragma once

// What the host program handed over at start: the window's first geometry, the arguments (kept
// as data; the application reads none), the frame-theme calls, the window placement and the
// plugin order.

#include "host/host_api.h"

#include <QRect>
#include <QString>
#include <QStringList>

namespace korva {

struct HostStart {
    QString programName = QStringLiteral("korva");
    QStringList arguments;
    QRect window{10, 10, 1280, 720}; // logical pixels
    void (*registerAllPlugins)(KorvaPluginRegistrar* registrar) = nullptr;
    void (*applySystemTheme)(void* nativeWindow) = nullptr;
    int (*isThemeChangeMessage)(const void* nativeMessage) = nullptr;
    int (*placeWindow)(void* nativeWindow) = nullptr;
};

// The host's hand-over read into Qt types; a null or unknown-version hand-over gives the
// defaults. Arguments that are not UTF-8 become empty texts.
HostStart hostStartFrom(const KorvaHostApi* api);

class HostSession {
public:
    static void install(HostStart start);
    static const HostStart& current();

    // Gives the window's frame the system's light or dark look, where the host can.
    static void applySystemTheme(void* nativeWindow);
    static bool isThemeChangeMessage(const void* nativeMessage);
    // Has the host put the hidden window's frame on the first geometry at the monitor's DPI;
    // false where it cannot (the toolkit's own placement stands).
    static bool placeWindow(void* nativeWindow);
};

} // namespace korva
