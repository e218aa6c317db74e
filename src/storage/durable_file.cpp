/*
 * Replaces a file by writing a temporary neighbour, flushing it and renaming it over the target,
 * so readers find either the old content or the new. Windows goes through the followup_win32
 * helpers, other systems through POSIX calls. There the rename itself is sure to survive a power
 * cut only after syncFolder() on the containing folder. The temporary name is fixed, so writers of
 * the same path must take turns, as FollowupFile::updateMember() does with its lock file.
 */
#include "storage/durable_file.h"

#include <QFile>

#ifdef _WIN32
#include "storage/followup_file_win32.h"

#include <QDir>
#else
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace korva {

#ifdef _WIN32

bool replaceFileDurably(const QString& path, std::span<const QByteArray> pieces, QString* error) {
    const QString temp = path + QStringLiteral(".tmp");
    QByteArray bytes;
    for (const QByteArray& piece : pieces)
        bytes += piece;
    // Named strings, because the utf16() pointers passed below are valid only while these live.
    const QString nativeTemp = QDir::toNativeSeparators(temp);
    const QString nativePath = QDir::toNativeSeparators(path);
    std::string failure;
    if (!followup_win32::writeDurably(reinterpret_cast<const wchar_t*>(nativeTemp.utf16()),
                                      std::string_view(bytes.constData(), std::size_t(bytes.size())),
                                      failure)) {
        *error = QStringLiteral("%1: %2").arg(temp, QString::fromStdString(failure));
        QFile::remove(temp);
        return false;
    }
    if (!followup_win32::replaceFile(reinterpret_cast<const wchar_t*>(nativeTemp.utf16()),
                                     reinterpret_cast<const wchar_t*>(nativePath.utf16()), failure)) {
        *error = QStringLiteral("%1: %2").arg(path, QString::fromStdString(failure));
        QFile::remove(temp);
        return false;
    }
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    return true;
}

bool syncFolder(const QString&, QString*) {
    return true; // the replace above is written through
}

#else

namespace {

// Reads errno, so call it before anything else can change that value.
QString osError(const char* what, const QString& path) {
    return QStringLiteral("%1 %2: %3")
        .arg(QString::fromLatin1(what), path, QString::fromLocal8Bit(std::strerror(errno)));
}

} // namespace

bool replaceFileDurably(const QString& path, std::span<const QByteArray> pieces, QString* error) {
    const QByteArray target = QFile::encodeName(path);
    const QByteArray temp = target + ".tmp";
    const QString tempPath = path + QStringLiteral(".tmp");
    // A left-over temporary file goes first: O_EXCL then never writes through a link or
    // into a file with wider rights.
    ::unlink(temp.constData());
    const int fd = ::open(temp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        *error = osError("create", tempPath);
        return false;
    }
    // The message is built before close() and unlink(), which may overwrite errno. open is false
    // once close() has been tried, so the descriptor is not closed twice.
    const auto fail = [&](const char* what, const QString& which, bool open) {
        *error = osError(what, which);
        if (open)
            ::close(fd);
        ::unlink(temp.constData());
        return false;
    };
    for (const QByteArray& data : pieces) {
        const char* p = data.constData();
        qsizetype left = data.size();
        while (left > 0) {
            const ssize_t n = ::write(fd, p, static_cast<size_t>(left));
            // Interrupted before any byte was written: the same range is tried again.
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return fail("write", tempPath, true);
            // write() may accept only part: if it takes 4 of 10 bytes, the next round starts at
            // the fifth with 6 left.
            p += n;
            left -= n;
        }
    }
    // Must precede the rename; otherwise a crash could leave the target's name on data that never
    // reached the disk.
    if (::fsync(fd) != 0)
        return fail("fsync", tempPath, true);
    // close() can still report a delayed write error, so the old file is kept until it succeeds.
    if (::close(fd) != 0)
        return fail("close", tempPath, false);
    if (::rename(temp.constData(), target.constData()) != 0)
        return fail("rename", path, false);
    return true;
}

bool syncFolder(const QString& folder, QString* error) {
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        *error = osError("open", folder);
        return false;
    }
    // The result is kept and the message built before close() can alter errno. False means the
    // flush failed, not that the renames were undone.
    const bool ok = ::fsync(fd) == 0;
    if (!ok)
        *error = osError("fsync", folder);
    ::close(fd);
    return ok;
}

#endif

} // namespace korva
