#pragma once

#include "host/host_api.h"

#include <string>
#include <vector>

namespace korva::host {

// Name of the C entry point the application library exports (KorvaAppRun).
inline constexpr const char* kEntryPointName = "korva_app_run";
inline constexpr const char* kLibraryName = "app.so";

// Folder that holds the running program, from the system's record of the executable; never
// the working directory. Empty when it cannot be read.
std::string executableDir();

// Absolute path of the application library in the data folder beside a program in programDir.
std::string libraryPathFor(const std::string& programDir);

bool isAbsolutePath(const std::string& path);

struct LoadResult {
    KorvaAppRun entry = nullptr;
    std::string error; // set when entry is null
};

// Opens the library at an absolute path only and resolves its entry point. The library stays
// loaded for the life of the process.
LoadResult loadApplication(const std::string& libraryPath);

// Registers every plugin with the application, in the fixed order.
void registerAllPlugins(KorvaPluginRegistrar* registrar);

// Loads the library beside the program and runs it: the window geometry, the arguments as
// data, the plugin order, the theme calls and the window placement go in; its exit code comes
// out (1 when the library cannot be loaded).
int runHost(const std::string& programName, const std::vector<std::string>& arguments);

} // namespace korva::host
