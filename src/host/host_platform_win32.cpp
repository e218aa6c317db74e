// The host's system calls on Windows: console, COM apartment, command line, frame theme and
// the library load.
#ifdef _WIN32

#include "host/application_loader.h"
#include "host/host_platform.h"
#include "host/host_portable.h"

#include <windows.h>

#include <dwmapi.h>
#include <io.h>
#include <objbase.h>
#include <shellapi.h>

#include <cstdio>
#include <iostream>

namespace korva::host {

namespace {

constexpr DWORD kDarkModeAttribute = 20; // DWMWA_USE_IMMERSIVE_DARK_MODE

void reopenStream(FILE* stream, int descriptor) {
    FILE* reopened = nullptr;
    if (freopen_s(&reopened, "CONOUT$", "w", stream) != 0)
        _dup2(_fileno(stdout), descriptor);
}

void attachDebugConsole() {
    if (!AllocConsole())
        return;
    reopenStream(stdout, 1);
    reopenStream(stderr, 2);
    // Keeps std::cout and std::cerr in step with the C streams reopened above.
    std::ios::sync_with_stdio();
}

} // namespace

void attachConsole() {
    if (AttachConsole(ATTACH_PARENT_PROCESS)) {
        // A GUI program started from a console has no streams of its own: connect them unless
        // they were redirected.
        if (GetStdHandle(STD_OUTPUT_HANDLE) == nullptr)
            reopenStream(stdout, 1);
        if (GetStdHandle(STD_ERROR_HANDLE) == nullptr)
            reopenStream(stderr, 2);
        return;
    }
    if (IsDebuggerPresent())
        attachDebugConsole();
}

ComApartment::ComApartment() {
    // Success includes S_FALSE, returned when the thread already had such an apartment, and that
    // too must be matched by a CoUninitialize. A failure, such as a thread already in another
    // mode, must not be matched, which is why the result is remembered.
    _entered = SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
}

ComApartment::~ComApartment() {
    if (_entered)
        CoUninitialize();
}

std::string wideToUtf8(const wchar_t* text) {
    if (!text)
        return {};
    // With a length of -1 the count includes the terminating null, so 1 means an empty text and 0
    // a failed conversion.
    const int size =
        WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text, -1, nullptr, 0, nullptr, nullptr);
    if (size <= 1)
        return {};
    std::string out(static_cast<std::size_t>(size - 1), '\0');
    // The second pass gives the explicit length, so no terminator is written and the result fits
    // the size - 1 bytes exactly: L"é" measures 3 and yields 2 bytes.
    const int written =
        WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text, static_cast<int>(wcslen(text)), out.data(),
                            size - 1, nullptr, nullptr);
    if (written == 0)
        return {};
    return out;
}

// The parameters go unused because wWinMain has no argv; the command line is taken from the system
// and split here. Index 0 is the program name and is skipped. If the split fails, the list is
// empty.
std::vector<std::string> commandLineArguments(int, char**) {
    std::vector<std::string> arguments;
    int count = 0;
    LPWSTR* split = CommandLineToArgvW(GetCommandLineW(), &count);
    if (!split)
        return arguments;
    for (int i = 1; i < count; ++i)
        arguments.push_back(wideToUtf8(split[i]));
    // The pointers and their texts share one block from CommandLineToArgvW, so a single LocalFree
    // releases it, after wideToUtf8 has made its own strings.
    LocalFree(split);
    return arguments;
}

std::string programPath(int, char**) {
    wchar_t buffer[32768];
    const DWORD n = GetModuleFileNameW(nullptr, buffer, static_cast<DWORD>(std::size(buffer)));
    // A result as large as the buffer means that the path was cut off. The fallback name has no
    // folder part, so executableDir turns it into an empty string and runHost stops with its
    // message about the program folder.
    if (n == 0 || n >= std::size(buffer))
        return "Korva.exe";
    return wideToUtf8(buffer);
}

std::optional<std::uint32_t> readAppsUseLightTheme() {
    DWORD value = 0;
    DWORD size = sizeof(value);
    // The RRF_RT_REG_DWORD filter makes a registry value of another type an error, so it ends as
    // nullopt like a missing one.
    const LSTATUS status =
        RegGetValueW(HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize",
                     L"AppsUseLightTheme", RRF_RT_REG_DWORD, nullptr, &value, &size);
    if (status != ERROR_SUCCESS)
        return std::nullopt;
    return static_cast<std::uint32_t>(value);
}

bool applySystemTheme(void* nativeWindow) {
    const std::optional<bool> dark = darkFrameFor(readAppsUseLightTheme());
    if (!dark || !nativeWindow)
        return false;
    // The attribute is read as a four-byte BOOL, so a C++ bool cannot be passed in its place.
    const BOOL value = *dark ? TRUE : FALSE;
    return SUCCEEDED(
        DwmSetWindowAttribute(static_cast<HWND>(nativeWindow), kDarkModeAttribute, &value, sizeof(value)));
}

