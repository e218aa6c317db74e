// Start-up work that waits for the first frame: none of it runs before the window is exposed,
// all of it runs once, in order, on the turn after; a window never exposed holds it for its
// longest wait only. The product's audio step leaves libmpv unloaded until then, and starts
// GStreamer then, on a worker, so the first video thumbnail finds it ready.
#include "app/after_first_frame.h"
#include "app/bootstrap.h"
#include "live/audio_backend.h"
#include "live/media_backend_warm_up.h"

#include "support/task_runner.h"

#include <QElapsedTimer>
#include <QFile>
#include <QLibraryInfo>
#include <QStringList>
#include <QWidget>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>

using namespace korva;
using namespace korva::test;
using namespace std::chrono_literals;

namespace {

void settle(std::chrono::milliseconds time) {
    waitUntil([] { return false; }, time);
}

TEST(AfterFirstFrame, RunsOnceInOrderAfterTheFirstExposure) {
    QStringList ran;
    QWidget window;
    window.resize(400, 300);
    window.winId(); // the native window exists, not yet shown
    AfterFirstFrame::add([&] { ran << QStringLiteral("a"); });
    AfterFirstFrame::add([&] {
        ran << QStringLiteral("b");
        AfterFirstFrame::add([&] { ran << QStringLiteral("c"); });
    });
    AfterFirstFrame::watch(&window);
    settle(200ms);
    EXPECT_TRUE(ran.isEmpty()) << "ran before the window was shown";
    EXPECT_EQ(AfterFirstFrame::pending(), 2);
    window.show();
    ASSERT_TRUE(waitUntil([&] { return ran.size() == 3; }, 1s));
    settle(100ms);
    window.hide();
    window.show();
    settle(100ms);
    EXPECT_EQ(ran, (QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}));
    EXPECT_EQ(AfterFirstFrame::pending(), 0);
}

TEST(AfterFirstFrame, WindowNeverExposedOrNoneAtAll) {
    int ran = 0;
    {
        QWidget hidden;
        hidden.winId();
        AfterFirstFrame::add([&] { ++ran; });
        QElapsedTimer clock;
        clock.start();
        AfterFirstFrame::watch(&hidden);
        ASSERT_TRUE(waitUntil([&] { return ran == 1; }, AfterFirstFrame::kLongestWait + 2s));
        // A coarse timer may fire up to 5 % early.
        EXPECT_GE(clock.elapsed(), AfterFirstFrame::kLongestWait.count() * 9 / 10);
    }
    AfterFirstFrame::add([&] { ++ran; });
    AfterFirstFrame::watch(nullptr);
    EXPECT_EQ(ran, 1) << "no window: still on a later turn, not inside the call";
    ASSERT_TRUE(waitUntil([&] { return ran == 2; }, 1s));
}

bool mapped(const char* library) {
    void* handle = ::dlopen(library, RTLD_NOW | RTLD_NOLOAD);
    if (handle)
        ::dlclose(handle);
    return handle != nullptr;
}
bool mpvMapped() {
    return mapped("libmpv.so.2");
}
bool gstreamerInitialised() {
    void* handle = ::dlopen("libgstreamer-1.0.so.0", RTLD_NOW | RTLD_NOLOAD);
    if (!handle)
        return false;
    using IsInitialisedFn = int (*)();
    auto isInitialised = reinterpret_cast<IsInitialisedFn>(::dlsym(handle, "gst_is_initialized"));
    const bool initialised = isInitialised && isInitialised();
    ::dlclose(handle);
    return initialised;
}

// Whether GStreamer has the plugin of that name loaded (false when it has none such).
bool gstreamerPluginLoaded(const char* name) {
    void* handle = ::dlopen("libgstreamer-1.0.so.0", RTLD_NOW | RTLD_NOLOAD);
    if (!handle)
        return false;
    auto registry = reinterpret_cast<void* (*)()>(::dlsym(handle, "gst_registry_get"));
    auto find = reinterpret_cast<void* (*)(void*, const char*)>(::dlsym(handle, "gst_registry_find_plugin"));
    auto isLoaded = reinterpret_cast<int (*)(void*)>(::dlsym(handle, "gst_plugin_is_loaded"));
    auto unref = reinterpret_cast<void (*)(void*)>(::dlsym(handle, "gst_object_unref"));
    bool loaded = false;
    if (registry && find && isLoaded && unref) {
        if (void* plugin = find(registry(), name)) {
            loaded = isLoaded(plugin);
            unref(plugin);
        }
    }
    ::dlclose(handle);
    return loaded;
}

// Each case in a fresh process of its own (libmpv, once mapped, stays): exit code 0 when it
// held, else the number of the check that failed; 77 when libmpv is not installed.
[[noreturn]] void exitWith(int code) {
    std::fflush(stderr);
    std::_Exit(code);
}

// The product's audio step: libmpv stays unloaded through the first frame, is loaded after it.
[[noreturn]] void productAudioStep() {
    if (mpvMapped())
        exitWith(1);
    defaultBootstrapSteps().initAudio();
    if (mpvMapped() || gstreamerInitialised())
        exitWith(2);
    if (AfterFirstFrame::pending() != 2)
        exitWith(3);
    QWidget window;
    window.resize(400, 300);
    window.show();
    AfterFirstFrame::watch(&window);
    if (!waitUntil([] { return AfterFirstFrame::pending() == 0; }, 3s))
        exitWith(4);
    if (!MediaBackendWarmUp::waitForFinished(60000) || !MediaBackendWarmUp::succeeded() ||
        !gstreamerInitialised())
        exitWith(6);
    // The first player's plugins came with it (playback and coreelements ship with GStreamer's
    // base, which Qt Multimedia's back end needs).
    if (!gstreamerPluginLoaded("playback") || !gstreamerPluginLoaded("coreelements"))
        exitWith(7);
    // And Qt Multimedia's own plugin for it, when this Qt has one.
    const QByteArray qtBackend = QFile::encodeName(QLibraryInfo::path(QLibraryInfo::PluginsPath) +
                                                   QStringLiteral("/multimedia/libgstreamermediaplugin.so"));
    if (QFile::exists(QString::fromLocal8Bit(qtBackend))) {
        void* mapped = ::dlopen(qtBackend.constData(), RTLD_NOW | RTLD_NOLOAD);
        if (!mapped)
            exitWith(8);
        ::dlclose(mapped);
    }
    if (!AudioBackend::isAvailable())
        exitWith(77);
    exitWith(mpvMapped() ? 0 : 5);
}

// Before that turn comes, the first use loads it.
[[noreturn]] void firstUse() {
    if (mpvMapped())
        exitWith(1);
    AudioBackend::loadOnFirstUse();
    if (mpvMapped())
        exitWith(2);
    if (!AudioBackend::isAvailable())
        exitWith(77);
    exitWith(mpvMapped() && AudioBackend::symbol("mpv_create") ? 0 : 3);
}

TEST(DeferredAudioLoadDeathTest, LoadedAfterTheFirstFrameOrAtTheFirstUse) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(productAudioStep(), ::testing::ExitedWithCode(0), "");
    EXPECT_EXIT(firstUse(), ::testing::ExitedWithCode(0), "");
}

} // namespace
