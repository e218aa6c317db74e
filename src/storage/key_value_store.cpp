#include "storage/key_value_store.h"

#include "storage/durable_file.h"
#include "utils/app_paths.h"
#include "utils/logger.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QSet>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace korva {

namespace {

const LogTag kTag{QStringLiteral("KeyValueStore"), &lcStorage};
constexpr auto kTempSuffix = ".tmp";
constexpr auto kBackupSuffix = ".bak";
// A text at least this long (as JSON) lives in a part file of its own, which the main file
// names: a change of a small value then rewrites only the small values, not the saved list.
constexpr qsizetype kPartMinBytes = 64 * 1024;
constexpr auto kPartPrefix = "korva_store.part-";
// The main file's entry naming the part files, by key (written only when there are some).
constexpr auto kPartsKey = "korva.store.parts";

// The inside of a JSON string, written straight from its UTF-8 bytes: Qt's writer escapes a
// character at a time and takes tens of milliseconds for a cached list of a few megabytes.
void appendEscaped(QByteArray& out, QByteArrayView utf8) {
    qsizetype extra = 0;
    for (const char ch : utf8) {
        const auto c = static_cast<unsigned char>(ch);
        if (c == '"' || c == '\\' || c == '\n' || c == '\r' || c == '\t')
            extra += 1;
        else if (c < 0x20)
            extra += 5;
    }
    const qsizetype start = out.size();
    out.resize(start + utf8.size() + extra);
    char* o = out.data() + start;
    static constexpr char hex[] = "0123456789abcdef";
    for (const char ch : utf8) {
        const auto c = static_cast<unsigned char>(ch);
        switch (c) {
        case '"':
        case '\\':
            *o++ = '\\';
            *o++ = ch;
            break;
        case '\n':
            *o++ = '\\';
            *o++ = 'n';
            break;
        case '\r':
            *o++ = '\\';
            *o++ = 'r';
            break;
        case '\t':
            *o++ = '\\';
            *o++ = 't';
            break;
        default:
            if (c < 0x20) {
                *o++ = '\\';
                *o++ = 'u';
                *o++ = '0';
                *o++ = '0';
                *o++ = hex[c >> 4];
                *o++ = hex[c & 0xf];
            } else {
                *o++ = ch;
            }
        }
    }
}

// JSON text of one string.
void appendJsonUtf8(QByteArray& out, QByteArrayView utf8) {
    out += '"';
    appendEscaped(out, utf8);
    out += '"';
}

void appendJsonString(QByteArray& out, const QString& text) {
    appendJsonUtf8(out, text.toUtf8());
}

void appendJsonValue(QByteArray& out, const QJsonValue& value) {
    switch (value.type()) {
    case QJsonValue::String:
        appendJsonString(out, value.toString());
        break;
    case QJsonValue::Object:
        out += QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact);
        break;
    case QJsonValue::Array:
        out += QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact);
        break;
    case QJsonValue::Bool:
        out += value.toBool() ? "true" : "false";
        break;
    case QJsonValue::Double: {
        // Qt's own number form, so integers stay integers.
        const QByteArray wrapped = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
        out += wrapped.mid(1, wrapped.size() - 2);
        break;
    }
    case QJsonValue::Null:
    case QJsonValue::Undefined:
        out += "null";
        break;
    }
}

// A file's content as it is written: pieces one after another. A deferred text is a piece of
// its own that shares the text's bytes, so that a large one is never copied.
using Pieces = std::vector<QByteArray>;

