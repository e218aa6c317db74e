/*
 * Mounts a size-limited tmpfs on a new temporary folder and uses up its space on demand. The
 * constructor either ends mounted or leaves a skip reason and an empty path, which tells the
 * destructor there is nothing to undo. fill() and release() work through one filler file in the
 * mount's root, steered by freeBytes().
 */
#include "support/small_disk.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace korva::test {

namespace {
constexpr const char* kFiller = "/filler";
} // namespace

SmallDisk::SmallDisk(qint64 bytes) {
    // mkdtemp() replaces the X's in place, so folder then holds the real name.
    QByteArray folder = QFile::encodeName(QDir::tempPath()) + "/korva-small-disk-XXXXXX";
    if (!::mkdtemp(folder.data())) {
        _skipReason = QStringLiteral("cannot make a folder for the small disk: %1")
                          .arg(QString::fromLocal8Bit(std::strerror(errno)));
        return;
    }
    _path = QFile::decodeName(folder);
    const QByteArray options = "size=" + QByteArray::number(bytes) + ",mode=0700";
    if (::mount("tmpfs", folder.constData(), "tmpfs", MS_NOSUID | MS_NODEV | MS_NOEXEC,
                options.constData()) != 0) {
        _skipReason = QStringLiteral("mounting a small tmpfs is not allowed here (it needs root): %1")
                          .arg(QString::fromLocal8Bit(std::strerror(errno)));
        // The folder is removed here because clearing the path makes the destructor return early.
        QDir().rmdir(_path);
        _path.clear();
        return;
    }
    _mounted = true;
}

SmallDisk::~SmallDisk() {
    if (_path.isEmpty())
        return;
    const QByteArray folder = QFile::encodeName(_path);
    // A plain unmount fails while a file in the mount is open; MNT_DETACH then takes it out of the
    // tree at once and finishes when the last user lets go.
    if (_mounted && ::umount2(folder.constData(), 0) != 0)
        ::umount2(folder.constData(), MNT_DETACH);
    QDir().rmdir(_path);
}

qint64 SmallDisk::freeBytes() const {
    struct statvfs st {};
    if (::statvfs(QFile::encodeName(_path).constData(), &st) != 0)
        return -1;
    // Blocks are counted in f_frsize units: 16 free blocks of 4096 bytes give 65536.
    return qint64(st.f_bavail) * qint64(st.f_frsize);
}

void SmallDisk::fill(qint64 leaveBytes) {
    const QByteArray filler = QFile::encodeName(_path) + kFiller;
    // O_APPEND makes a second fill() extend the filler instead of overwriting its start, which
    // would take no new space.
    const int fd = ::open(filler.constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    static const QByteArray chunk(64 * 1024, 'x');
    // Big pieces first, then smaller ones, so the last pages go too.
    for (qsizetype size = chunk.size(); size >= 1; size /= 16) {
        // The piece size goes 65536, 4096, 256, 16, 1; the next division gives 0 and ends the
        // outer loop.
        for (int i = 0; i < 100000; ++i) { // bounded: the disk is small
            // Measured afresh for each write, since whole pages are taken. With 4 KiB pages, 8192
            // bytes free and leaveBytes 1000, a 7192-byte write from a page boundary uses both
            // pages and leaves 0. A failed freeBytes() gives -1, so room is negative and writing
            // stops.
            const qint64 room = freeBytes() - leaveBytes;
            if (room <= 0)
                break;
            const qsizetype n = qsizetype(std::min<qint64>(size, room));
            // A failed or short write means this size no longer fits, so the next smaller one is
            // tried.
            if (::write(fd, chunk.constData(), size_t(n)) != n)
                break;
        }
    }
    ::close(fd);
}

void SmallDisk::release() {
    QFile::remove(_path + QLatin1String(kFiller));
}

} // namespace korva::test
