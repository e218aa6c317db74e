#pragma once

#include <string>

namespace korva::host {

// Name of the C entry point the application library exports.
inline constexpr const char* kEntryPointName = "korva_app_main";
inline constexpr const char* kDataFolder = "data";
inline constexpr const char* kLibraryName = "app.so";

using EntryPoint = int (*)(int argc, char** argv);

// Folder that holds the running program, from the kernel's record of the executable;
// never the working directory. Empty when it cannot be read.
std::string executableDir();

// Absolute path of the application library beside a program in programDir.
std::string libraryPathFor(const std::string& programDir);

struct LoadResult {
    EntryPoint entry = nullptr;
    std::string error; // set when entry is null
};

// Opens the library at an absolute path and resolves its entry point. The library stays
// loaded for the life of the process.
LoadResult loadApplication(const std::string& libraryPath);

// Loads the library beside the program and runs it with the program name only (the
// program reads no arguments); 1 when it cannot be loaded.
int runHost(int argc, char** argv);

} // namespace korva::host