// The values the calling thread changes through copies of its own (maps, lists, numbers) are
// turned into bytes and let go of first: a change made to one while the long texts are escaped
// then copies nothing on that thread. The texts, never changed in place, follow.
template <typename Map> Pieces serialise(Map data) {
    std::vector<std::optional<QByteArray>> json(std::size_t(data.size()));
    std::size_t i = 0;
    for (auto it = data.begin(); it != data.end(); ++it, ++i) {
        if (const auto* value = std::get_if<QJsonValue>(&it.value())) {
            json[i].emplace();
            appendJsonValue(*json[i], *value);
            it.value() = QString();
        }
    }
    Pieces pieces;
    QByteArray run;
    run += '{';
    i = 0;
    for (auto it = data.cbegin(); it != data.cend(); ++it, ++i) {
        if (i > 0)
            run += ',';
        appendJsonString(run, it.key());
        run += ':';
        if (json[i]) {
            run += *json[i];
            json[i].reset();
        } else if (const auto* deferred = std::get_if<DeferredTextPtr>(&it.value())) {
            pieces.push_back(std::exchange(run, QByteArray()));
            pieces.push_back((*deferred)->json());
        } else {
            appendJsonString(run, std::get<QString>(it.value()));
        }
    }
    run += '}';
    pieces.push_back(std::move(run));
    return pieces;
}

bool replaceFile(const QString& path, const Pieces& pieces, QString* error) {
    return replaceFileDurably(path, pieces, error);
}

// The stored object of one file; none with an empty error when the file does not exist.
std::optional<QJsonObject> readStoreFile(const QString& path, QByteArray* raw, QString* error) {
    QFile file(path);
    if (!file.exists())
        return std::nullopt;
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("%1: %2").arg(path, file.errorString());
        return std::nullopt;
    }
    *raw = file.readAll();
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(*raw, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        *error =
            QStringLiteral("%1: %2 at offset %3").arg(path, parseError.errorString()).arg(parseError.offset);
        return std::nullopt;
    }
    if (!doc.isObject()) {
        *error = QStringLiteral("%1: not a JSON object").arg(path);
        return std::nullopt;
    }
    return doc.object();
}

bool isPartName(const QString& name) {
    return name.startsWith(QLatin1String(kPartPrefix)) && !name.contains(QLatin1Char('/')) &&
           !name.contains(QLatin1Char('\\'));
}

// The value of one part file: a JSON string, quotes included, or a value written apart.
std::optional<QJsonValue> readPartFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson('[' + file.readAll() + ']', &parseError);
    if (parseError.error != QJsonParseError::NoError || !doc.isArray() || doc.array().size() != 1)
        return std::nullopt;
    return doc.array().at(0);
}

// The part names the stored object of one file refers to (none when it refers to none).
QStringList partNamesOf(const QJsonObject& content) {
    QStringList names;
    const QJsonObject index = content.value(QLatin1String(kPartsKey)).toObject();
    for (auto it = index.constBegin(); it != index.constEnd(); ++it)
        if (it.value().isString())
            names << it.value().toString();
    return names;
}

// The number in a part file's name; 0 for another file.
quint64 partNumber(const QString& fileName) {
    if (!fileName.startsWith(QLatin1String(kPartPrefix)))
        return 0;
    QString rest = fileName.mid(qsizetype(qstrlen(kPartPrefix)));
    for (const char* suffix : {kTempSuffix, kBackupSuffix})
        if (rest.endsWith(QLatin1String(suffix)))
            rest.chop(qsizetype(qstrlen(suffix)));
    return rest.toULongLong();
}

// An object of members held in a hash: inserted in key order, so that each goes at the end.
QJsonObject objectOf(const QHash<QString, QJsonValue>& members) {
    std::vector<QHash<QString, QJsonValue>::const_iterator> sorted;
    sorted.reserve(std::size_t(members.size()));
    for (auto it = members.cbegin(); it != members.cend(); ++it)
        sorted.push_back(it);
    std::sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return a.key() < b.key(); });
    QJsonObject object;
    for (const auto& it : sorted)
        object.insert(it.key(), it.value());
    return object;
}

