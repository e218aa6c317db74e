#pragma once

#include <QString>

namespace korva::test {

// A small tmpfs mounted on a fresh folder, for running a file of ours into a full disk.
// Mounting needs root (or CAP_SYS_ADMIN); where it is refused nothing is mounted and
// skipReason() says why. The destructor unmounts it (lazily while something still holds it
// open) and removes the folder.
class SmallDisk {
public:
    explicit SmallDisk(qint64 bytes);
    ~SmallDisk();
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    bool mounted() const { return _mounted; }
    QString skipReason() const { return _skipReason; }
    // The mount's root.
    QString path() const { return _path; }

    // Takes the free space with a filler file until at most leaveBytes are left (tmpfs counts
    // whole pages, so a write then fails once it needs more than that).
    void fill(qint64 leaveBytes = 0);
    // Removes the filler: the space is back.
    void release();
    qint64 freeBytes() const;

private:
    QString _path;
    QString _skipReason;
    bool _mounted = false;
};

} // namespace korva::test
