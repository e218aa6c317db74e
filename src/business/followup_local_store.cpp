/*
 * Runs the reads and writes of the follow-up records on a single worker thread and tells listeners
 * when a record changed. A call checks its key, settles the file path, hands the file work to the
 * chain and awaits an outcome holding either a value or a caught exception, which it rethrows.
 * After a successful write or update the change feed notes the file's new state and emits the key;
 * later watcher events are compared with that state to notice outside writes. The typed
 * persistence classes add decoding, so a malformed record fails instead of passing as empty.
 */
#include "business/followup_local_store.h"

#include "storage/followup_file.h"
#include "utils/app_paths.h"

#include <QCoreApplication>
#include <QCoroFuture>
#include <QDateTime>
#include <QFileInfo>
#include <QFuture>
#include <QPointer>
#include <QRegularExpression>
#include <QThreadPool>
#include <QUrl>
#include <QtConcurrent>

#include <exception>
#include <variant>

namespace korva {

namespace {

// Shared by all store objects, which hold no settings of their own. It is read before work goes to
// the chain or after it comes back, not by the work itself.
struct FollowupStoreState {
    FollowupLocalStore::FallbackReader fallback;
    QString pathOverride;
};

FollowupStoreState& followupState() {
    static FollowupStoreState s;
    return s;
}

// The chain: one thread, tasks taken first come first served.
QThreadPool& chain() {
    static QThreadPool* pool = [] {
        auto* p = new QThreadPool;
        p->setMaxThreadCount(1);
        // An idle thread never expires, and the pool is never deleted, so no destructor of it
        // waits at exit.
        p->setExpiryTimeout(-1);
        return p;
    }();
    return *pool;
}

// The error comes first, so a value is at index 1, where the callers fetch it by position.
template <typename T> using Outcome = std::variant<std::exception_ptr, T>;

template <typename F> QFuture<Outcome<std::invoke_result_t<F&>>> onChain(F work) {
    using T = std::invoke_result_t<F&>;
    // A throw becomes a returned value, so the future finishes normally; whoever awaits it must
    // look for the exception pointer and rethrow it.
    const auto guarded = [work = std::move(work)]() mutable -> Outcome<T> {
        try {
            return work();
        } catch (...) {
            return std::current_exception();
        }
    };
    return QtConcurrent::run(&chain(), guarded);
}

// The stored to-do list: none gives an empty list, anything but a list of texts fails.
QStringList storedTodoList(const std::optional<OrderedJson>& value) {
    if (!value)
        return {};
    if (!value->isArray())
        throw FollowupStoreError(FollowupStoreError::Kind::format, "Invalid local follow-up todos");
    QStringList keys;
    for (qsizetype i = 0; i < value->size(); ++i) {
        const OrderedJson& item = value->at(i);
        // One wrong item rejects the whole list: ["a", 1] fails rather than coming back as ["a"].
        if (item.type() != OrderedJson::Type::String)
            throw FollowupStoreError(FollowupStoreError::Kind::format, "Invalid local follow-up todos");
        keys.append(item.toJsonValue().toString());
    }
    return keys;
}

// The stored stage: none gives 0, anything but an integer (2.0 included) fails.
qint64 storedStage(const std::optional<OrderedJson>& value) {
    if (!value)
        return 0;
    if (value->type() != OrderedJson::Type::Integer)
        throw FollowupStoreError(FollowupStoreError::Kind::format, "Invalid local follow-up stage");
    return value->toJsonValue().toInteger();
}

// A record read from the store and decoded (a wrong form fails as decode says).
template <typename T>
QCoro::Task<T> readDecodedRecord(FollowupLocalStore& store, QString key,
                                 T (*decode)(const std::optional<OrderedJson>&)) {
    auto reading = store.read(key);
    const std::optional<OrderedJson> value = co_await reading;
    co_return decode(value);
}

// The edit gets the record decoded as a read would; gives the value stored, decoded.
template <typename T, typename Edit>
QCoro::Task<T> updateDecodedRecord(FollowupLocalStore& store, QString key, Edit edit,
                                   T (*decode)(const std::optional<OrderedJson>&)) {
    // Runs on the worker thread, so edit must not touch UI state. Decoding comes first, so a
    // malformed record throws before edit is called.
    const FollowupLocalStore::Change change = [edit, decode](const std::optional<OrderedJson>& current) {
        return OrderedJson(edit(decode(current)));
    };
    auto updating = store.update(key, change);
    const OrderedJson stored = co_await updating;
    co_return decode(stored);
}

} // namespace

FollowupChangeFeed& FollowupChangeFeed::instance() {
    // The application object owns the feed and deletes it; the QPointer then turns null, so a
    // later call makes a new feed instead of using a dangling one.
    static QPointer<FollowupChangeFeed> feed;
    if (!feed) {
        feed = new FollowupChangeFeed;
        feed->setParent(QCoreApplication::instance());
    }
    return *feed;
}

FollowupChangeFeed::FollowupChangeFeed() {
    // The file is replaced by a rename: the folder's watch sees that, the file's own watch
    // ends with the old file.
    connect(&_watcher, &QFileSystemWatcher::fileChanged, this, [this] { onDisk(); });
    connect(&_watcher, &QFileSystemWatcher::directoryChanged, this, [this] { onDisk(); });
}

// Can be called repeatedly: it adds only the watches that are missing. The file's own watch is
// lost when a rename replaces the file, so each write and each disk check comes through here to
// restore it.
void FollowupChangeFeed::watch() {
    const QString file = FollowupLocalStore::filePath();
    const QString folder = QFileInfo(file).absolutePath();
    if (file != _watchedFile) {
        const QStringList old = _watcher.files() + _watcher.directories();
        if (!old.isEmpty())
            _watcher.removePaths(old);
        _watchedFile = file;
        // The state at the moment of switching counts as seen, so a new path alone emits nothing.
        _seenState = fileState();
    }
    if (!_watcher.directories().contains(folder) && QFileInfo(folder).isDir())
        _watcher.addPath(folder);
    if (!_watcher.files().contains(file) && QFileInfo::exists(file))
        _watcher.addPath(file);
}

void FollowupChangeFeed::wrote(const QString& key) {
    watch();
    // Taken after watch(), which sets the path that fileState() looks at, and before the signal,
    // so the queued disk check for this write finds nothing new.
    _seenState = fileState();
    Q_EMIT changed(key);
}

// A missing file gives an empty text, so its creation or removal also counts as a change. The
// metadata time tells apart two writes of equal size and modification time: 5000/5000/120 and
// 5000/5007/120 differ.
QString FollowupChangeFeed::fileState() const {
    const QFileInfo info(_watchedFile);
    if (!info.exists())
        return {};
    return QStringLiteral("%1/%2/%3")
        .arg(info.lastModified().toMSecsSinceEpoch())
        .arg(info.metadataChangeTime().toMSecsSinceEpoch())
        .arg(info.size());
}

void FollowupChangeFeed::onDisk() {
    // One write shows as several events (the lock, the temporary file, the rename): they
    // are looked at together once the event loop comes round.
    if (_checkQueued)
        return;
    _checkQueued = true;
    QMetaObject::invokeMethod(
        this, [this] { checkDisk(); }, Qt::QueuedConnection);
}

void FollowupChangeFeed::checkDisk() {
    // Cleared before the look at the disk, so an event arriving from here on queues another check
    // instead of being dropped.
    _checkQueued = false;
    watch();
    // The folder holds other files of the program too; only a new state of this one counts.
    const QString now = fileState();
    if (now == _seenState)
        return;
    _seenState = now;
    Q_EMIT changed(QString());
}

std::optional<QString> followupStorageKey(const QString& prefix, const std::optional<QString>& userId,
                                          const QString& contactId) {
    if (!userId || userId->trimmed().isEmpty() || contactId.trimmed().isEmpty())
        return std::nullopt;
    const auto encode = [](const QString& id) {
        QString out = QString::fromLatin1(QUrl::toPercentEncoding(id, "!~*'()"));
        // Percent-encoding leaves "_" as it is, hence the extra step. A literal "%5F" in an id has
        // already become "%255F", so the two cannot collide.
        out.replace(QLatin1Char('_'), QStringLiteral("%5F"));
        return out;
    };
    return prefix + QLatin1Char('_') + encode(*userId) + QLatin1Char('_') + encode(contactId);
}

void FollowupLocalStore::setFallbackReader(FallbackReader reader) {
    followupState().fallback = std::move(reader);
}

QString FollowupLocalStore::filePath() {
    if (!followupState().pathOverride.isEmpty())
        return followupState().pathOverride;
    return AppPaths::dataDir() + QLatin1Char('/') + QLatin1String(FollowupFile::kFileName);
}

void FollowupLocalStore::setFilePathForTesting(const QString& path) {
    followupState().pathOverride = path;
}

bool FollowupLocalStore::isScopedKey(const QString& key) {
    static const QRegularExpression pattern(
        QRegularExpression::anchoredPattern(QStringLiteral("(todo|stage)_[^_]+_[^_]+")));
    return pattern.match(key).hasMatch();
}

QCoro::Task<std::optional<OrderedJson>> FollowupLocalStore::read(QString key) {
    if (!isScopedKey(key))
        co_return std::nullopt;
    // Settled before the work is queued, so a path changed meanwhile does not redirect an
    // operation already under way.
    const QString path = filePath();
    const auto work = [path, key]() -> std::optional<OrderedJson> {
        const OrderedJson content = FollowupFile::load(path);
        if (const OrderedJson* member = content.find(key))
            return *member;
        return std::nullopt;
    };
    QFuture<Outcome<std::optional<OrderedJson>>> running = onChain(work);
    Outcome<std::optional<OrderedJson>> outcome = co_await running;
    if (auto* error = std::get_if<std::exception_ptr>(&outcome))
        std::rethrow_exception(*error);
    std::optional<OrderedJson> found = std::get<1>(std::move(outcome));
    if (found)
        co_return found;
    // Only keys that needed no encoding may have a value in the key-value store.
    if (key.contains(QLatin1Char('%')) || !followupState().fallback)
        co_return std::nullopt;
    // Asked only after the file turned out to have no member, so the file's value wins. Undefined
    // counts as none, while a JSON null is passed on as a value.
    const std::optional<QJsonValue> stored = followupState().fallback(key);
    if (!stored || stored->isUndefined())
        co_return std::nullopt;
    co_return OrderedJson::fromJsonValue(*stored);
}

QCoro::Task<void> FollowupLocalStore::write(QString key, OrderedJson value) {
    if (!isScopedKey(key))
        throw FollowupStoreError(FollowupStoreError::Kind::invalidArgument, "Missing follow-up identity");
    const QString path = filePath();
    // The returned true only fills the outcome, since a variant cannot hold void.
    const auto work = [path, key, value]() -> bool {
        FollowupFile::setMember(path, key, value);
        return true;
    };
    QFuture<Outcome<bool>> running = onChain(work);
    Outcome<bool> outcome = co_await running;
    if (auto* error = std::get_if<std::exception_ptr>(&outcome))
        std::rethrow_exception(*error);
    // Reached only when the write succeeded; a failure has been rethrown above, so listeners hear
    // nothing of it.
    FollowupChangeFeed::instance().wrote(key);
}

QCoro::Task<OrderedJson> FollowupLocalStore::update(QString key, Change change) {
    if (!isScopedKey(key))
        throw FollowupStoreError(FollowupStoreError::Kind::invalidArgument, "Missing follow-up identity");
    const QString path = filePath();
    // The key-value store is read here, on the UI thread; the change sees its value only
    // when the file has no member of the key.
    std::optional<OrderedJson> fallback;
    if (!key.contains(QLatin1Char('%')) && followupState().fallback) {
        const std::optional<QJsonValue> stored = followupState().fallback(key);
        if (stored && !stored->isUndefined())
            fallback = OrderedJson::fromJsonValue(*stored);
    }
    const auto work = [path, key, change, fallback]() -> OrderedJson {
        const auto onRecord = [&change, &fallback](const std::optional<OrderedJson>& current) {
            // With no stage in the file and 2 in the key-value store, an edit adding one receives
            // 2 and the file gets 3. From then on the file's 3 hides the older 2.
            return change(current ? current : fallback);
        };
        return FollowupFile::updateMember(path, key, onRecord);
    };
    QFuture<Outcome<OrderedJson>> running = onChain(work);
    Outcome<OrderedJson> outcome = co_await running;
    if (auto* error = std::get_if<std::exception_ptr>(&outcome))
        std::rethrow_exception(*error);
    FollowupChangeFeed::instance().wrote(key);
    co_return std::get<1>(std::move(outcome));
}

template <class Base, class Value> QCoro::Task<Value> LocalRecordPersistence<Base, Value>::read(QString key) {
    return readDecodedRecord(_store, std::move(key), _decode);
}

template <class Base, class Value>
QCoro::Task<Value> LocalRecordPersistence<Base, Value>::update(QString key, typename Base::Edit edit) {
    return updateDecodedRecord(_store, std::move(key), std::move(edit), _decode);
}

template <class Base, class Value>
QCoro::Task<void> LocalRecordPersistence<Base, Value>::write(QString key, Value value) {
    // The value is stored without passing through the decoder, so no range is checked here.
    auto writing = _store.write(key, OrderedJson(value));
    co_await writing;
}

// The member bodies are defined in this source, so other sources link against these two
// instantiations; a further kind of record needs its own line.
template class LocalRecordPersistence<TodoPersistence, QStringList>;
template class LocalRecordPersistence<StagePersistence, qint64>;

LocalTodoPersistence::LocalTodoPersistence()
    : LocalRecordPersistence(&storedTodoList) {}

LocalStagePersistence::LocalStagePersistence()
    : LocalRecordPersistence(&storedStage) {}

} // namespace korva