// An object's compact JSON, as Qt writes it, from its members in key order (Qt's order too).
// A plain key with a whole count is written here; any other member in Qt's own form.
QByteArray objectJson(const QMap<QString, QJsonValue>& members) {
    QByteArray out;
    out.reserve(members.size() * 24 + 2);
    out += '{';
    bool first = true;
    for (auto it = members.cbegin(); it != members.cend(); ++it) {
        if (!first)
            out += ',';
        first = false;
        const QString& key = it.key();
        const bool plainKey = std::all_of(key.cbegin(), key.cend(), [](QChar c) {
            return c.unicode() >= 0x20 && c.unicode() < 0x7f && c != QLatin1Char('"') &&
                   c != QLatin1Char('\\');
        });
        const double number = it.value().toDouble();
        if (plainKey && it.value().isDouble() && std::trunc(number) == number && std::abs(number) <= 1e15 &&
            !(number == 0 && std::signbit(number))) {
            out += '"';
            out += key.toLatin1();
            out += "\":";
            out += QByteArray::number(qint64(number));
            continue;
        }
        const QByteArray one = QJsonDocument(QJsonObject{{key, it.value()}}).toJson(QJsonDocument::Compact);
        out.append(QByteArrayView(one).sliced(1, one.size() - 2));
    }
    out += '}';
    return out;
}

QStringList partFilesIn(const QString& folder) {
    return QDir(folder).entryList({QLatin1String(kPartPrefix) + QLatin1Char('*')},
                                  QDir::Files | QDir::Hidden);
}

} // namespace

void appendJsonStringContent(QByteArray& out, QByteArrayView utf8) {
    appendEscaped(out, utf8);
}

const QByteArray& DeferredText::json() const {
    std::call_once(_once, [this] {
        if (_form == Form::json)
            _json = _make();
        else
            appendJsonUtf8(_json, _make());
        _make = nullptr;
    });
    return _json;
}

QString DeferredText::text() const {
    // Read back through the JSON parser, so that a read gives exactly what a reopen gives.
    const QJsonDocument doc = QJsonDocument::fromJson('[' + json() + ']');
    return doc.array().at(0).toString();
}

// The disk side: one thread that rewrites the files from the newest snapshot handed over.
struct KeyValueStore::Writer {
    Writer(KeyValueStore* owner, QString folder, QString mainPath, QString backupPath,
           QMap<QString, Part> partsOnDisk, quint64 nextPart)
        : owner(owner)
        , folder(std::move(folder))
        , mainPath(std::move(mainPath))
        , backupPath(std::move(backupPath))
        , parts(std::move(partsOnDisk))
        , nextPart(nextPart)
        , thread([this] { run(); }) {
        // A value apart is known by its name alone (see rewrite): holding it would make the
        // owner's next change in place copy it.
        for (Part& part : parts)
            if (std::holds_alternative<Apart>(part.value))
                part.value = Apart{};
    }

    ~Writer() {
        {
            std::lock_guard lock(mutex);
            stop = true;
        }
        wake.notify_all();
        thread.join();
    }

    // The snapshot, and what changed since the last one: the main file, or only values apart;
    // and the members set in the objects apart kept by their members.
    struct Job {
        QMap<QString, KeyValueStore::Stored> snapshot;
        bool main = true;
        QSet<QString> apart;
        QHash<QString, MemberChanges> members;
    };

    void submit(Job job) {
        {
            std::lock_guard lock(mutex);
            if (pending) { // what the one replaced would have written is written too
                job.main = job.main || pending->main;
                job.apart.unite(pending->apart);
                mergeMembers(pending->members, std::move(job.members));
                job.members = std::move(pending->members);
            }
            pending = std::move(job);
        }
        wake.notify_all();
    }

    // Later changes over earlier ones; a change from a whole object replaces what came before.
    static void mergeMembers(QHash<QString, MemberChanges>& into, QHash<QString, MemberChanges> later) {
        for (auto it = later.begin(); it != later.end(); ++it) {
            MemberChanges& earlier = into[it.key()];
            if (it->base) {
                earlier = std::move(*it);
                continue;
            }
            for (auto set = it->set.cbegin(); set != it->set.cend(); ++set)
                earlier.set.insert(set.key(), set.value());
        }
    }

