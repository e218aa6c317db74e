#pragma once

#include <QString>

namespace korva {

// The libmpv playback engine, loaded at run time by name. Without it the application still
// runs; only voice and audio playback are unavailable.
class AudioBackend {
public:
    // Loads the library once; true when it and its client API are usable.
    static bool initialize(const QString& libraryName = QStringLiteral("libmpv.so.2"));
    // Names the library without loading it (the load maps a couple of hundred libraries): the
    // first isAvailable() or symbol() loads it when initialize() has not run by then.
    static void loadOnFirstUse(const QString& libraryName = QStringLiteral("libmpv.so.2"));
    static bool isAvailable();
    // Resolves one function of the loaded library; null when unavailable.
    static void* symbol(const char* name);
    static QString lastError();
};

} // namespace korva
