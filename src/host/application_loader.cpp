#include "host/application_loader.h"

#include <cstdio>
#include <dlfcn.h>
#include <limits.h>
#include <unistd.h>

namespace korva::host {

std::string executableDir() {
    char buf[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof(buf) - 1);
    if (n <= 0)
        return {};
    std::string path(buf, static_cast<size_t>(n));
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? std::string{} : path.substr(0, slash == 0 ? 1 : slash);
}

std::string libraryPathFor(const std::string& programDir) {
    std::string dir = programDir;
    if (!dir.empty() && dir.back() != '/')
        dir += '/';
    return dir + kDataFolder + "/" + kLibraryName;
}

LoadResult loadApplication(const std::string& libraryPath) {
    LoadResult result;
    if (libraryPath.empty() || libraryPath.front() != '/') {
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
    result.entry = reinterpret_cast<EntryPoint>(sym);
    return result;
}

int runHost(int argc, char** argv) {
    const std::string dir = executableDir();
    if (dir.empty()) {
        std::fprintf(stderr, "korva: cannot locate the program folder\n");
        return 1;
    }
    const LoadResult loaded = loadApplication(libraryPathFor(dir));
    if (!loaded.entry) {
        std::fprintf(stderr, "korva: cannot load the application: %s\n", loaded.error.c_str());
        return 1;
    }
    // Arguments are not the program's to read; only its name is passed on.
    char fallbackName[] = "korva";
    char* programOnly[] = {argc > 0 && argv[0] ? argv[0] : fallbackName, nullptr};
    return loaded.entry(1, programOnly);
}

} // namespace korva::host