// WM_SETTINGCHANGE is sent for many settings, so the text in lParam decides whether it concerns
// colours. That pointer can be null and has to be tested before wcscmp reads it.
bool isThemeChangeMessage(const void* nativeMessage) {
    const auto* msg = static_cast<const MSG*>(nativeMessage);
    if (!msg)
        return false;
    if (msg->message == WM_DWMCOLORIZATIONCOLORCHANGED)
        return true;
    // Switching between light and dark apps is announced this way.
    return msg->message == WM_SETTINGCHANGE && msg->lParam &&
           wcscmp(reinterpret_cast<const wchar_t*>(msg->lParam), L"ImmersiveColorSet") == 0;
}

// Tries the monitor's own DPI first, then the DPI of the screen device context, and settles for 96
// if that is not positive either.
unsigned monitorDpiAt(int x, int y) {
    const HMONITOR monitor = MonitorFromPoint(POINT{x, y}, MONITOR_DEFAULTTONEAREST);
    // GetDpiForMonitor lives in shcore, which older systems lack: look it up by name.
    if (HMODULE shcore = LoadLibraryExW(L"shcore.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32)) {
        using GetDpiForMonitorFn = HRESULT(WINAPI*)(HMONITOR, int, UINT*, UINT*);
        const auto getDpi = reinterpret_cast<GetDpiForMonitorFn>(
            reinterpret_cast<void*>(GetProcAddress(shcore, "GetDpiForMonitor")));
        UINT dpiX = 0;
        UINT dpiY = 0;
        // The call has to come before FreeLibrary, because the function pointer is valid only
        // while shcore is loaded. A missing function makes ok false and leads to the fallback
        // below.
        const bool ok = getDpi && SUCCEEDED(getDpi(monitor, 0 /* MDT_EFFECTIVE_DPI */, &dpiX, &dpiY));
        FreeLibrary(shcore);
        if (ok && dpiX > 0)
            return dpiX;
    }
    HDC screen = GetDC(nullptr);
    const int dpi = GetDeviceCaps(screen, LOGPIXELSX);
    ReleaseDC(nullptr, screen);
    return dpi > 0 ? static_cast<unsigned>(dpi) : 96;
}

bool placeWindowFrame(void* nativeWindow, Rect logical) {
    if (!nativeWindow)
        return false;
    // The monitor is looked up with the unscaled origin, then all four values are scaled: at 144
    // DPI {10, 10, 1280, 720} becomes {15, 15, 1920, 1080}. The flags below keep the stacking
    // order and leave the focus alone.
    const Rect frame = scaleForDpi(logical, monitorDpiAt(logical.x, logical.y));
    return SetWindowPos(static_cast<HWND>(nativeWindow), nullptr, frame.x, frame.y, frame.width, frame.height,
                        SWP_NOZORDER | SWP_NOACTIVATE) != FALSE;
}

std::string executableDir() {
    const std::string path = programPath(0, nullptr);
    // Accepts both separators and drops the last one: C:\Korva\Korva.exe gives C:\Korva.
    const auto slash = path.find_last_of("\\/");
    return slash == std::string::npos ? std::string{} : path.substr(0, slash);
}

// Accepts C:\x, C:/x and \\server\share. C:x fails because it depends on the drive's current
// folder, and \x because it depends on the current drive. The size tests come first to keep the
// indexing in range.
bool isAbsolutePath(const std::string& path) {
    const bool drive = path.size() >= 3 && path[1] == ':' && (path[2] == '\\' || path[2] == '/');
    const bool share = path.size() >= 2 && path[0] == '\\' && path[1] == '\\';
    return drive || share;
}

LoadResult loadApplication(const std::string& libraryPath) {
    LoadResult result;
    if (!isAbsolutePath(libraryPath)) {
        result.error = "library path is not absolute: " + libraryPath;
        return result;
    }
    // The -1 makes size count the terminating null, so the second call fills wide completely,
    // terminator included. On failure size is 0, the buffer gets one element as a placeholder and
    // the second call is skipped.
    const int size = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, libraryPath.c_str(), -1, nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(size > 0 ? size : 1), L'\0');
    if (size <= 0 ||
        !MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, libraryPath.c_str(), -1, wide.data(), size)) {
        result.error = "library path is not UTF-8";
        return result;
    }
    // Its own folder and the system's, never the working directory or PATH.
    HMODULE module = LoadLibraryExW(wide.c_str(), nullptr,
                                    LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_DEFAULT_DIRS);
    if (!module) {
        result.error = "LoadLibraryExW failed with " + std::to_string(GetLastError());
        return result;
    }
    // When the name is missing the module is freed again; on success it must stay loaded, since
    // entry points into its code.
    FARPROC sym = GetProcAddress(module, kEntryPointName);
    if (!sym) {
        result.error = "entry point not found";
        FreeLibrary(module);
        return result;
    }
    result.entry = reinterpret_cast<KorvaAppRun>(reinterpret_cast<void*>(sym));
    return result;
}

} // namespace korva::host

#endif
