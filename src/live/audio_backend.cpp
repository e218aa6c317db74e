/*
 * Opens libmpv with dlopen, checks it and looks up its functions by name. One static state, shared
 * by all the methods, holds the handle, the last error and a name kept for later. A load runs from
 * initialize() or from the first isAvailable() or symbol(), and the handle is stored only once the
 * checks pass.
 */
#include "live/audio_backend.h"

#include <mpv/client.h>

#include <dlfcn.h>

namespace korva {

namespace {
struct State {
    void* handle = nullptr;
    bool tried = false;
    QString error;
    QString onFirstUse; // the library to load at the first use, when none was tried yet
};
State& state() {
    static State s;
    return s;
}
void loadIfNamed() {
    State& s = state();
    if (!s.handle && !s.tried && !s.onFirstUse.isEmpty())
        AudioBackend::initialize(s.onFirstUse);
}
} // namespace

bool AudioBackend::initialize(const QString& libraryName) {
    State& s = state();
    // A later call with another name keeps the loaded library and still returns true.
    if (s.handle)
        return true;
    // Set before the outcome is known, so isAvailable() and symbol() do not repeat a failed load;
    // a direct initialize() still tries again.
    s.tried = true;
    // RTLD_NOW makes unresolved functions fail here, not at their first call.
    void* handle = ::dlopen(libraryName.toUtf8().constData(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* err = ::dlerror();
        s.error = err ? QString::fromUtf8(err) : QStringLiteral("dlopen failed");
        return false;
    }
    using ApiVersionFn = unsigned long (*)();
    auto apiVersion = reinterpret_cast<ApiVersionFn>(::dlsym(handle, "mpv_client_api_version"));
    if (!apiVersion || ::dlsym(handle, "mpv_create") == nullptr) {
        s.error = QStringLiteral("libmpv lacks its client API");
        ::dlclose(handle);
        return false;
    }
    // Same major version as the header we were built against.
    if ((apiVersion() >> 16) != (MPV_CLIENT_API_VERSION >> 16)) {
        s.error = QStringLiteral("libmpv client API %1 is not supported").arg(apiVersion() >> 16);
        ::dlclose(handle);
        return false;
    }
    s.handle = handle;
    s.error.clear();
    return true;
}

void AudioBackend::loadOnFirstUse(const QString& libraryName) {
    state().onFirstUse = libraryName;
}

bool AudioBackend::isAvailable() {
    loadIfNamed();
    return state().handle != nullptr;
}

void* AudioBackend::symbol(const char* name) {
    loadIfNamed();
    return state().handle ? ::dlsym(state().handle, name) : nullptr;
}

QString AudioBackend::lastError() {
    // Starts no pending load, so the text is empty until an attempt has failed.
    return state().error;
}

} // namespace korva