    // This thread's copies of the objects kept by their members, brought up to the snapshot;
    // an object no longer kept so is let go of.
    void applyMembers(Job& job) {
        for (auto it = job.members.begin(); it != job.members.end(); ++it) {
            // A sorted map: setting a member costs a look-up, not a shift of the members after it.
            QMap<QString, QJsonValue>& object = objects[it.key()];
            if (it->base) {
                object.clear();
                for (auto m = it->base->constBegin(); m != it->base->constEnd(); ++m)
                    object.insert(object.cend(), m.key(), m.value()); // already in key order
                it->base.reset();
            }
            for (auto set = it->set.cbegin(); set != it->set.cend(); ++set) {
                if (set.value().isUndefined())
                    object.remove(set.key());
                else
                    object.insert(set.key(), set.value());
            }
        }
        job.members.clear();
        for (auto it = objects.begin(); it != objects.end();) {
            const auto value = job.snapshot.constFind(it.key());
            const auto* apart = value == job.snapshot.constEnd() ? nullptr : std::get_if<Apart>(&*value);
            if (apart && apart->members)
                ++it;
            else
                it = objects.erase(it);
        }
    }

    bool failed() {
        std::lock_guard lock(mutex);
        return !lastOk;
    }

    bool waitIdle() {
        std::unique_lock lock(mutex);
        idle.wait(lock, [this] { return !pending && !busy; });
        return lastOk;
    }

    void run() {
        std::unique_lock lock(mutex);
        for (;;) {
            wake.wait(lock, [this] { return stop || pending.has_value(); });
            if (!pending)
                return; // stopping with nothing left to write
            Job job = std::move(*pending);
            pending.reset();
            busy = true;
            lock.unlock();
            applyMembers(job);
            QString error;
            // After a failure a file may hold the content before it: every file is redone.
            const bool ok = lastOk && !job.main
                                ? rewriteApart(job, &error)
                                : rewrite(std::move(job.snapshot), lastOk ? &job.apart : nullptr, &error);
            if (ok)
                ++rewrites;
            else
                report(error);
            if (ok && !lastOk) // only this thread sets it
                reportRecovered();
            lock.lock();
            busy = false;
            lastOk = ok;
            idle.notify_all();
        }
    }

    // The same value as the one a part file already holds: the same shared text.
    static bool samePart(const Stored& a, const Stored& b) {
        if (const auto* text = std::get_if<QString>(&a)) {
            const auto* other = std::get_if<QString>(&b);
            return other && text->constData() == other->constData() && text->size() == other->size();
        }
        const auto* deferred = std::get_if<DeferredTextPtr>(&a);
        const auto* other = std::get_if<DeferredTextPtr>(&b);
        return deferred && other && *deferred == *other;
    }

    // A long text's or a value apart's JSON form; none for a value that stays in the main file.
    std::optional<QByteArray> partJson(const QString& key, const Stored& value) const {
        if (const auto* apart = std::get_if<Apart>(&value)) {
            QByteArray json;
            // An object kept by its members is this thread's own copy (never the caller's hash).
            if (apart->members)
                return objectJson(objects.value(key));
            appendJsonValue(json, apart->value);
            return json;
        }
        if (const auto* text = std::get_if<QString>(&value)) {
            if (text->size() < kPartMinBytes / 2)
                return std::nullopt;
            QByteArray json;
            appendJsonString(json, *text);
            return json;
        }
        if (const auto* deferred = std::get_if<DeferredTextPtr>(&value))
            if ((*deferred)->json().size() >= kPartMinBytes)
                return (*deferred)->json();
        return std::nullopt;
    }

    // A part file and its copy, each written like the main file, from the text's own bytes.
    bool writePart(const QString& name, const QByteArray& json, QString* error) {
        const QString path = folder + QLatin1Char('/') + name;
        const Pieces pieces{json};
        return replaceFile(path, pieces, error) &&
               replaceFile(path + QLatin1String(kBackupSuffix), pieces, error);
    }

    // Only values apart changed: each one that already has its file is rewritten in it, the
    // main file (which names that file) stays. Any other change takes the whole rewrite.
    bool rewriteApart(Job& job, QString* error) {
        std::vector<std::pair<QString, QByteArray>> files;
        for (const QString& key : job.apart) {
            const auto known = parts.constFind(key);
            const auto value = job.snapshot.constFind(key);
            if (known == parts.constEnd() || known->name.isEmpty() || value == job.snapshot.constEnd() ||
                !std::holds_alternative<Apart>(*value) || !std::holds_alternative<Apart>(known->value))
                return rewrite(std::move(job.snapshot), &job.apart, error);
            files.emplace_back(known->name, *partJson(key, *value));
        }
        job.snapshot = {}; // let go before the disk work: the caller's next change copies nothing
        if (!AppPaths::ensurePrivateDir(folder)) {
            *error = QStringLiteral("cannot create %1").arg(folder);
            return false;
        }
        for (const auto& [name, json] : files)
            if (!writePart(name, json, error))
                return false;
        return files.empty() || syncFolder(folder, error);
    }

