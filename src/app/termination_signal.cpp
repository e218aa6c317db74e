/*
 * Carries SIGTERM out of signal context into the Qt event loop. The handler writes a byte to a
 * socket pair, a notifier on the other end wakes the loop, and _drain() empties the socket and
 * runs the callback. The descriptors and the previous handling are file-level variables because a
 * signal handler receives no object pointer, which is also why one instance at a time owns them.
 * On platforms other than Unix no handler is installed.
 */
#include "app/termination_signal.h"

#include "app/root_window.h"
#include "utils/logger.h"

#include <QApplication>
#include <QSocketNotifier>
#include <QWidget>

#if defined(Q_OS_UNIX)
#include <cerrno>
#include <csignal>
#include <cstring>
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace korva {

#if defined(Q_OS_UNIX)
namespace {

const LogTag kTerminationLog{QStringLiteral("App"), &lcApp};

// Read and written by the handler: only what is async-signal-safe.
volatile sig_atomic_t writeEnd = -1;
int readEnd = -1;
struct sigaction previous {};

void onTerminate(int) {
    // write() may change errno, and the interrupted code may be just about to read its own value.
    const int saved = errno;
    const int fd = writeEnd;
    if (fd >= 0) {
        const char byte = 'T';
        [[maybe_unused]] const ssize_t n = ::write(fd, &byte, 1); // full: a quit is already asked for
    }
    errno = saved;
}

} // namespace
#endif

TerminationSignal::TerminationSignal(std::function<void()> onSignal, QObject* parent)
    : QObject(parent)
    , _onSignal(std::move(onSignal)) {
#if defined(Q_OS_UNIX)
    // A second instance leaves here with no notifier and _installed false, so its destructor
    // leaves the first one's descriptors and handler alone.
    if (writeEnd >= 0)
        return; // another one is installed
    int fds[2] = {-1, -1};
    // Non-blocking matters at both ends: a full socket must not stall the handler, and the read
    // loop in _drain() ends when the socket is empty instead of waiting.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, fds) != 0) {
        Logger::e(kTerminationLog, QStringLiteral("无法创建终止信号管道"),
                  QString::fromLocal8Bit(strerror(errno)));
        return;
    }
    readEnd = fds[0];
    writeEnd = fds[1];
    _notifier = new QSocketNotifier(readEnd, QSocketNotifier::Read, this);
    QObject::connect(_notifier, &QSocketNotifier::activated, this, [this] { _drain(); });
    struct sigaction action {};
    action.sa_handler = &onTerminate;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    if (::sigaction(SIGTERM, &action, &previous) != 0) {
        Logger::e(kTerminationLog, QStringLiteral("无法安装终止信号处理"),
                  QString::fromLocal8Bit(strerror(errno)));
        return;
    }
    // Set only after sigaction() succeeds. If it fails, the destructor still frees the notifier
    // and descriptors but does not restore a handling that was never replaced.
    _installed = true;
#endif
}

TerminationSignal::~TerminationSignal() {
#if defined(Q_OS_UNIX)
    // The order matters: the old handling returns first, then the notifier goes before its
    // descriptor is closed, and writeEnd becomes -1 before the close so that the handler would
    // skip its write.
    if (_installed)
        ::sigaction(SIGTERM, &previous, nullptr);
    if (_notifier) {
        delete _notifier;
        _notifier = nullptr;
        const int fd = writeEnd;
        writeEnd = -1;
        ::close(fd);
        ::close(readEnd);
        readEnd = -1;
    }
#endif
}

void TerminationSignal::_drain() {
#if defined(Q_OS_UNIX)
    char buffer[64];
    // Reads until nothing is left: three signals before the loop turns leave three bytes, all
    // taken here, and the callback runs once.
    while (::read(readEnd, buffer, sizeof buffer) > 0) {
    }
#endif
    if (_onSignal)
        _onSignal();
}

void closeWindowAndQuit() {
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (qobject_cast<RootWindow*>(widget) && widget->isVisible())
            widget->close();
    QCoreApplication::quit();
}

} // namespace korva
