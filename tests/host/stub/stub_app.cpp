// A stand-in for the application library: records what the host handed over in the file named
// by KORVA_STUB_RECORD and ends with the code in KORVA_STUB_EXIT.
#include "host/host_api.h"

#include <cstdio>
#include <cstdlib>

#ifdef _WIN32
#include <windows.h>
#endif

namespace {
FILE* record = nullptr;

void recordPlugin(KorvaPluginRegistrar*, const char* name) {
    std::fprintf(record, "plugin %s\n", name);
}

// Hands the host a window to place and records where its frame ended up. On Windows that is a
// hidden top-level window as the toolkit makes one, somewhere else than the host will put it.
void recordPlacement(const KorvaHostApi* api) {
#ifdef _WIN32
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = DefWindowProcW;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = L"KorvaStubWindow";
    RegisterClassW(&windowClass);
    HWND window = CreateWindowExW(0, windowClass.lpszClassName, L"Korva", WS_OVERLAPPEDWINDOW, 300, 200, 400,
                                  300, nullptr, nullptr, windowClass.hInstance, nullptr);
    std::fprintf(record, "placed %d\n", window ? api->placeWindow(window) : -1);
    RECT frame{};
    if (window && GetWindowRect(window, &frame))
        std::fprintf(record, "frame %ld %ld %ld %ld%s\n", frame.left, frame.top, frame.right - frame.left,
                     frame.bottom - frame.top, IsWindowVisible(window) ? " visible" : "");
    if (window)
        DestroyWindow(window);
#else
    std::fprintf(record, "placed %d\n", api->placeWindow(nullptr));
#endif
}
} // namespace

#ifdef _WIN32
#define KORVA_STUB_EXPORT __declspec(dllexport)
#else
#define KORVA_STUB_EXPORT __attribute__((visibility("default")))
#endif

extern "C" KORVA_STUB_EXPORT int korva_app_run(const KorvaHostApi* api) {
    const char* path = std::getenv("KORVA_STUB_RECORD");
    record = path ? std::fopen(path, "w") : nullptr;
    if (!record)
        return 99;
    std::fprintf(record, "version %d\n", api->version);
    std::fprintf(record, "window %d %d %d %d\n", api->windowX, api->windowY, api->windowWidth,
                 api->windowHeight);
    for (int i = 0; i < api->argumentCount; ++i)
        std::fprintf(record, "arg [%s]\n", api->arguments[i]);
    recordPlacement(api);
    KorvaPluginRegistrar registrar{nullptr, &recordPlugin};
    api->registerAllPlugins(&registrar);
    std::fprintf(record, "theme-message %d\n", api->isThemeChangeMessage(nullptr));
    std::fclose(record);
    const char* code = std::getenv("KORVA_STUB_EXIT");
    return code ? std::atoi(code) : 0;
}