    // New part files first (an unchanged long text keeps its file), then the main file and
    // the backup naming them; the part files neither names any more go last. A value apart
    // keeps its file unless it changed (every one changed: none given); a changed one gets a
    // new file, since the old one is what the stored files name until they are rewritten.
    bool rewrite(QMap<QString, Stored> snapshot, const QSet<QString>* apartChanged, QString* error) {
        if (!AppPaths::ensurePrivateDir(folder)) {
            *error = QStringLiteral("cannot create %1").arg(folder);
            return false;
        }
        QMap<QString, Part> next;
        bool wrote = false;
        for (auto it = snapshot.begin(); it != snapshot.end();) {
            const auto known = parts.constFind(it.key());
            const bool apart = std::holds_alternative<Apart>(it.value());
            const bool same = apart ? apartChanged && !apartChanged->contains(it.key()) &&
                                          known != parts.constEnd() &&
                                          std::holds_alternative<Apart>(known->value)
                                    : known != parts.constEnd() && samePart(known->value, it.value());
            if (same && !known->name.isEmpty()) {
                next.insert(it.key(), *known);
                it = snapshot.erase(it);
                continue;
            }
            if (const auto json = partJson(it.key(), it.value())) {
                const QString name = QLatin1String(kPartPrefix) + QString::number(nextPart++);
                if (!writePart(name, *json, error))
                    return false;
                wrote = true;
                next.insert(it.key(), Part{apart ? Stored(Apart{}) : it.value(), name});
                it = snapshot.erase(it);
                continue;
            }
            ++it;
        }
        if (wrote && !syncFolder(folder, error))
            return false;
        if (!next.isEmpty()) {
            QJsonObject index;
            for (auto it = next.constBegin(); it != next.constEnd(); ++it)
                index.insert(it.key(), it->name);
            snapshot.insert(QLatin1String(kPartsKey), QJsonValue(index));
        }
        const Pieces pieces = serialise(std::move(snapshot));
        if (!(replaceFile(mainPath, pieces, error) && syncFolder(folder, error) &&
              replaceFile(backupPath, pieces, error) && syncFolder(folder, error)))
            return false;
        parts = std::move(next);
        removeUnusedParts();
        return true;
    }

    void removeUnusedParts() {
        QSet<QString> used;
        for (const Part& part : std::as_const(parts))
            used << part.name << part.name + QLatin1String(kBackupSuffix);
        used.remove(QString());
        for (const QString& name : partFilesIn(folder))
            if (!used.contains(name))
                QFile::remove(folder + QLatin1Char('/') + name);
    }

    void report(const QString& error) {
        KeyValueStore* target = owner;
        QMetaObject::invokeMethod(
            target, [target, error] { Q_EMIT target->writeFailed(error); }, Qt::QueuedConnection);
    }

    void reportRecovered() {
        KeyValueStore* target = owner;
        QMetaObject::invokeMethod(
            target, [target] { Q_EMIT target->writeRecovered(); }, Qt::QueuedConnection);
    }

    KeyValueStore* owner;
    const QString folder;
    const QString mainPath;
    const QString backupPath;
    QMap<QString, Part> parts; // what the part files hold, by key (this thread's only)
    QHash<QString, QMap<QString, QJsonValue>>
        objects; // the objects apart kept by their members (this thread's only)
    quint64 nextPart;
    std::mutex mutex;
    std::condition_variable wake;
    std::condition_variable idle;
    std::optional<Job> pending;
    bool busy = false;
    bool stop = false;
    bool lastOk = true;
    std::atomic<int> rewrites{0};
    std::thread thread; // last: starts once everything above exists
};

