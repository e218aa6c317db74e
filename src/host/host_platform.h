#pragma once

// The host's calls into the operating system. Windows has the real work (console, COM, the
// command line, the frame theme); elsewhere most of them have nothing to do.

#include "host/host_portable.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace korva::host {

// Windows: joins the console of the parent process; without one, and only under a debugger,
// opens a console of its own with standard output and error on it.
void attachConsole();

// The main thread's COM apartment (single-threaded), for the life of the object.
class ComApartment {
public:
    ComApartment();
    ~ComApartment();
    ComApartment(const ComApartment&) = delete;
    ComApartment& operator=(const ComApartment&) = delete;

private:
    bool _entered = false;
};

// The arguments after the program name, as UTF-8. One that cannot be converted (an unpaired
// surrogate on Windows, broken UTF-8 elsewhere) becomes an empty text in its place.
std::vector<std::string> commandLineArguments(int argc, char** argv);

// The program's own path, as UTF-8.
std::string programPath(int argc, char** argv);

// "AppsUseLightTheme" of the current user; none when it cannot be read (or off Windows).
std::optional<std::uint32_t> readAppsUseLightTheme();

// Sets the native window's dark-frame attribute from the system setting; false when the value
// was not read or the call failed. Nothing happens off Windows.
bool applySystemTheme(void* nativeWindow);

// Whether a native message (a MSG on Windows) announces that the system colours changed.
bool isThemeChangeMessage(const void* nativeMessage);

// DPI of the monitor nearest to a point in screen coordinates (96 off Windows).
unsigned monitorDpiAt(int x, int y);

// Windows: moves and sizes the native window so that its outer rectangle is `logical` scaled by
// the DPI of the monitor nearest to its origin. False when there is no window or the call
// failed, and always off Windows, where the toolkit places its windows itself.
bool placeWindowFrame(void* nativeWindow, Rect logical);

#ifdef _WIN32
// WideCharToMultiByte with WC_ERR_INVALID_CHARS: null or unconvertible input gives an empty text.
std::string wideToUtf8(const wchar_t* text);
#endif

} // namespace korva::host
