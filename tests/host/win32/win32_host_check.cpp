// Checks of the host's Windows layer and of the product's other Windows-only files,
// cross-built with mingw-w64 and run under wine by scripts/check-win32-host (where Korva.exe
// itself is run for the window placement). Each mode prints what it found and ends with 0 when
// every check held.
#include "host/host_platform.h"
#include "host/host_portable.h"
#include "storage/followup_file_win32.h"
#include "views/login/caps_lock_win32.h"

#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

using namespace korva;
using namespace korva::host;

namespace {

// Checks that did not hold so far. A failure does not stop the mode; wmain turns the count into
// the exit code at the end.
int failures = 0;

void check(bool ok, const std::string& what) {
    std::printf("%s %s\n", ok ? "ok  " : "FAIL", what.c_str());
    if (!ok)
        ++failures;
}

std::string hex(const std::string& text) {
    std::string out;
    char buf[4];
    // The bytes are read as unsigned char. A signed 0xc3 would widen to ffffffc3, of which the
    // four-byte buffer would keep only "fff".
    for (unsigned char c : text) {
        std::snprintf(buf, sizeof(buf), "%02x", c);
        out += buf;
    }
    return out;
}

// The Windows converter and the portable one agree, and both refuse a lone surrogate.
void checkUtf8() {
    // The last two inputs hold half a surrogate pair. The loop only shows that both converters
    // treat them alike; the check after it pins the answer down as empty.
    const std::vector<std::wstring> inputs = {L"",
                                              L"two words",
                                              L"h\u00e9llo",
                                              L"\u4e2d\u6587",
                                              L"\U0001F600",
                                              std::wstring(1, wchar_t(0xD83D)),
                                              L"a" + std::wstring(1, wchar_t(0xDE00))};
    for (const std::wstring& in : inputs) {
        // On Windows wchar_t is a 16-bit unit, so copying unit by unit keeps surrogate pairs
        // whole: \U0001F600 is D83D DE00 in both strings.
        const std::u16string wide(in.begin(), in.end());
        check(wideToUtf8(in.c_str()) == utf16ToUtf8(wide), "converters agree on " + hex(utf16ToUtf8(wide)));
    }
    check(wideToUtf8(std::wstring(1, wchar_t(0xD83D)).c_str()).empty(), "lone surrogate gives an empty text");
    check(wideToUtf8(nullptr).empty(), "null gives an empty text");
}

LRESULT CALLBACK windowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

// The window is made without WS_VISIBLE and nothing here shows it, so it stays hidden. The result
// is null on failure, and the caller destroys the window.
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

// The expected word is "absent", "dark" or "light". A value that was read counts as dark only when
// it is 0, and as light for any other number.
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

    // The messages are filled in by hand and passed straight to the function, so no system setting
    // has to change for the test.
    MSG msg{};
    msg.message = WM_DWMCOLORIZATIONCOLORCHANGED;
    check(isThemeChangeMessage(&msg), "colorisation change is a theme change");
    msg.message = WM_SETTINGCHANGE;
    // WM_SETTINGCHANGE carries the name of the changed area as a string pointer in lParam, so this
    // text alone decides whether the message counts.
    msg.lParam = reinterpret_cast<LPARAM>(L"ImmersiveColorSet");
    check(isThemeChangeMessage(&msg), "ImmersiveColorSet is a theme change");
    msg.lParam = reinterpret_cast<LPARAM>(L"intl");
    check(!isThemeChangeMessage(&msg), "other setting changes are not");
    // Zero is a null name pointer here, which has to be ruled out before any text is compared.
    msg.lParam = 0;
    check(!isThemeChangeMessage(&msg), "a setting change without a name is not");
}

// The arguments after the program name, in order, as UTF-8.
void checkArguments(int argc, wchar_t** argv) {
    std::vector<std::string> expected;
    // Index 0 is the program and 1 the mode, so the passed arguments start at 2. One that holds a
    // lone surrogate is expected as an empty text and keeps its place in the list.
    for (int i = 2; i < argc; ++i)
        expected.push_back(wideToUtf8(argv[i]));
    // The count and array are left out on purpose of the call: with 0 and null the function has to
    // find the process's command line by itself.
    const std::vector<std::string> got = commandLineArguments(0, nullptr);
    // Our own mode name comes first; the rest must match what the shell passed.
    check(!got.empty() && got.front() == "args", "program name left out");
    // An empty result gives an empty rest, because begin() + 1 would lie past the end.
    const std::vector<std::string> rest(got.empty() ? got.end() : got.begin() + 1, got.end());
    check(rest == expected, "arguments passed through: " + std::to_string(rest.size()));
    for (const std::string& a : rest)
        std::printf("     %s\n", hex(a).c_str());
}

