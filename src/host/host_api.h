#pragma once

// What the host program hands the application library when it starts it: plain C types only,
// so the two sides share no toolkit objects and can be built apart.

#ifdef __cplusplus
extern "C" {
#endif

#define KORVA_HOST_API_VERSION 2

struct KorvaPluginRegistrar;

// Registers the plugin known by registryName with the application (its channel handlers).
typedef void (*KorvaRegisterPlugin)(struct KorvaPluginRegistrar* registrar, const char* registryName);

// The application's side of plugin registration.
struct KorvaPluginRegistrar {
    void* context;
    KorvaRegisterPlugin registerPlugin;
};

struct KorvaHostApi {
    int version; // KORVA_HOST_API_VERSION
    // The program's own name; the toolkit gets it as its only argument.
    const char* programName;
    // The arguments after the program name, UTF-8; data for the application, never toolkit options.
    int argumentCount;
    const char* const* arguments;
    // The top-level window's first geometry in logical pixels; the toolkit scales it by the DPI.
    int windowX;
    int windowY;
    int windowWidth;
    int windowHeight;
    // Registers every plugin, in the host's fixed order, once the toolkit exists.
    void (*registerAllPlugins)(struct KorvaPluginRegistrar* registrar);
    // Gives the window's frame the system's light or dark look (nothing where the system
    // draws frames itself).
    void (*applySystemTheme)(void* nativeWindow);
    // 1 when a native message of the window announces that the system colours changed.
    int (*isThemeChangeMessage)(const void* nativeMessage);
    // Puts the hidden native window's frame (its outer rectangle, title bar included) on the
    // first geometry scaled by the DPI of the monitor nearest its origin; 1 when it did, 0 where
    // the toolkit places the window itself.
    int (*placeWindow)(void* nativeWindow);
};

// The library's entry point: runs the application and returns the process exit code.
typedef int (*KorvaAppRun)(const struct KorvaHostApi* api);

#ifdef __cplusplus
}
#endif
