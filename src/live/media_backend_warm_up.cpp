#include "live/media_backend_warm_up.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QLibraryInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QThreadPool>
#include <QWaitCondition>

#include <dlfcn.h>

namespace korva {

namespace {
struct WarmUpState {
    QMutex mutex;
    QWaitCondition ended;
    bool started = false;
    bool running = false;
    bool succeeded = false;
    QString error;
};
WarmUpState& warmUpState() {
    static WarmUpState s;
    return s;
}

// The plugins the first video player loads (the source, the demuxer, the decoders, the device
// providers): each a dlopen and its types' registration, tens of milliseconds on the UI thread.
// Loaded here they stay loaded; a name this machine lacks is passed over.
void loadPlayerPlugins(void* handle) {
    using LoadFn = void* (*)(const char*);
    using UnrefFn = void (*)(void*);
    auto load = reinterpret_cast<LoadFn>(::dlsym(handle, "gst_plugin_load_by_name"));
    auto unref = reinterpret_cast<UnrefFn>(::dlsym(handle, "gst_object_unref"));
    if (!load || !unref)
        return;
    for (const char* name :
         {"coreelements", "typefindfunctions", "playback", "soup", "isomp4", "libav", "videoconvertscale",
          "videoconvert", "videoscale", "app", "pulseaudio", "video4linux2"}) {
        if (void* plugin = load(name))
            unref(plugin);
    }
}

// Qt Multimedia's GStreamer plugin, which the first player's look-up of its back end loads
// (a dlopen with its relocations, 10-20 ms); loaded here, that look-up finds it mapped. Not when
// the environment picks another back end.
void loadQtBackend() {
    const QString chosen = qEnvironmentVariable("QT_MEDIA_BACKEND");
    if (!chosen.isEmpty() && chosen != QLatin1String("gstreamer"))
        return;
    const QString path = QLibraryInfo::path(QLibraryInfo::PluginsPath) +
                         QStringLiteral("/multimedia/libgstreamermediaplugin.so");
    ::dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL); // stays loaded; absent is fine
}

// Runs on the pool thread. The library stays loaded: Qt Multimedia's back end uses it.
QString initialiseGstreamer(const QString& libraryName) {
    void* handle = ::dlopen(libraryName.toUtf8().constData(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* err = ::dlerror();
        return err ? QString::fromUtf8(err) : QStringLiteral("dlopen failed");
    }
    using InitCheckFn = int (*)(int*, char***, void**);
    auto initCheck = reinterpret_cast<InitCheckFn>(::dlsym(handle, "gst_init_check"));
    if (!initCheck)
        return QStringLiteral("the library has no gst_init_check");
    void* error = nullptr;
    if (initCheck(nullptr, nullptr, &error)) {
        loadPlayerPlugins(handle);
        loadQtBackend();
        return {};
    }
    using ErrorFreeFn = void (*)(void*);
    if (auto errorFree = reinterpret_cast<ErrorFreeFn>(::dlsym(handle, "g_error_free")); errorFree && error)
        errorFree(error);
    return QStringLiteral("gst_init_check failed");
}
} // namespace

void MediaBackendWarmUp::startInBackground(const QString& libraryName) {
    WarmUpState& s = warmUpState();
    {
        QMutexLocker lock(&s.mutex);
        if (s.started)
            return;
        s.started = true;
        s.running = true;
    }
    QThreadPool::globalInstance()->start([libraryName] {
        const QString error = initialiseGstreamer(libraryName);
        WarmUpState& st = warmUpState();
        QMutexLocker lock(&st.mutex);
        st.running = false;
        st.succeeded = error.isEmpty();
        st.error = error;
        st.ended.wakeAll();
    });
}

bool MediaBackendWarmUp::waitForFinished(int timeoutMs) {
    WarmUpState& s = warmUpState();
    QMutexLocker lock(&s.mutex);
    if (s.running)
        s.ended.wait(&s.mutex, QDeadlineTimer(timeoutMs));
    return !s.running;
}

bool MediaBackendWarmUp::isRunning() {
    WarmUpState& s = warmUpState();
    QMutexLocker lock(&s.mutex);
    return s.running;
}

bool MediaBackendWarmUp::succeeded() {
    WarmUpState& s = warmUpState();
    QMutexLocker lock(&s.mutex);
    return s.succeeded;
}

QString MediaBackendWarmUp::lastError() {
    WarmUpState& s = warmUpState();
    QMutexLocker lock(&s.mutex);
    return s.error;
}

} // namespace korva