KeyValueStore::KeyValueStore(const QString& folder, QObject* parent)
    : QObject(parent)
    , _folder(QDir::cleanPath(folder.isEmpty() ? AppPaths::dataDir() : folder)) {
    _timer.setSingleShot(true);
    _timer.setInterval(kDefaultWriteDelay);
    connect(&_timer, &QTimer::timeout, this, &KeyValueStore::handOver);
    connect(this, &KeyValueStore::writeFailed, this, [this](const QString& reason) {
        Logger::e(kTag, QStringLiteral("写入存储文件失败"), reason);
        _saveNotice.failed();
    });
    connect(this, &KeyValueStore::writeRecovered, this, [this] { _saveNotice.succeeded(); });
    if (auto* app = QCoreApplication::instance())
        connect(app, &QCoreApplication::aboutToQuit, this, [this] { flush(); });
    load();
    _mainDirty = _dirty;
    _writer = std::make_unique<Writer>(this, _folder, filePath(), backupPath(),
                                       std::exchange(_partsOnDisk, {}), _nextPart);
    if (_dirty)
        _timer.start();
}

KeyValueStore::KeyValueStore(MemoryOnly) {
    _timer.setSingleShot(true);
}

std::shared_ptr<KeyValueStore> KeyValueStore::inMemory() {
    return std::shared_ptr<KeyValueStore>(new KeyValueStore(MemoryOnly{}));
}

KeyValueStore::~KeyValueStore() {
    flush();
    _writer.reset();
}

QString KeyValueStore::filePath() const {
    return persistent() ? _folder + QLatin1Char('/') + QLatin1String(kFileName) : QString();
}

QString KeyValueStore::backupPath() const {
    return persistent() ? _folder + QLatin1Char('/') + QLatin1String(kBackupFileName) : QString();
}

void KeyValueStore::load() {
    if (!AppPaths::ensurePrivateDir(_folder)) {
        _openError = QStringLiteral("cannot create %1").arg(_folder);
        return;
    }
    // Left by a rewrite that was cut short; it may hold a session cleared since.
    QFile::remove(filePath() + QLatin1String(kTempSuffix));
    QFile::remove(backupPath() + QLatin1String(kTempSuffix));
    for (const QString& path : {filePath(), backupPath()})
        if (QFile::exists(path))
            QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    // New part files are numbered after every one there.
    const QStringList partFiles = partFilesIn(_folder);
    for (const QString& name : partFiles)
        _nextPart = std::max(_nextPart, partNumber(name) + 1);

    QByteArray mainRaw, backupRaw;
    QString mainError, backupError;
    std::optional<QJsonObject> content = readStoreFile(filePath(), &mainRaw, &mainError);
    if (content && !readParts(*content, filePath(), &mainError))
        content.reset();
    if (content) {
        // A backup that differs (a rewrite cut between the two files, or damage) is redone.
        QFile backup(backupPath());
        if (backup.open(QIODevice::ReadOnly))
            backupRaw = backup.readAll();
        if (backupRaw != mainRaw)
            _dirty = true;
    } else {
        content = readStoreFile(backupPath(), &backupRaw, &backupError);
        if (content && !readParts(*content, backupPath(), &backupError))
            content.reset();
        if (content) {
            if (!mainError.isEmpty())
                Logger::e(kTag, QStringLiteral("存储文件损坏，已从备份恢复"), mainError);
            _dirty = true;
        } else if (!mainError.isEmpty() || !backupError.isEmpty()) {
            QStringList reasons;
            for (const QString& reason : {mainError, backupError})
                if (!reason.isEmpty())
                    reasons << reason;
            _openError = reasons.join(QStringLiteral("; "));
            return;
        }
    }
    removeStrayParts(partFiles, {mainRaw, backupRaw});
    if (!content)
        return;
    for (auto it = content->constBegin(); it != content->constEnd(); ++it)
        _data.insert(it.key(), it.value());
    for (auto it = _partsOnDisk.constBegin(); it != _partsOnDisk.constEnd(); ++it)
        _data.insert(it.key(), it->value);
}

