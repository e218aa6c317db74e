#pragma once

// The agent's local follow-up record per contact (done to-dos and the stage reached), kept
// in "korva-followup-v1.json" in the application data folder and never sent anywhere.
// Every read and write of the file runs, in call order, on one worker thread of its own,
// so the UI thread never waits for the disk and no two operations of this process overlap;
// a failed operation does not stop the next one. Writes hold a lock file against other
// running copies of the program (see FollowupFile) and change the record as it is then.

#include "utils/ordered_json.h"

#include <QCoroTask>
#include <QFileSystemWatcher>
#include <QJsonValue>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

namespace korva {

// The key of one agent and one contact under "todo" or "stage"; none when the user id is
// none or blank or the contact id is blank. Each id is URI-component encoded untrimmed,
// then "_" becomes "%5F", so the encoded parts never hold an underscore.
std::optional<QString> followupStorageKey(const QString& prefix, const std::optional<QString>& userId,
                                          const QString& contactId);

// A read or write refused before the file was touched, or a stored value of a wrong form.
struct FollowupStoreError : std::runtime_error {
    enum class Kind { invalidArgument, format };
    FollowupStoreError(Kind kind, const char* message)
        : std::runtime_error(message)
        , kind(kind) {}
    Kind kind;
};

// Says that follow-up records may have changed, so the cards show what the file holds: at
// once after each write of this process (with its key), and when the file changes on disk,
// as when another running copy writes it (no key: any record). Lives on the UI thread.
class FollowupChangeFeed : public QObject {
    Q_OBJECT
public:
    static FollowupChangeFeed& instance();
    // Watches the store's current file (again, after the path changed or the folder came).
    void watch();
    // A write of this process has replaced the file: says so for key, and keeps the file's
    // new state as seen, so the watcher does not report the same write once more.
    void wrote(const QString& key);

Q_SIGNALS:
    void changed(const QString& key);

private:
    FollowupChangeFeed();
    void onDisk();
    void checkDisk();
    QString fileState() const;

    QFileSystemWatcher _watcher;
    QString _watchedFile;
    QString _seenState;
    bool _checkQueued = false;
};

class FollowupLocalStore {
public:
    // Where reads look when the file has no member of a key that needed no encoding: the
    // default key-value store's raw read, which the composition root installs (none: no
    // fallback). The store never writes there.
    using FallbackReader = std::function<std::optional<QJsonValue>(const QString& key)>;
    static void setFallbackReader(FallbackReader reader);
    // The data file; by default AppPaths::dataDir() + "/korva-followup-v1.json".
    static QString filePath();
    // Test seam: another file (empty: the default).
    static void setFilePathForTesting(const QString& path);

    // The stored value, or none. A key that does not match "(todo|stage)_x_y" gives none
    // without touching the file. Throws FollowupFileError when the file cannot be read or
    // decoded.
    QCoro::Task<std::optional<OrderedJson>> read(QString key);
    // Throws FollowupStoreError ("Missing follow-up identity") for a key that does not match,
    // FollowupFileError when loading or replacing the file fails.
    QCoro::Task<void> write(QString key, OrderedJson value);
    // What a change makes of one record: its current value in, the value to store out. Runs
    // on the store's thread, so it may use only its arguments and what it holds; it may
    // throw to refuse the change.
    using Change = std::function<OrderedJson(const std::optional<OrderedJson>& current)>;
    // Applies change to the record as it is when the write takes its turn under the lock:
    // the file's value, else (for a key that needed no encoding) the key-value store's, else
    // none. Gives the value stored. Fails as write does, or with what change throws.
    QCoro::Task<OrderedJson> update(QString key, Change change);

    static bool isScopedKey(const QString& key);
};

class TodoPersistence {
public:
    // The stored list in, the list to store out (run on the store's thread, see Change).
    using Edit = std::function<QStringList(const QStringList& current)>;
    virtual ~TodoPersistence() = default;
    virtual QCoro::Task<QStringList> read(QString key) = 0;
    virtual QCoro::Task<void> write(QString key, QStringList keys) = 0;
    // Edits the list as stored when the change takes its turn; gives the list stored.
    virtual QCoro::Task<QStringList> update(QString key, Edit edit) = 0;
};

class StagePersistence {
public:
    using Edit = std::function<qint64(qint64 current)>;
    virtual ~StagePersistence() = default;
    virtual QCoro::Task<qint64> read(QString key) = 0;
    virtual QCoro::Task<void> write(QString key, qint64 stage) = 0;
    virtual QCoro::Task<qint64> update(QString key, Edit edit) = 0;
};

// One kind of record over the local store, its stored form read by decode (which fails
// for a wrong form).
template <class Base, class Value> class LocalRecordPersistence : public Base {
public:
    QCoro::Task<Value> read(QString key) override;
    QCoro::Task<void> write(QString key, Value value) override;
    // The edit gets the value read as above (a wrong form fails the same way).
    QCoro::Task<Value> update(QString key, typename Base::Edit edit) override;

protected:
    using Decode = Value (*)(const std::optional<OrderedJson>&);
    explicit LocalRecordPersistence(Decode decode)
        : _decode(decode) {}

private:
    Decode _decode;
    FollowupLocalStore _store;
};

// None gives an empty list; anything but a list of texts fails with
// "Invalid local follow-up todos".
class LocalTodoPersistence : public LocalRecordPersistence<TodoPersistence, QStringList> {
public:
    LocalTodoPersistence();
};

// None gives 0; anything but an integer (a real such as 2.0 included) fails with
// "Invalid local follow-up stage". Not limited to 0..3 here.
class LocalStagePersistence : public LocalRecordPersistence<StagePersistence, qint64> {
public:
    LocalStagePersistence();
};

} // namespace korva
