// Checks of the host's Windows layer, cross-built with mingw-w64 and run under wine by
// scripts/check-win32-host. Each mode prints what it found and ends with 0 when every check held.
#include "host/host_platform.h"
#include "host/host_portable.h"

#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

using namespace korva::host;

namespace {

int failures = 0;

void check(bool ok, const std::string& what) {
    std::printf("%s %s\n", ok ? "ok  " : "FAIL", what.c_str());
    if (!ok)
        ++failures;
}

std::string hex(const std::string& text) {
    std::string out;
    char buf[4];
    for (unsigned char c : text) {
        std::snprintf(buf, sizeof(buf), "%02x", c);
        out += buf;
    }
    return out;
}

// The Windows converter and the portable one agree, and both refuse a lone surrogate.
void checkUtf8() {
    const std::vector<std::wstring> inputs = {L"",
                                              L"two words",
                                              L"h\u00e9llo",
                                              L"\u4e2d\u6587",
                                              L"\U0001F600",
                                              std::wstring(1, wchar_t(0xD83D)),
                                              L"a" + std::wstring(1, wchar_t(0xDE00))};
    for (const std::wstring& in : inputs) {
        const std::u16string wide(in.begin(), in.end());
        check(wideToUtf8(in.c_str()) == utf16ToUtf8(wide), "converters agree on " + hex(utf16ToUtf8(wide)));
    }
    check(wideToUtf8(std::wstring(1, wchar_t(0xD83D)).c_str()).empty(), "lone surrogate gives an empty text");
    check(wideToUtf8(nullptr).empty(), "null gives an empty text");
}

LRESULT CALLBACK windowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

HWND createWindowAt(const Rect& rect) {
    WNDCLASSW wc{};
    wc.style = CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = windowProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    wc.lpszClassName = L"KorvaHostCheck";
    RegisterClassW(&wc);
    return CreateWindowExW(0, wc.lpszClassName, L"Korva", WS_OVERLAPPEDWINDOW, rect.x, rect.y, rect.width,
                           rect.height, nullptr, nullptr, wc.hInstance, nullptr);
}

// The window at (10, 10) 1280 x 720 logical pixels lands on the expected device rectangle.
void checkDpi(unsigned expectedDpi, const Rect& expected) {
    const unsigned dpi = monitorDpiAt(kWindowLogical.x, kWindowLogical.y);
    check(dpi == expectedDpi, "monitor DPI " + std::to_string(dpi));
    const Rect rect = scaleForDpi(kWindowLogical, dpi);
    HWND hwnd = createWindowAt(rect);
    check(hwnd != nullptr, "window created");
    if (!hwnd)
        return;
    RECT r{};
    GetWindowRect(hwnd, &r);
    const Rect got{r.left, r.top, r.right - r.left, r.bottom - r.top};
    check(got == expected, "window at " + std::to_string(got.x) + "," + std::to_string(got.y) + " " +
                               std::to_string(got.width) + "x" + std::to_string(got.height));
    DestroyWindow(hwnd);
}

void checkTheme(const std::string& expected) {
    const auto value = readAppsUseLightTheme();
    const std::string seen = !value ? "absent" : (*value == 0 ? "dark" : "light");
    check(seen == expected, "AppsUseLightTheme read as " + seen);
    HWND hwnd = createWindowAt(kWindowLogical);
    check(hwnd != nullptr, "window created");
    // Set only when the value was read, and the call must succeed then.
    check(applySystemTheme(hwnd) == (expected != "absent"), "dark-frame attribute applied when known");
    check(!applySystemTheme(nullptr), "no window, nothing applied");
    if (hwnd)
        DestroyWindow(hwnd);

    MSG msg{};
    msg.message = WM_DWMCOLORIZATIONCOLORCHANGED;
    check(isThemeChangeMessage(&msg), "colorisation change is a theme change");
    msg.message = WM_SETTINGCHANGE;
    msg.lParam = reinterpret_cast<LPARAM>(L"ImmersiveColorSet");
    check(isThemeChangeMessage(&msg), "ImmersiveColorSet is a theme change");
    msg.lParam = reinterpret_cast<LPARAM>(L"intl");
    check(!isThemeChangeMessage(&msg), "other setting changes are not");
    msg.lParam = 0;
    check(!isThemeChangeMessage(&msg), "a setting change without a name is not");
}

// The arguments after the program name, in order, as UTF-8.
void checkArguments(int argc, wchar_t** argv) {
    std::vector<std::string> expected;
    for (int i = 2; i < argc; ++i)
        expected.push_back(wideToUtf8(argv[i]));
    const std::vector<std::string> got = commandLineArguments(0, nullptr);
    // Our own mode name comes first; the rest must match what the shell passed.
    check(!got.empty() && got.front() == "args", "program name left out");
    const std::vector<std::string> rest(got.empty() ? got.end() : got.begin() + 1, got.end());
    check(rest == expected, "arguments passed through: " + std::to_string(rest.size()));
    for (const std::string& a : rest)
        std::printf("     %s\n", hex(a).c_str());
}

std::wstring versionString(const std::wstring& path, const wchar_t* name) {
    DWORD handle = 0;
    const DWORD size = GetFileVersionInfoSizeW(path.c_str(), &handle);
    std::vector<char> data(size);
    if (!size || !GetFileVersionInfoW(path.c_str(), 0, size, data.data()))
        return {};
    wchar_t* value = nullptr;
    UINT length = 0;
    const std::wstring key = std::wstring(L"\\StringFileInfo\\040904b0\\") + name;
    if (!VerQueryValueW(data.data(), key.c_str(), reinterpret_cast<void**>(&value), &length) || !value)
        return {};
    return value;
}

// Korva.exe carries icon 101, its version and the PerMonitorV2 manifest.
void checkResources(const wchar_t* program) {
    HMODULE module =
        LoadLibraryExW(program, nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    check(module != nullptr, "program opened as data");
    if (!module)
        return;
    check(FindResourceW(module, MAKEINTRESOURCEW(101), RT_GROUP_ICON) != nullptr, "icon 101");
    HRSRC manifest = FindResourceW(module, MAKEINTRESOURCEW(1), RT_MANIFEST);
    check(manifest != nullptr, "manifest");
    if (manifest) {
        const char* text = static_cast<const char*>(LockResource(LoadResource(module, manifest)));
        const std::string body(text, SizeofResource(module, manifest));
        check(body.find("PerMonitorV2") != std::string::npos, "PerMonitorV2 declared");
        check(body.find("asInvoker") != std::string::npos, "asInvoker");
    }
    FreeLibrary(module);
    check(versionString(program, L"FileVersion") == L"2.0.2+2070", "FileVersion");
    check(versionString(program, L"ProductName") == L"Korva", "ProductName");
    check(versionString(program, L"OriginalFilename") == L"Korva.exe", "OriginalFilename");
}

} // namespace

int wmain(int argc, wchar_t** argv) {
    const std::wstring mode = argc > 1 ? argv[1] : L"";
    if (mode == L"utf8") {
        checkUtf8();
    } else if (mode == L"dpi" && argc == 7) {
        checkDpi(static_cast<unsigned>(_wtoi(argv[2])),
                 Rect{_wtoi(argv[3]), _wtoi(argv[4]), _wtoi(argv[5]), _wtoi(argv[6])});
    } else if (mode == L"theme" && argc == 3) {
        checkTheme(wideToUtf8(argv[2]));
    } else if (mode == L"args") {
        checkArguments(argc, argv);
    } else if (mode == L"resources" && argc == 3) {
        checkResources(argv[2]);
    } else {
        std::printf("usage: utf8 | dpi <dpi> <x> <y> <w> <h> | theme absent|dark|light | args ... | "
                    "resources <exe>\n");
        return 2;
    }
    return failures == 0 ? 0 : 1;
}