// Looks up one named text, such as ProductName, in the version resource of the file. The result is
// empty when the file has no such resource or the name is not in it, so a comparison with a real
// value then fails.
std::wstring versionString(const std::wstring& path, const wchar_t* name) {
    DWORD handle = 0;
    const DWORD size = GetFileVersionInfoSizeW(path.c_str(), &handle);
    std::vector<char> data(size);
    if (!size || !GetFileVersionInfoW(path.c_str(), 0, size, data.data()))
        return {};
    wchar_t* value = nullptr;
    UINT length = 0;
    // The eight hex digits select the string table by language and code page. Texts stored under
    // another pair are not found.
    const std::wstring key = std::wstring(L"\\StringFileInfo\\040904b0\\") + name;
    if (!VerQueryValueW(data.data(), key.c_str(), reinterpret_cast<void**>(&value), &length) || !value)
        return {};
    // The pointer leads into data, so the text is copied into the returned string before data is
    // freed.
    return value;
}

// The file and product version numbers of the fixed block, as "a.b.c.d"; empty when absent.
std::wstring fixedVersion(const std::wstring& path) {
    DWORD handle = 0;
    const DWORD size = GetFileVersionInfoSizeW(path.c_str(), &handle);
    std::vector<char> data(size);
    if (!size || !GetFileVersionInfoW(path.c_str(), 0, size, data.data()))
        return {};
    VS_FIXEDFILEINFO* info = nullptr;
    UINT length = 0;
    // The file and product numbers must also agree with each other. If they differ, the result is
    // empty and the caller's comparison fails.
    if (!VerQueryValueW(data.data(), L"\\", reinterpret_cast<void**>(&info), &length) || !info ||
        info->dwFileVersionMS != info->dwProductVersionMS ||
        info->dwFileVersionLS != info->dwProductVersionLS)
        return {};
    // Each 32-bit field packs two numbers, the high word first: 2.0.2.2070 is stored as 0x00020000
    // and 0x00020816.
    return std::to_wstring(HIWORD(info->dwFileVersionMS)) + L"." +
           std::to_wstring(LOWORD(info->dwFileVersionMS)) + L"." +
           std::to_wstring(HIWORD(info->dwFileVersionLS)) + L"." +
           std::to_wstring(LOWORD(info->dwFileVersionLS));
}

// Korva.exe carries icon 101, its version and the PerMonitorV2 manifest.
void checkResources(const wchar_t* program, const std::wstring& expectedVersion) {
    // Opened as data, the program is mapped without running its code or loading its imports, yet
    // the resource functions accept the handle.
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
        // Resource bytes carry no closing null, so the length comes from SizeofResource. The copy
        // is made while the module is still loaded.
        const std::string body(text, SizeofResource(module, manifest));
        check(body.find("PerMonitorV2") != std::string::npos, "PerMonitorV2 declared");
        check(body.find("asInvoker") != std::string::npos, "asInvoker");
    }
    FreeLibrary(module);
    // The version the application's pages show, as the product build passed it.
    const std::wstring fileVersion = versionString(program, L"FileVersion");
    check(fileVersion == expectedVersion, "FileVersion " + wideToUtf8(fileVersion.c_str()));
    check(versionString(program, L"ProductVersion") == expectedVersion, "ProductVersion");
    // The numeric fields say the same: "2.0.2+2070" is 2.0.2.2070.
    std::wstring numbers = expectedVersion;
    // Only the plus sign changes. As fixedVersion prints four dotted numbers without leading
    // zeros, an expected version of another shape cannot match.
    for (wchar_t& c : numbers)
        c = c == L'+' ? L'.' : c;
    check(fixedVersion(program) == numbers, "numeric version " + wideToUtf8(fixedVersion(program).c_str()));
    check(versionString(program, L"ProductName") == L"Korva", "ProductName");
    check(versionString(program, L"OriginalFilename") == L"Korva.exe", "OriginalFilename");
}

// Returns the file's bytes, or "<missing>" when it cannot be opened, so a missing file is not
// mistaken for an empty one.
std::string readAll(const std::wstring& path) {
    // Binary mode matters: text mode on Windows would turn CR LF into LF and hide a difference in
    // the bytes written.
    FILE* file = _wfopen(path.c_str(), L"rb");
    if (!file)
        return "<missing>";
    std::string text;
    char buffer[256];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof(buffer), file)) > 0;)
        text.append(buffer, n);
    std::fclose(file);
    return text;
}

