// A stand-in for GStreamer's library whose gst_init_check lasts until the test lets it end, as
// a first start's registry rebuild does.
#include <condition_variable>
#include <mutex>

namespace {
std::mutex mutex;
std::condition_variable released;
bool open = false;
} // namespace

extern "C" __attribute__((visibility("default"))) int gst_init_check(int*, char***, void**) {
    std::unique_lock lock(mutex);
    released.wait(lock, [] { return open; });
    return 1;
}

extern "C" __attribute__((visibility("default"))) void slow_gstreamer_release() {
    std::lock_guard lock(mutex);
    open = true;
    released.notify_all();
}
