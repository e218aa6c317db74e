#pragma once

// The application's key-value container: JSON values under text keys, held in memory and
// persisted as one JSON file with a backup copy of the same content.
//
// A write or a removal changes memory at once, so a read right after it sees the change; the
// files are rewritten shortly after, and a burst of changes makes one rewrite. The calling
// thread only takes a snapshot of the content (the map is implicitly shared, so that costs
// next to nothing); a worker thread serialises it and rewrites the files, one rewrite after
// another, the newest snapshot replacing one still waiting. The large values are streamed into
// each file as they are held, never copied into a whole text of the file. Each file is written
// to a temporary file, synced and renamed over the old one, first the main file, then the
// backup: a crash at any moment leaves both readable, and once a rewrite is done the backup
// holds exactly what the main file holds (so nothing cleared survives in it).
//
// A long text (the saved conversation list) is kept in a part file of its own, with a copy,
// which the main file names; it is written once, before the main file that names it, and a
// rewrite for a changed small value leaves it alone. A part file no stored file names any
// more is deleted once both name its successor. A value written apart (see writeApart) keeps
// its part file while it stays: when only such values changed, their files alone are
// rewritten in place (temporary file, sync, rename; then the copy the same way). An object
// apart changed member by member (see writeApartMember) hands the writer only the members
// changed, which it merges into a copy of its own.
//
// A large text can be handed over as a DeferredText: the writer thread makes it from the
// caller's immutable snapshot when it rewrites the files, and a read before that makes it on
// the reading thread, so a read right after the write still gives the new value.

#include "core/local_save_notice.h"

#include <QByteArrayView>
#include <QHash>
#include <QJsonObject>
#include <QJsonValue>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <chrono>
#include <functional>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <optional>
#include <variant>
#include <vector>

namespace korva {

// Appends the inside of the JSON string of a UTF-8 text (escaped as the store escapes it, no
// quotes): for a maker of a large DeferredText in its JSON form.
void appendJsonStringContent(QByteArray& out, QByteArrayView utf8);

// A text made once, when it is first needed, on whichever thread needs it first; the others
// wait for it. `make` gives it as UTF-8, or already as its JSON string (Form::json: quotes
// included, escaped by appendJsonStringContent), and must read only data nothing else changes;
// it is let go once run. It is kept as its JSON form, so that each rewrite of the files copies
// it as it is; a maker of the JSON form spares the writer a second copy of a large text.
class DeferredText {
public:
    enum class Form { utf8, json };
    explicit DeferredText(std::function<QByteArray()> make, Form form = Form::utf8)
        : _make(std::move(make))
        , _form(form) {}
    DeferredText(const DeferredText&) = delete;
    DeferredText& operator=(const DeferredText&) = delete;

    // The JSON string, quotes included.
    const QByteArray& json() const;
    QString text() const;

private:
    mutable std::once_flag _once;
    mutable std::function<QByteArray()> _make;
    const Form _form;
    mutable QByteArray _json;
};
using DeferredTextPtr = std::shared_ptr<const DeferredText>;

class KeyValueStore : public QObject {
    Q_OBJECT
public:
    static constexpr const char* kFileName = "korva_store.json";
    static constexpr const char* kBackupFileName = "korva_store.json.bak";
    static constexpr std::chrono::milliseconds kDefaultWriteDelay{50};

    // Opens the container kept in folder (empty: AppPaths::dataDir()) and reads it at once.
    // The main file is read first; when it is missing or unreadable the backup is used.
    // When both are unreadable the container starts empty and openError() says why.
    explicit KeyValueStore(const QString& folder = {}, QObject* parent = nullptr);
    // A container that never touches the disk.
    static std::shared_ptr<KeyValueStore> inMemory();
    // Writes what is still pending and waits for it.
    ~KeyValueStore() override;

    KeyValueStore(const KeyValueStore&) = delete;
    KeyValueStore& operator=(const KeyValueStore&) = delete;

    // Why the stored content could not be read; none when it was read or there was none yet.
    std::optional<QString> openError() const { return _openError; }

