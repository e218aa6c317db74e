// The host's system calls on Linux and other POSIX systems.
#ifndef _WIN32

#include "host/application_loader.h"
#include "host/host_platform.h"
#include "host/host_portable.h"

#include <dlfcn.h>
#include <limits.h>
#include <unistd.h>

namespace korva::host {

void attachConsole() {} // a POSIX program always has the streams it was started with

ComApartment::ComApartment() = default;
ComApartment::~ComApartment() = default;

std::vector<std::string> commandLineArguments(int argc, char** argv) {
    std::vector<std::string> arguments;
    for (int i = 1; i < argc; ++i) {
        const std::string_view text = argv[i] ? std::string_view(argv[i]) : std::string_view();
        arguments.emplace_back(isValidUtf8(text) ? std::string(text) : std::string());
    }
    return arguments;
}

std::string programPath(int argc, char** argv) {
    return argc > 0 && argv[0] ? std::string(argv[0]) : std::string("korva");
}

std::optional<std::uint32_t> readAppsUseLightTheme() {
    return std::nullopt;
}

bool applySystemTheme(void*) {
    return false; // the window manager draws the frame and follows the desktop's theme
}

bool isThemeChangeMessage(const void*) {
    return false;
}

unsigned monitorDpiAt(int, int) {
    return 96;
}

bool placeWindowFrame(void*, Rect) {
    return false; // the window manager adds its frame around the window the toolkit placed
}

std::string executableDir() {
    char buf[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof(buf) - 1);
    if (n <= 0)
        return {};
    std::string path(buf, static_cast<size_t>(n));
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? std::string{} : path.substr(0, slash == 0 ? 1 : slash);
}

bool isAbsolutePath(const std::string& path) {
    return !path.empty() && path.front() == '/';
}

LoadResult loadApplication(const std::string& libraryPath) {
    LoadResult result;
    if (!isAbsolutePath(libraryPath)) {
        // A relative name would make dlopen search the library path and the working directory.
        result.error = "library path is not absolute: " + libraryPath;
        return result;
    }
    void* handle = ::dlopen(libraryPath.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* err = ::dlerror();
        result.error = err ? err : "dlopen failed";
        return result;
    }
    ::dlerror();
    void* sym = ::dlsym(handle, kEntryPointName);
    if (!sym) {
        const char* err = ::dlerror();
        result.error = err ? err : "entry point not found";
        ::dlclose(handle);
        return result;
    }
    result.entry = reinterpret_cast<KorvaAppRun>(sym);
    return result;
}

} // namespace korva::host

#endif