bool KeyValueStore::readParts(QJsonObject& content, const QString& from, QString* error) {
    _partsOnDisk.clear();
    const QJsonValue indexValue = content.take(QLatin1String(kPartsKey));
    if (indexValue.isUndefined())
        return true;
    const QJsonObject index = indexValue.toObject();
    for (auto it = index.constBegin(); it != index.constEnd(); ++it) {
        const QString name = it.value().toString();
        const QString path = _folder + QLatin1Char('/') + name;
        // A long text, or a value written apart.
        const auto stored = [](const QJsonValue& value) {
            return value.isString() ? Stored(value.toString()) : Stored(Apart{value, nullptr});
        };
        std::optional<QJsonValue> value;
        if (isPartName(name))
            value = readPartFile(path);
        if (value) {
            _partsOnDisk.insert(it.key(), Part{stored(*value), name});
            continue;
        }
        // The copy; the value then goes to a new part file at the next rewrite (no name yet).
        if (isPartName(name))
            value = readPartFile(path + QLatin1String(kBackupSuffix));
        if (!value) {
            *error = QStringLiteral("%1: part %2 of \"%3\" unreadable").arg(from, name, it.key());
            _partsOnDisk.clear();
            return false;
        }
        _partsOnDisk.insert(it.key(), Part{stored(*value), QString()});
        _dirty = true;
    }
    return true;
}

// Part files neither stored file names (left by a rewrite cut short; they may hold a session
// cleared since) go.
void KeyValueStore::removeStrayParts(const QStringList& partFiles, std::initializer_list<QByteArray> stored) {
    if (partFiles.isEmpty())
        return;
    QSet<QString> used;
    for (const QByteArray& raw : stored)
        if (raw.contains(kPartsKey))
            for (const QString& name : partNamesOf(QJsonDocument::fromJson(raw).object()))
                used << name << name + QLatin1String(kBackupSuffix);
    for (const QString& name : partFiles)
        if (!used.contains(name))
            QFile::remove(_folder + QLatin1Char('/') + name);
}

std::optional<QJsonValue> KeyValueStore::read(const QString& key) const {
    writeHeld();
    const auto it = _data.constFind(key);
    if (it == _data.constEnd())
        return std::nullopt;
    if (const auto* text = std::get_if<QString>(&*it))
        return QJsonValue(*text);
    if (const auto* deferred = std::get_if<DeferredTextPtr>(&*it))
        return QJsonValue((*deferred)->text());
    if (const auto* apart = std::get_if<Apart>(&*it))
        return apart->members ? QJsonValue(objectOf(*apart->members)) : apart->value;
    return std::get<QJsonValue>(*it);
}

DeferredTextPtr KeyValueStore::deferredText(const QString& key) const {
    writeHeld();
    const auto it = _data.constFind(key);
    if (it == _data.constEnd())
        return nullptr;
    const auto* deferred = std::get_if<DeferredTextPtr>(&*it);
    return deferred ? *deferred : nullptr;
}

void KeyValueStore::write(const QString& key, const QJsonValue& value) {
    writeHeld();
    if (value.isUndefined()) {
        remove(key);
        return;
    }
    _data.insert(key, value);
    changed();
}

void KeyValueStore::write(const QString& key, const QString& text) {
    writeHeld();
    _data.insert(key, text);
    changed();
}

void KeyValueStore::write(const QString& key, DeferredTextPtr text) {
    writeHeld();
    if (!text) {
        remove(key);
        return;
    }
    _data.insert(key, std::move(text));
    changed();
}

void KeyValueStore::writeApart(const QString& key, const QJsonValue& value) {
    writeHeld();
    if (value.isUndefined()) {
        remove(key);
        return;
    }
    _memberChanges.remove(key);
    const auto it = _data.find(key);
    if (it != _data.end() && std::holds_alternative<Apart>(*it)) {
        std::get<Apart>(*it) = Apart{value, nullptr};
        _apartChanged.insert(key);
        _dirty = true;
        if (_writer && !_timer.isActive())
            _timer.start();
        return;
    }
    _data.insert(key, Apart{value, nullptr}); // the main file names its new file
    changed();
}

