#include "widgets/contact/followup_local_store.h"

#include "utils/app_paths.h"
#include "widgets/contact/followup_file.h"

#include <QCoroFuture>
#include <QFuture>
#include <QRegularExpression>
#include <QThreadPool>
#include <QUrl>
#include <QtConcurrent>

#include <exception>
#include <variant>

namespace korva {

namespace {

// Shared by the whole process. The pooled tasks do not touch it: read() and write() work out the
// path first and give the task a copy.
struct StoreState {
    FollowupLocalStore::FallbackReader fallback;
    QString pathOverride;
};

StoreState& state() {
    static StoreState s;
    return s;
}

// The chain: one thread, tasks taken first come first served.
QThreadPool& chain() {
    // Allocated once and never deleted, so no static destructor has to wait for the thread at
    // exit.
    static QThreadPool* pool = [] {
        auto* p = new QThreadPool;
        // One thread means tasks cannot overlap: a read queued after a write starts once that
        // write's task has ended.
        p->setMaxThreadCount(1);
        p->setExpiryTimeout(-1);
        return p;
    }();
    return *pool;
}

// Index 0 holds a failure, index 1 the result. Carrying the exception as a value lets the awaiting
// coroutine rethrow it with its original type.
template <typename T> using Outcome = std::variant<std::exception_ptr, T>;

template <typename F> QFuture<Outcome<std::invoke_result_t<F&>>> onChain(F work) {
    using T = std::invoke_result_t<F&>;
    const auto guarded = [work = std::move(work)]() mutable -> Outcome<T> {
        try {
            return work();
        } catch (...) {
            return std::current_exception();
        }
    };
    return QtConcurrent::run(&chain(), guarded);
}

} // namespace

std::optional<QString> followupStorageKey(const QString& prefix, const std::optional<QString>& userId,
                                          const QString& contactId) {
    // Trimming only tests for blank ids; the key is built from the id as given, spaces included.
    if (!userId || userId->trimmed().isEmpty() || contactId.trimmed().isEmpty())
        return std::nullopt;
    const auto encode = [](const QString& id) {
        QString out = QString::fromLatin1(QUrl::toPercentEncoding(id, "!~*'()"));
        out.replace(QLatin1Char('_'), QStringLiteral("%5F"));
        return out;
    };
    return prefix + QLatin1Char('_') + encode(*userId) + QLatin1Char('_') + encode(contactId);
}

void FollowupLocalStore::setFallbackReader(FallbackReader reader) {
    state().fallback = std::move(reader);
}

QString FollowupLocalStore::filePath() {
    if (!state().pathOverride.isEmpty())
        return state().pathOverride;
    return AppPaths::dataDir() + QLatin1Char('/') + QLatin1String(FollowupFile::kFileName);
}

void FollowupLocalStore::setFilePathForTesting(const QString& path) {
    // An empty path brings back the default location.
    state().pathOverride = path;
}

bool FollowupLocalStore::isScopedKey(const QString& key) {
    static const QRegularExpression pattern(
        QRegularExpression::anchoredPattern(QStringLiteral("(todo|stage)_[^_]+_[^_]+")));
    return pattern.match(key).hasMatch();
}

QCoro::Task<std::optional<OrderedJson>> FollowupLocalStore::read(QString key) {
    // A malformed key reads as absent, whereas write() throws for it.
    if (!isScopedKey(key))
        co_return std::nullopt;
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
    if (key.contains(QLatin1Char('%')) || !state().fallback)
        co_return std::nullopt;
    const std::optional<QJsonValue> stored = state().fallback(key);
    // A stored JSON null is not undefined, so it is converted and returned as a value.
    if (!stored || stored->isUndefined())
        co_return std::nullopt;
    co_return OrderedJson::fromJsonValue(*stored);
}

QCoro::Task<void> FollowupLocalStore::write(QString key, OrderedJson value) {
    if (!isScopedKey(key))
        throw FollowupStoreError(FollowupStoreError::Kind::invalidArgument, "Missing follow-up identity");
    const QString path = filePath();
    const auto work = [path, key, value]() -> bool {
        FollowupFile::setMember(path, key, value);
        // The result is a dummy, since a variant cannot hold void.
        return true;
    };
    QFuture<Outcome<bool>> running = onChain(work);
    Outcome<bool> outcome = co_await running;
    if (auto* error = std::get_if<std::exception_ptr>(&outcome))
        std::rethrow_exception(*error);
}

QCoro::Task<QStringList> LocalTodoPersistence::read(QString key) {
    auto reading = _store.read(key);
    const std::optional<OrderedJson> value = co_await reading;
    // No stored value means an empty list, but one non-string element, as in ["a", 3], fails the
    // whole read.
    if (!value)
        co_return QStringList();
    if (!value->isArray())
        throw FollowupStoreError(FollowupStoreError::Kind::format, "Invalid local follow-up todos");
    QStringList keys;
    for (qsizetype i = 0; i < value->size(); ++i) {
        const OrderedJson& item = value->at(i);
        if (item.type() != OrderedJson::Type::String)
            throw FollowupStoreError(FollowupStoreError::Kind::format, "Invalid local follow-up todos");
        keys.append(item.toJsonValue().toString());
    }
    co_return keys;
}

QCoro::Task<void> LocalTodoPersistence::write(QString key, QStringList keys) {
    auto writing = _store.write(key, OrderedJson(keys));
    co_await writing;
}

QCoro::Task<qint64> LocalStagePersistence::read(QString key) {
    auto reading = _store.read(key);
    const std::optional<OrderedJson> value = co_await reading;
    // A missing stage and a stored 0 look the same to the caller.
    if (!value)
        co_return 0;
    if (value->type() != OrderedJson::Type::Integer)
        throw FollowupStoreError(FollowupStoreError::Kind::format, "Invalid local follow-up stage");
    co_return value->toJsonValue().toInteger();
}

QCoro::Task<void> LocalStagePersistence::write(QString key, qint64 stage) {
    auto writing = _store.write(key, OrderedJson(stage));
    co_await writing;
}

} // namespace korva
