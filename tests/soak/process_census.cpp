#include "process_census.h"

#include "support/large_conversation_list.h"

#include <QAbstractEventDispatcher>
#include <QDir>
#include <QFile>
#include <QObject>
#include <QThread>

#if defined(KORVA_SANITIZED)
// AddressSanitizer's allocator interface (its header is not installed with GCC's run-time).
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

#include <mutex>
#include <unistd.h>
#include <unordered_set>

// Qt's hooks for object trackers (its private qhooks_p.h, exported for debugging tools): the
// constructor and destructor of every QObject call these when set.
extern quintptr qtHookData[];

namespace korva::soak {

namespace {

constexpr int kAddObjectHook = 3;
constexpr int kRemoveObjectHook = 4;

std::mutex& objectsLock() {
    static std::mutex lock;
    return lock;
}
std::unordered_set<QObject*>& objects() {
    static std::unordered_set<QObject*> set;
    return set;
}

void added(QObject* object) {
    const std::lock_guard guard(objectsLock());
    objects().insert(object);
}
void removed(QObject* object) {
    const std::lock_guard guard(objectsLock());
    objects().erase(object);
}

int entriesOf(const QString& folder) {
    return int(QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System).size());
}

} // namespace

QStringList ProcessCensus::descriptorKinds() {
    QStringList kinds;
    const QDir fds(QStringLiteral("/proc/self/fd"));
    for (const QString& name : fds.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System)) {
        char buffer[512];
        const ssize_t n =
            ::readlink(QFile::encodeName(fds.filePath(name)).constData(), buffer, sizeof buffer);
        const QString target = n > 0 ? QString::fromLocal8Bit(buffer, n) : QStringLiteral("?");
        const qsizetype bracket = target.indexOf(QLatin1String(":["));
        kinds << (bracket > 0 ? target.left(bracket) : target);
    }
    return kinds;
}

QStringList ProcessCensus::threadNames() {
    QStringList names;
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString& tid : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(tasks.filePath(tid) + QStringLiteral("/comm"));
        if (comm.open(QIODevice::ReadOnly))
            names << QString::fromUtf8(comm.readAll().trimmed());
    }
    return names;
}

QStringList ProcessCensus::timerOwners() {
    QStringList owners;
    QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance(QThread::currentThread());
    if (!dispatcher)
        return owners;
    const std::lock_guard guard(objectsLock());
    for (QObject* object : objects()) {
        // Only an object of this thread has timers on this thread's dispatcher, so naming the
        // owners of those is safe.
        const auto timers = dispatcher->registeredTimers(object);
        for (const auto& timer : timers) {
            const QObject* named =
                object->parent() && qstrcmp(object->metaObject()->className(), "QTimer") == 0
                    ? object->parent()
                    : object;
            owners << QStringLiteral("%1(%2 ms)")
                          .arg(QLatin1String(named->metaObject()->className()))
                          .arg(timer.interval);
        }
    }
    return owners;
}

void ProcessCensus::install() {
    objects().reserve(1 << 16);
    qtHookData[kAddObjectHook] = reinterpret_cast<quintptr>(&added);
    qtHookData[kRemoveObjectHook] = reinterpret_cast<quintptr>(&removed);
}

Census ProcessCensus::take() {
    Census c;
    c.rssKiB = test::residentKiB();
#if defined(KORVA_SANITIZED)
    c.heapKiB = qint64(__sanitizer_get_current_allocated_bytes() / 1024);
#endif
    c.threads = entriesOf(QStringLiteral("/proc/self/task"));
    // The listing holds one descriptor of its own while it reads.
    c.fds = entriesOf(QStringLiteral("/proc/self/fd")) - 1;
    QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance(QThread::currentThread());
    const std::lock_guard guard(objectsLock());
    c.objects = qsizetype(objects().size());
    // The dispatcher only compares the pointers with its own timers' owners, so objects of other
    // threads (held alive by the lock while they are in the set) are safe to name.
    int timers = 0;
    if (dispatcher)
        for (QObject* object : objects())
            timers += int(dispatcher->registeredTimers(object).size());
    c.uiTimers = timers;
    return c;
}

} // namespace korva::soak
