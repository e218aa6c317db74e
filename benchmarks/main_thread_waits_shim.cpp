// Loaded into the program by BM_IdleRss (LD_PRELOAD): the longest stretch of its main thread
// between two poll() calls, the event loop's look for input, as the agent waits on it. Written
// to the file KORVA_BENCH_UI_WAITS names (a UiWaitRecord, mapped shared), only by the process
// named korva; the benchmark zeroes it at the Return. Every other process goes straight on.
#include "main_thread_waits.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

using Poll = int (*)(pollfd*, nfds_t, int);
using Ppoll = int (*)(pollfd*, nfds_t, const timespec*, const sigset_t*);

volatile UiWaitRecord* record = nullptr;
Poll realPoll = nullptr;
Ppoll realPpoll = nullptr;
double lastReturn = 0;

double nowMs() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return double(t.tv_sec) * 1000.0 + double(t.tv_nsec) / 1e6;
}

__attribute__((constructor)) void openRecord() {
    realPoll = reinterpret_cast<Poll>(dlsym(RTLD_NEXT, "poll"));
    realPpoll = reinterpret_cast<Ppoll>(dlsym(RTLD_NEXT, "ppoll"));
    const char* path = std::getenv("KORVA_BENCH_UI_WAITS");
    if (!path || std::strcmp(program_invocation_short_name, "korva") != 0)
        return;
    const int fd = open(path, O_RDWR | O_CLOEXEC);
    if (fd < 0)
        return;
    void* p = mmap(nullptr, sizeof(UiWaitRecord), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    close(fd);
    if (p != MAP_FAILED)
        record = static_cast<volatile UiWaitRecord*>(p);
}

bool onMainThread() {
    return record && syscall(SYS_gettid) == getpid();
}

void entering() {
    const double now = nowMs();
    if (lastReturn > 0 && now - lastReturn > record->longestMs && lastReturn >= record->sinceMs) {
        record->longestMs = now - lastReturn;
        record->endedAtMs = now;
    }
}

void returned() {
    lastReturn = nowMs();
    record->polls = record->polls + 1;
}

} // namespace

extern "C" int poll(struct pollfd* fds, nfds_t count, int timeout) {
    if (!onMainThread())
        return realPoll(fds, count, timeout);
    entering();
    const int result = realPoll(fds, count, timeout);
    const int saved = errno;
    returned();
    errno = saved;
    return result;
}

extern "C" int ppoll(struct pollfd* fds, nfds_t count, const struct timespec* timeout, const sigset_t* mask) {
    if (!onMainThread())
        return realPpoll(fds, count, timeout, mask);
    entering();
    const int result = realPpoll(fds, count, timeout, mask);
    const int saved = errno;
    returned();
    errno = saved;
    return result;
}
