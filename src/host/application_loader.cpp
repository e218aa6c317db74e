/*
 * Locates the application library in the data folder beside the program, loads it and hands it a
 * table of plain C values and callbacks. runHost drives the sequence: executableDir,
 * libraryPathFor, loadApplication, then the library's entry point, whose result becomes its own.
 * The small wrappers at the top adapt the platform calls, which return bool, to the void and int
 * signatures of that table.
 */
#include "host/application_loader.h"

#include "host/host_platform.h"
#include "host/host_portable.h"

#include <cstdio>

namespace korva::host {

namespace {

void applyTheme(void* nativeWindow) {
    applySystemTheme(nativeWindow);
}

int themeMessage(const void* nativeMessage) {
    return isThemeChangeMessage(nativeMessage) ? 1 : 0;
}

int placeWindow(void* nativeWindow) {
    return placeWindowFrame(nativeWindow, kWindowLogical) ? 1 : 0;
}

} // namespace

std::string libraryPathFor(const std::string& programDir) {
#ifdef _WIN32
    const char separator = '\\';
#else
    const char separator = '/';
#endif
    // dataFolderFor joins with '/', so the separators are unified afterwards: on Windows C:\Korva
    // first gives C:\Korva/data and ends as C:\Korva\data\app.so.
    std::string path = dataFolderFor(programDir);
    for (auto& c : path) {
        if (c == '/' || c == '\\')
            c = separator;
    }
    return path + separator + kLibraryName;
}

void registerAllPlugins(KorvaPluginRegistrar* registrar) {
    if (!registrar || !registrar->registerPlugin)
        return;
    for (const char* name : pluginOrder())
        registrar->registerPlugin(registrar, name);
}

int runHost(const std::string& programName, const std::vector<std::string>& arguments) {
    const std::string dir = executableDir();
    if (dir.empty()) {
        std::fprintf(stderr, "korva: cannot locate the program folder\n");
        return kExitFailed;
    }
    const LoadResult loaded = loadApplication(libraryPathFor(dir));
    if (!loaded.entry) {
        std::fprintf(stderr, "korva: cannot load the application: %s\n", loaded.error.c_str());
        return kExitFailed;
    }
    // These pointers borrow the text held by arguments, so both vectors must stay unchanged until
    // the entry point returns.
    std::vector<const char*> argumentTexts;
    argumentTexts.reserve(arguments.size());
    for (const auto& argument : arguments)
        argumentTexts.push_back(argument.c_str());

    // Value-initialised, so a field added to the struct but not set here reaches the library as
    // zero or null.
    KorvaHostApi api{};
    api.version = KORVA_HOST_API_VERSION;
    api.programName = programName.c_str();
    api.argumentCount = static_cast<int>(argumentTexts.size());
    api.arguments = argumentTexts.data();
    api.windowX = kWindowLogical.x;
    api.windowY = kWindowLogical.y;
    api.windowWidth = kWindowLogical.width;
    api.windowHeight = kWindowLogical.height;
    api.registerAllPlugins = &registerAllPlugins;
    api.applySystemTheme = &applyTheme;
    api.isThemeChangeMessage = &themeMessage;
    api.placeWindow = &placeWindow;
    return loaded.entry(&api);
}

} // namespace korva::host