// True for a folder as well as a file; any failure to read the attributes counts as absent.
bool exists(const std::wstring& path) {
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// The follow-up file's write and replace, in a folder whose name needs UTF-16.
void checkFollowupFile() {
    wchar_t temp[MAX_PATH];
    check(GetTempPathW(MAX_PATH, temp) > 0, "temporary folder");
    // GetTempPathW ends its path with a backslash, so the name is appended directly. The process
    // id keeps runs that overlap apart.
    const std::wstring folder =
        std::wstring(temp) + L"korva-check-\u00e9\u4e2d-" + std::to_wstring(GetCurrentProcessId());
    check(CreateDirectoryW(folder.c_str(), nullptr) != FALSE, "folder created");
    const std::wstring temporary = folder + L"\\korva-followup-v1.json.tmp";
    const std::wstring target = folder + L"\\korva-followup-v1.json";
    std::string error;

    check(followup_win32::writeDurably(temporary.c_str(), "{\"a\":[1,2,3]}", error) && error.empty(),
          "written " + error);
    check(readAll(temporary) == "{\"a\":[1,2,3]}", "read back");
    // The first text has 13 bytes and this one 2. If the old file were not cut, eleven old bytes
    // would follow the "{}".
    check(followup_win32::writeDurably(temporary.c_str(), "{}", error), "written again " + error);
    check(readAll(temporary) == "{}", "a shorter write leaves nothing of the longer one");
    check(followup_win32::writeDurably(temporary.c_str(), "", error) && readAll(temporary).empty(),
          "empty content");

    // The target exists before the replace, which is the case that matters: a plain rename on
    // Windows fails when the new name is taken.
    check(followup_win32::writeDurably(target.c_str(), "old", error), "target written " + error);
    check(followup_win32::writeDurably(temporary.c_str(), "new", error), "temporary written " + error);
    check(followup_win32::replaceFile(temporary.c_str(), target.c_str(), error), "replaced " + error);
    check(readAll(target) == "new" && !exists(temporary),
          "the target holds the new content, the temporary is gone");

    // Cleared so that a text found afterwards comes from the failing call. The source is missing
    // because the replace above moved it away.
    error.clear();
    check(!followup_win32::replaceFile(temporary.c_str(), target.c_str(), error) && !error.empty(),
          "replacing from a missing file fails: " + error);
    check(readAll(target) == "new", "and leaves the target alone");
    error.clear();
    // The parent folder does not exist, and the write has to report that instead of creating it.
    const std::wstring nowhere = folder + L"\\missing\\file.tmp";
    check(!followup_win32::writeDurably(nowhere.c_str(), "x", error) && !error.empty(),
          "writing into a missing folder fails: " + error);

    // RemoveDirectoryW takes only an empty folder, so the files go first, and its success also
    // shows that nothing else was left inside. The temporary is normally gone by now, so the
    // results of the deletes are not checked.
    DeleteFileW(target.c_str());
    DeleteFileW(temporary.c_str());
    check(RemoveDirectoryW(folder.c_str()) != FALSE, "folder removed");
}

// The password field's Caps Lock reads the toggle, not whether the key is held.
void checkCapsLock() {
    BYTE state[256];
    check(GetKeyboardState(state) != FALSE, "keyboard state read");
    const BYTE before = state[VK_CAPITAL];
    // In a key's state byte the lowest bit is the toggle and the highest means the key is down.
    // The 0x80 row tells them apart: a test for any nonzero value would pass the other two rows
    // and fail this one.
    const struct {
        BYTE value;
        bool on;
        const char* what;
    } cases[] = {{0x01, true, "toggled"}, {0x80, false, "held, not toggled"}, {0x00, false, "off"}};
    for (const auto& c : cases) {
        state[VK_CAPITAL] = c.value;
        // This changes the key table of the calling thread, not the keyboard itself, so isOn() has
        // to be asked on the same thread.
        SetKeyboardState(state);
        check(caps_lock_win32::isOn() == c.on, std::string("Caps Lock ") + c.what);
    }
    // Only this byte was changed, so putting it back restores the whole table.
    state[VK_CAPITAL] = before;
    SetKeyboardState(state);
}

} // namespace

// Runs the one mode named by the first argument. The exit code is 0 when its checks held, 1 when
// one failed, and 2 when the mode is unknown or has the wrong number of arguments, so a bad call
// is not taken for a failed check. Wide arguments keep text outside the code page intact.
int wmain(int argc, wchar_t** argv) {
    // Without an argument the mode is empty, matches no branch and ends in the usage text.
    const std::wstring mode = argc > 1 ? argv[1] : L"";
    if (mode == L"utf8") {
        checkUtf8();
    } else if (mode == L"product") {
        checkFollowupFile();
        checkCapsLock();
    } else if (mode == L"theme" && argc == 3) {
        checkTheme(wideToUtf8(argv[2]));
    } else if (mode == L"args") {
        checkArguments(argc, argv);
    } else if (mode == L"resources" && argc == 4) {
        checkResources(argv[2], argv[3]);
    } else {
        std::printf(
            "usage: utf8 | product | theme absent|dark|light | args ... | resources <exe> <version>\n");
        return 2;
    }
    return failures == 0 ? 0 : 1;
}