std::optional<QJsonValue> KeyValueStore::takeApart(const QString& key) {
    writeHeld();
    const auto it = _data.find(key);
    if (it == _data.end() || !std::holds_alternative<Apart>(*it))
        return std::nullopt;
    Apart& apart = std::get<Apart>(*it);
    if (apart.members) {
        _memberChanges.remove(key); // the caller writes the whole object back
        return QJsonValue(objectOf(*std::exchange(apart.members, nullptr)));
    }
    return std::exchange(apart.value, QJsonValue());
}

std::optional<QJsonValue> KeyValueStore::apartMember(const QString& key, const QString& member) const {
    writeHeld();
    const auto it = _data.constFind(key);
    const auto* apart = it == _data.constEnd() ? nullptr : std::get_if<Apart>(&*it);
    if (!apart)
        return std::nullopt;
    if (apart->members)
        return apart->members->value(member, QJsonValue(QJsonValue::Undefined));
    if (!apart->value.isObject())
        return std::nullopt;
    return apart->value.toObject().value(member);
}

bool KeyValueStore::writeApartMember(const QString& key, const QString& member, const QJsonValue& value) {
    writeHeld();
    // Found without a change to the map: a snapshot still held would make it copy every entry.
    const auto it = _data.constFind(key);
    const auto* found = it == _data.constEnd() ? nullptr : std::get_if<Apart>(&*it);
    if (!found || (!found->members && !found->value.isObject()))
        return false;
    if (!found->members) {
        // Once: the object's members into a hash, the object itself to the writer thread.
        Apart& apart = std::get<Apart>(*_data.find(key));
        QJsonObject object = std::exchange(apart.value, QJsonValue()).toObject();
        auto members = std::make_shared<Members>();
        members->reserve(object.size());
        for (auto m = object.constBegin(); m != object.constEnd(); ++m)
            members->insert(m.key(), m.value());
        apart.members = std::move(members);
        if (_writer)
            _memberChanges.insert(key, MemberChanges{std::move(object), {}});
        found = &apart;
    }
    if (value.isUndefined())
        found->members->remove(member);
    else
        found->members->insert(member, value);
    if (_writer)
        _memberChanges[key].set.insert(member, value);
    _apartChanged.insert(key);
    _dirty = true;
    if (_writer && !_timer.isActive())
        _timer.start();
    return true;
}

void KeyValueStore::remove(const QString& key) {
    writeHeld();
    _memberChanges.remove(key);
    if (_data.remove(key) > 0)
        changed();
}

void KeyValueStore::hold(const QObject* owner, std::function<void()> write) {
    _held = true;
    const auto known =
        std::find_if(_holders.begin(), _holders.end(), [owner](const Holder& h) { return h.owner == owner; });
    if (known == _holders.end())
        _holders.push_back({owner, std::move(write)});
    if (_writer && !_timer.isActive())
        _timer.start();
}

void KeyValueStore::writeHeld() const {
    if (!_held)
        return;
    _held = false; // the writes below come back through here
    std::erase_if(_holders, [](const Holder& h) { return !h.owner; });
    const std::vector<Holder> holders = _holders;
    for (const Holder& h : holders)
        if (h.owner)
            h.write();
}

void KeyValueStore::changed() {
    _dirty = true;
    _mainDirty = true;
    // Not restarted by later changes: a steady stream of writes still reaches the disk.
    if (_writer && !_timer.isActive())
        _timer.start();
}

void KeyValueStore::handOver() {
    writeHeld();
    if (!_writer || !_dirty)
        return;
    _timer.stop();
    _dirty = false;
    _writer->submit({_data, std::exchange(_mainDirty, false), std::exchange(_apartChanged, {}),
                     std::exchange(_memberChanges, {})});
}

bool KeyValueStore::flush() {
    writeHeld();
    if (!_writer)
        return true;
    if (_writer->failed())
        _dirty = _mainDirty = true; // try the failed content again
    handOver();
    return _writer->waitIdle();
}

int KeyValueStore::rewriteCount() const {
    return _writer ? _writer->rewrites.load() : 0;
}

} // namespace korva