    // The value under key; none when the key is absent.
    std::optional<QJsonValue> read(const QString& key) const;
    bool contains(const QString& key) const {
        writeHeld();
        return _data.contains(key);
    }
    // The text under key when it is one still to be made (see DeferredText), else null: a
    // reader may make and decode it on another thread rather than through read() here.
    DeferredTextPtr deferredText(const QString& key) const;
    // The keys, sorted.
    QStringList keys() const {
        writeHeld();
        return _data.keys();
    }
    // Stores value under key (an undefined value removes the key).
    void write(const QString& key, const QJsonValue& value);
    // Stores a text under key. The text is kept as the caller's implicitly shared string, so
    // the call costs the same for 2 MB as for 2 bytes; turning it into JSON is the writer
    // thread's work (a QJsonValue made here would copy the whole text on this thread).
    void write(const QString& key, const QString& text);
    // Stores a text made later (see DeferredText): the call costs next to nothing whatever its size.
    void write(const QString& key, DeferredTextPtr text);
    // Stores value in a file of its own, which the main file names: a value changed often (the
    // unread counts) then rewrites that file alone, never the main file and its other values.
    // An undefined value removes the key.
    void writeApart(const QString& key, const QJsonValue& value);
    // The value written with writeApart under key, handed over to a caller that changes it and
    // writes it back at once (the store's copy would make each change in place copy it whole);
    // none when there is no such value.
    std::optional<QJsonValue> takeApart(const QString& key);
    // An object written apart and changed member by member (the unread counts): the store
    // keeps its members in a hash, so that setting a few costs the same however many there
    // are, and hands the writer thread only the members set, which it merges into its own
    // copy. The member of the object written apart under key (undefined when it has none);
    // none when key holds no object written apart.
    std::optional<QJsonValue> apartMember(const QString& key, const QString& member) const;
    // Sets a member of the object written apart under key (an undefined value removes it);
    // false, and nothing changes, when key holds no object written apart.
    bool writeApartMember(const QString& key, const QString& member, const QJsonValue& value);
    void remove(const QString& key);

    // Changes a caller holds back because it makes many small ones (the unread counts of the
    // message pulse): `write` puts them here, and runs before anything else reads or changes
    // the store and before the files are rewritten, so the store behaves as if they had been
    // written at once. Each call says the owner holds some, and starts the write delay like
    // a change. Nothing runs for an owner that has gone.
    void hold(const QObject* owner, std::function<void()> write);

    // Hands pending changes to the disk now and waits until they are written. False when the
    // last rewrite failed (the reason was reported through writeFailed).
    bool flush();

    // How long a change waits for more changes before the files are rewritten.
    void setWriteDelay(std::chrono::milliseconds delay) { _timer.setInterval(delay); }
    // Rewrites completed so far (each rewrites the main file and the backup, or only the files
    // of values apart that changed).
    int rewriteCount() const;
    bool persistent() const { return !_folder.isEmpty(); }
    QString folder() const { return _folder; }
    QString filePath() const;
    QString backupPath() const;

Q_SIGNALS:
    // A rewrite failed; the content stays in memory and the next change or flush tries again.
    // The first failure of a run also tells the agent (a toast), the next ones only the log.
    void writeFailed(const QString& reason);
    // A rewrite succeeded after failed ones.
    void writeRecovered();

private:
    struct MemoryOnly {};
    explicit KeyValueStore(MemoryOnly);
    void load();
    // Puts the texts of the part files content names into _partsOnDisk; false when one is unreadable.
    bool readParts(QJsonObject& content, const QString& from, QString* error);
    void removeStrayParts(const QStringList& partFiles, std::initializer_list<QByteArray> stored);
    void changed();
    void handOver();
    void writeHeld() const;

    struct Writer;
    QString _folder;
    using Members = QHash<QString, QJsonValue>;
    // A value kept in a file of its own (see writeApart): the value, or an object's members
    // once one is set by writeApartMember. The members are the calling thread's alone: a
    // snapshot shares the pointer (so the next change copies nothing) and the writer never
    // reads through it.
    struct Apart {
        QJsonValue value;
        std::shared_ptr<Members> members;
    };
    // The members set since the last hand-over of an object kept by its members, and the
    // whole object they started from when they started after it.
    struct MemberChanges {
        std::optional<QJsonObject> base;
        Members set; // an undefined value: removed
    };
    // A text written as such stays a QString (or a deferred one) until the writer serialises it.
    using Stored = std::variant<QJsonValue, QString, DeferredTextPtr, Apart>;
    // A long text kept in a file of its own, and that file's name.
    struct Part {
        Stored value;
        QString name;
    };
    QMap<QString, Stored> _data;
    QMap<QString, Part> _partsOnDisk; // found at open, handed to the writer
    quint64 _nextPart = 1;
    std::optional<QString> _openError;
    bool _dirty = false;
    // What the next rewrite must write: the main file, or only the files of these values.
    bool _mainDirty = false;
    QSet<QString> _apartChanged;
    QHash<QString, MemberChanges> _memberChanges;
    struct Holder {
        QPointer<const QObject> owner;
        std::function<void()> write;
    };
    mutable std::vector<Holder> _holders;
    mutable bool _held = false;
    QTimer _timer;
    LocalSaveNotice _saveNotice;
    std::unique_ptr<Writer> _writer;
};

} // namespace korva
