#include "storage/storage_service.h"

#include "storage/key_value_store.h"
#include "storage/keychain_secret_store.h"
#include "storage/secret_store.h"
#include "utils/logger.h"
#include "utils/wait_guard.h"

#include "utils/async.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QSet>
#include <QTimer>
#include <QVarLengthArray>

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace korva {

namespace {

const LogTag kStorageTag{QStringLiteral("StorageService"), &lcStorage};
constexpr auto kUnreadPrefix = "unread_";
constexpr auto kCachedProjectsPrefix = "cached_projects_";
constexpr auto kCachedConvsPrefix = "cached_convs_";

struct State {
    std::shared_ptr<KeyValueStore> box;
    bool memoryBoxNext = false;
    std::shared_ptr<SecretStore> secretStore;
    QMap<QString, QString> secrets;
    // Tokens changed while init() was waiting on the secret store: those values win.
    QSet<QString> secretsTouched;
    std::function<QCoro::Task<void>()> messageCacheClearer;
    std::function<void()> badgeClearer;
    // Keys whose damaged value has been logged; a new value may be logged again.
    QSet<QString> unreadableLogged;
};

State& state() {
    static State s;
    return s;
}

const QStringList& secretKeys() {
    static const QStringList keys{QString::fromLatin1(StorageService::kAuthToken),
                                  QString::fromLatin1(StorageService::kImAuthToken)};
    return keys;
}

QString typeName(const QJsonValue& value) {
    switch (value.type()) {
    case QJsonValue::Null:
        return QStringLiteral("null");
    case QJsonValue::Bool:
        return QStringLiteral("boolean");
    case QJsonValue::Double:
        return QStringLiteral("number");
    case QJsonValue::String:
        return QStringLiteral("text");
    case QJsonValue::Array:
        return QStringLiteral("array");
    case QJsonValue::Object:
        return QStringLiteral("map");
    case QJsonValue::Undefined:
        break;
    }
    return QStringLiteral("undefined");
}

[[noreturn]] void throwType(const QString& what, const QJsonValue& value, const char* expected) {
    throw StorageTypeError(QStringLiteral("%1 holds a %2, not a %3")
                               .arg(what, typeName(value), QString::fromLatin1(expected))
                               .toStdString());
}

// The stored value; none when the key is absent or holds null.
std::optional<QJsonValue> present(const QString& key) {
    auto value = StorageService::box().read(key);
    if (!value || value->isNull())
        return std::nullopt;
    return value;
}

std::optional<QString> textField(const QJsonObject& map, const QString& owner, const char* field) {
    const QJsonValue value = map.value(QLatin1String(field));
    if (value.isUndefined() || value.isNull())
        return std::nullopt;
    if (!value.isString())
        throwType(QStringLiteral("%1.%2").arg(owner, QLatin1String(field)), value, "text");
    return value.toString();
}

std::optional<QJsonObject> readMap(const QString& key) {
    const auto value = present(key);
    if (!value)
        return std::nullopt;
    if (!value->isObject())
        throwType(QStringLiteral("\"%1\"").arg(key), *value, "map");
    return value->toObject();
}

// The one rule for a stored unread count: none is 0, a whole number is itself (a negative one
// counts as 0), anything else is a type error.
int countOf(const QString& key, const QString& conversation, const QJsonValue& value) {
    if (value.isUndefined() || value.isNull())
        return 0;
    const double number = value.toDouble();
    if (!value.isDouble() || std::trunc(number) != number || number < std::numeric_limits<int>::min() ||
        number > std::numeric_limits<int>::max())
        throwType(QStringLiteral("\"%1\"[\"%2\"]").arg(key, conversation), value, "integer");
    return std::max(0, static_cast<int>(number));
}

QJsonObject toJson(const QMap<QString, int>& map) {
    QJsonObject out;
    for (auto it = map.cbegin(); it != map.cend(); ++it)
        out.insert(it.key(), it.value());
    return out;
}

quint64 fnv1a64(const QByteArray& bytes) {
    quint64 hash = 14695981039346656037ull;
    for (const char c : bytes) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 1099511628211ull;
    }
    return hash;
}

// The keys whose change starts another session (or project) for the work that waits.
bool isSessionKey(const QString& key) {
    static const QStringList keys{QString::fromLatin1(StorageService::kAuthToken),
                                  QString::fromLatin1(StorageService::kImUserId),
                                  QString::fromLatin1(StorageService::kUserInfo),
                                  QString::fromLatin1(StorageService::kSelectedProject)};
    return keys.contains(key);
}

// The user id of a stored user record (a JSON text), none when it cannot be read.
std::optional<QString> storedUserId(const std::optional<QJsonValue>& value) {
    if (!value || !value->isString())
        return std::nullopt;
    const QJsonValue id =
        QJsonDocument::fromJson(value->toString().toUtf8()).object().value(QLatin1String("id"));
    return id.isString() ? std::optional<QString>(id.toString()) : std::nullopt;
}

bool blankText(const std::optional<QJsonValue>& value) {
    return !value || !value->isString() || value->toString().trimmed().isEmpty();
}

// Whether a change of a session key is another sign-in: another login token, another user,
// or an IM user id replacing one (the first one of a sign-in belongs to it).
bool isAnotherSignIn(const QString& key, const std::optional<QJsonValue>& before,
                     const std::optional<QJsonValue>& after) {
    if (key == QLatin1String(StorageService::kAuthToken))
        return true;
    if (key == QLatin1String(StorageService::kUserInfo))
        return storedUserId(before) != storedUserId(after);
    if (key == QLatin1String(StorageService::kImUserId))
        return !blankText(before);
    return false;
}

// Only a real change counts: writing the same sign-in again leaves waiting work current.
void raiseSessionIfChanged(const QString& key, const std::optional<QJsonValue>& before,
                           const std::optional<QJsonValue>& after) {
    if (!isSessionKey(key) || before == after)
        return;
    if (isAnotherSignIn(key, before, after))
        SessionGeneration::raiseSignIn();
    else
        SessionGeneration::raise();
}

std::optional<QJsonValue> secretValue(const QString& key) {
    const auto& secrets = state().secrets;
    const auto it = secrets.constFind(key);
    if (it == secrets.constEnd())
        return std::nullopt;
    return QJsonValue(*it);
}

void writeBoxValue(const QString& key, const QJsonValue& value) {
    KeyValueStore& store = StorageService::box();
    const std::optional<QJsonValue> before = isSessionKey(key) ? store.read(key) : std::nullopt;
    store.write(key, value);
    state().unreadableLogged.remove(key);
    raiseSessionIfChanged(key, before, value);
}

void removeBoxValue(const QString& key) {
    KeyValueStore& store = StorageService::box();
    const std::optional<QJsonValue> before = isSessionKey(key) ? store.read(key) : std::nullopt;
    store.remove(key);
    raiseSessionIfChanged(key, before, std::nullopt);
}

void writeSecret(const QString& key, const QString& value) {
    auto& s = state();
    raiseSessionIfChanged(key, secretValue(key), QJsonValue(value));
    s.secrets.insert(key, value);
    s.secretsTouched.insert(key);
    StorageService::secretStore()->write(key, value);
}

void removeSecret(const QString& key) {
    auto& s = state();
    raiseSessionIfChanged(key, secretValue(key), std::nullopt);
    s.secrets.remove(key);
    s.secretsTouched.insert(key);
    StorageService::secretStore()->remove(key);
}

void removeKey(const QString& key) {
    if (StorageService::isSecretKey(key))
        removeSecret(key);
    else
        removeBoxValue(key);
}

struct DrainWait {
    bool done = false;
    QEventLoop* loop = nullptr;
};

QCoro::Task<void> drainInto(std::shared_ptr<SecretStore> store, std::shared_ptr<DrainWait> wait) {
    try {
        co_await store->drain();
    } catch (...) {
    }
    wait->done = true;
    if (wait->loop)
        wait->loop->quit();
}

} // namespace

bool StorageService::flush(std::chrono::milliseconds limit) {
    auto& s = state();
    const bool written = !s.box || s.box->flush();
    if (!s.secretStore)
        return written;
    // The state outlives this call when the limit passes first.
    auto wait = std::make_shared<DrainWait>();
    spawn(drainInto(s.secretStore, wait));
    if (!wait->done) {
        QEventLoop loop;
        wait->loop = &loop;
        QTimer limitTimer;
        limitTimer.setSingleShot(true);
        QObject::connect(&limitTimer, &QTimer::timeout, &loop, &QEventLoop::quit);
        limitTimer.start(limit);
        loop.exec();
        wait->loop = nullptr;
    }
    return written && wait->done;
}

KeyValueStore& StorageService::box() {
    auto& s = state();
    if (!s.box)
        s.box = s.memoryBoxNext ? KeyValueStore::inMemory() : std::make_shared<KeyValueStore>();
    return *s.box;
}

void StorageService::setBoxForTesting(std::shared_ptr<KeyValueStore> box) {
    auto& s = state();
    s.memoryBoxNext = !box;
    s.box = std::move(box);
    s.secrets.clear();
    s.unreadableLogged.clear();
    SessionGeneration::raiseSignIn();
}

void StorageService::setSecretStore(std::shared_ptr<SecretStore> store) {
    state().secretStore = std::move(store);
}

std::shared_ptr<SecretStore> StorageService::secretStore() {
    auto& s = state();
    // Before init() nothing is known about the credential store: keep tokens in memory.
    if (!s.secretStore)
        s.secretStore = std::make_shared<MemorySecretStore>();
    return s.secretStore;
}

bool StorageService::isSecretKey(const QString& key) {
    return secretKeys().contains(key);
}

QCoro::Task<void> StorageService::init() {
    auto& s = state();
    KeyValueStore& store = box();
    s.secretsTouched.clear();
    static bool quitHooked = false;
    if (auto* app = QCoreApplication::instance(); app && !quitHooked) {
        quitHooked = true;
        QObject::connect(app, &QCoreApplication::aboutToQuit, app, [] { flush(); });
    }

    std::shared_ptr<SecretStore> secrets = s.secretStore;
    if (!secrets)
        secrets = std::make_shared<KeychainSecretStore>();
    try {
        co_await secrets->probe();
    } catch (const std::exception& error) {
        Logger::e(kStorageTag, QStringLiteral("系统凭据存储不可用，登录凭据仅保存在本次会话内存中"), error);
        secrets = std::make_shared<MemorySecretStore>();
    }
    s.secretStore = secrets;
    // Changes made while the probe ran went to the store used before; hand them on.
    for (const QString& key : std::as_const(s.secretsTouched)) {
        const auto it = s.secrets.constFind(key);
        if (it != s.secrets.constEnd())
            secrets->write(key, *it);
        else
            secrets->remove(key);
    }

    QMap<QString, QString> loaded;
    for (const QString& key : secretKeys()) {
        try {
            if (auto value = co_await secrets->read(key))
                loaded.insert(key, *value);
        } catch (const std::exception& error) {
            Logger::e(kStorageTag, QStringLiteral("读取登录凭据失败"), error);
        }
    }

    // A token found in the file is moved out of it (the credential store wins when it has one).
    bool moved = false;
    for (const QString& key : secretKeys()) {
        const auto inFile = store.read(key);
        if (!inFile)
            continue;
        if (inFile->isString() && !loaded.contains(key)) {
            loaded.insert(key, inFile->toString());
            secrets->write(key, inFile->toString());
        }
        store.remove(key);
        moved = true;
    }
    if (moved)
        store.flush();

    for (auto it = loaded.cbegin(); it != loaded.cend(); ++it)
        if (!s.secretsTouched.contains(it.key()))
            s.secrets.insert(it.key(), it.value());
    // The stored sign-in is now known: work begun before it belongs to no session.
    SessionGeneration::raiseSignIn();

    if (const auto error = store.openError())
        throw StorageOpenError(error->toStdString());
}

std::optional<QString> StorageService::readString(const QString& key) {
    if (isSecretKey(key)) {
        const auto& secrets = state().secrets;
        const auto it = secrets.constFind(key);
        if (it == secrets.constEnd())
            return std::nullopt;
        return *it;
    }
    const auto value = present(key);
    if (!value)
        return std::nullopt;
    if (!value->isString())
        throwType(QStringLiteral("\"%1\"").arg(key), *value, "text");
    return value->toString();
}

std::optional<QJsonObject> StorageService::readJsonObject(const QString& key) {
    const auto text = readString(key);
    if (!text)
        return std::nullopt;
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(text->toUtf8(), &error);
    if (error.error != QJsonParseError::NoError)
        throw StorageFormatError(QStringLiteral("\"%1\" is not valid JSON: %2 at offset %3")
                                     .arg(key, error.errorString())
                                     .arg(error.offset)
                                     .toStdString());
    if (!doc.isObject())
        throw StorageTypeError(
            QStringLiteral("\"%1\" holds JSON that is not an object").arg(key).toStdString());
    return doc.object();
}

void StorageService::writeJsonText(const QString& key, const QJsonDocument& document) {
    writeBoxValue(key, QString::fromUtf8(document.toJson(QJsonDocument::Compact)));
}

void StorageService::writeString(const QString& key, const QString& value) {
    // Secrets never reach the file, whichever way they are written.
    if (isSecretKey(key)) {
        writeSecret(key, value);
        return;
    }
    writeBoxValue(key, value);
}

namespace {

void writeDeferred(const QString& key, DeferredTextPtr text) {
    // Tokens never reach the file, and a session key is compared with what it replaces.
    if (StorageService::isSecretKey(key) || isSessionKey(key)) {
        StorageService::writeString(key, text->text());
        return;
    }
    StorageService::box().write(key, std::move(text));
    state().unreadableLogged.remove(key);
}

} // namespace

void StorageService::writeDeferredString(const QString& key, std::function<QByteArray()> makeUtf8) {
    writeDeferred(key, std::make_shared<const DeferredText>(std::move(makeUtf8)));
}

void StorageService::writeDeferredJsonString(const QString& key, std::function<QByteArray()> makeJson) {
    writeDeferred(key, std::make_shared<const DeferredText>(std::move(makeJson), DeferredText::Form::json));
}

void StorageService::saveToken(const QString& token) {
    writeSecret(QString::fromLatin1(kAuthToken), token);
}

void StorageService::removeToken() {
    removeSecret(QString::fromLatin1(kAuthToken));
}

std::optional<QString> StorageService::loginToken() {
    return readString(QString::fromLatin1(kAuthToken));
}

bool StorageService::hasLoginToken() {
    const auto token = loginToken();
    return token && !token->trimmed().isEmpty();
}

std::optional<QString> StorageService::imToken() {
    return readString(QString::fromLatin1(kImAuthToken));
}

void StorageService::saveImToken(const QString& token) {
    writeSecret(QString::fromLatin1(kImAuthToken), token);
}

void StorageService::saveImUserId(const QString& userId) {
    writeBoxValue(QString::fromLatin1(kImUserId), userId);
}

void StorageService::removeUserInfo() {
    removeBoxValue(QString::fromLatin1(kUserInfo));
}

void StorageService::removeSelectedProject() {
    removeBoxValue(QString::fromLatin1(kSelectedProject));
}

std::optional<QString> StorageService::locale() {
    const QString key = QString::fromLatin1(kAppLocale);
    const auto map = readMap(key);
    if (!map)
        return std::nullopt;
    const auto language = textField(*map, key, "languageCode");
    if (!language || language->isEmpty())
        return std::nullopt;
    const auto country = textField(*map, key, "countryCode");
    if (!country || country->isEmpty())
        return *language;
    return *language + QLatin1Char('_') + *country;
}

void StorageService::saveLocale(const QString& languageCode, const QString& countryCode) {
    box().write(QString::fromLatin1(kAppLocale), QJsonObject{{QStringLiteral("languageCode"), languageCode},
                                                             {QStringLiteral("countryCode"), countryCode}});
}

bool StorageService::autoTranslate() {
    const QString key = QString::fromLatin1(kAutoTranslate);
    const auto value = present(key);
    if (!value)
        return false;
    if (!value->isBool())
        throwType(QStringLiteral("\"%1\"").arg(key), *value, "boolean");
    return value->toBool();
}

void StorageService::saveAutoTranslate(bool on) {
    box().write(QString::fromLatin1(kAutoTranslate), on);
}

std::optional<QString> StorageService::translateTarget() {
    return readString(QString::fromLatin1(kTranslateTarget));
}

void StorageService::saveTranslateTarget(const QString& code) {
    box().write(QString::fromLatin1(kTranslateTarget), code);
}

QString StorageService::_unreadKey(const QString& projectId) {
    return QLatin1String(kUnreadPrefix) + projectId;
}

QMap<QString, int> StorageService::loadUnreadMap(const QString& projectId) {
    const QString key = _unreadKey(projectId);
    QMap<QString, int> out;
    const auto map = readMap(key);
    if (!map)
        return out;
    for (auto it = map->constBegin(); it != map->constEnd(); ++it)
        out.insert(it.key(), countOf(key, it.key(), it.value()));
    return out;
}

void StorageService::saveUnreadMap(const QString& projectId, const QMap<QString, int>& map) {
    box().writeApart(_unreadKey(projectId), toJson(map));
}

void StorageService::incrementUnreadCount(const QString& projectId, const QString& conversationId) {
    addUnreadCounts(projectId, {{conversationId, 1}});
}

void StorageService::addUnreadCounts(const QString& projectId, const QHash<QString, int>& increments) {
    if (increments.isEmpty())
        return;
    const QString key = _unreadKey(projectId);
    KeyValueStore& store = box();
    // The counts live in a file of their own, changed count by count: a flush rewrites that
    // file alone, and its cost here does not grow with the counts already stored.
    std::optional<QJsonObject> notApart;
    if (!store.apartMember(key, increments.constBegin().key())) {
        const std::optional<QJsonValue> stored = store.read(key);
        if (stored && !stored->isNull() && !stored->isObject())
            throwType(QStringLiteral("\"%1\"").arg(key), *stored, "map");
        notApart = stored && stored->isObject() ? stored->toObject() : QJsonObject();
    }
    const auto storedCount = [&](const QString& conversation) {
        return countOf(key, conversation,
                       notApart ? notApart->value(conversation) : *store.apartMember(key, conversation));
    };
    // Every count is checked before anything changes; checked again rather than kept, since a
    // list of the sums would be a large allocation in the message pulse.
    for (auto it = increments.constBegin(); it != increments.constEnd(); ++it)
        storedCount(it.key());
    if (notApart) // none yet, or a map the main file held: moved to its file
        store.writeApart(key, *std::exchange(notApart, std::nullopt));
    for (auto it = increments.constBegin(); it != increments.constEnd(); ++it) {
        const qint64 sum = qint64(storedCount(it.key())) + std::max(0, it.value());
        store.writeApartMember(key, it.key(), int(std::min<qint64>(sum, std::numeric_limits<int>::max())));
    }
}

void StorageService::clearUnreadCount(const QString& projectId, const QString& conversationId) {
    QMap<QString, int> map = loadUnreadMap(projectId);
    map.remove(conversationId);
    saveUnreadMap(projectId, map);
}

void StorageService::clearAllUnreadCount(const QString& projectId) {
    box().remove(_unreadKey(projectId));
}

std::optional<QString> StorageService::_cacheScope() {
    if (const auto user = readJsonObject(QString::fromLatin1(kUserInfo))) {
        const QJsonValue id = user->value(QLatin1String("id"));
        QString text;
        if (id.isString()) {
            text = id.toString();
        } else if (id.isDouble()) {
            const double number = id.toDouble();
            text = std::trunc(number) == number && std::abs(number) < 9007199254740992.0
                       ? QString::number(static_cast<qint64>(number))
                       : QString::number(number);
        }
        if (!text.isEmpty())
            return text;
    }
    const auto token = readString(QString::fromLatin1(kAuthToken));
    if (token && !token->isEmpty())
        return QString::number(fnv1a64(token->toUtf8()));
    return std::nullopt;
}

QCoro::Task<void> StorageService::clearAll() {
    for (const char* key : {kAuthToken, kUserInfo, kSelectedProject, kImAuthToken, kImUserId, kMsgStatusCache,
                            kConvTranslateTargets})
        removeKey(QString::fromLatin1(key));

    const QStringList keys = box().keys();
    for (const QString& key : keys)
        if (key.startsWith(QLatin1String(kUnreadPrefix)) ||
            key.startsWith(QLatin1String(kCachedProjectsPrefix)) ||
            key.startsWith(QLatin1String(kCachedConvsPrefix)))
            removeKey(key);

    // Cleared even when nothing was stored: whatever still waits belonged to this session.
    SessionGeneration::raiseSignIn();

    // Emptying the message cache is best effort: a cache that cannot be opened must not
    // keep the session from being cleared.
    if (const auto clearer = state().messageCacheClearer) {
        try {
            co_await clearer();
        } catch (...) {
        }
    }

    if (const auto clearer = state().badgeClearer) {
        try {
            clearer();
        } catch (const std::exception& error) {
            Logger::e(kStorageTag, QStringLiteral("清除角标失败"), error);
        }
    }
}

void StorageService::_logUnreadable(const QString& key, std::exception_ptr error) {
    auto& logged = state().unreadableLogged;
    if (logged.contains(key))
        return;
    logged.insert(key);
    Logger::e(kStorageTag, QStringLiteral("存储的值无法读取，按无值处理: ") + key, error);
}

std::optional<QString> StorageService::stringOrNone(const QString& key) {
    return _readOr(key, std::optional<QString>(), [&] { return readString(key); });
}

std::optional<QJsonObject> StorageService::jsonObjectOrNone(const QString& key) {
    return _readOr(key, std::optional<QJsonObject>(), [&] { return readJsonObject(key); });
}

std::optional<QString> StorageService::localeOrNone() {
    return _readOr(QString::fromLatin1(kAppLocale), std::optional<QString>(), [] { return locale(); });
}

bool StorageService::autoTranslateOrOff() {
    return _readOr(QString::fromLatin1(kAutoTranslate), false, [] { return autoTranslate(); });
}

std::optional<QString> StorageService::translateTargetOrNone() {
    return stringOrNone(QString::fromLatin1(kTranslateTarget));
}

QMap<QString, int> StorageService::unreadMapOrEmpty(const QString& projectId) {
    return _readOr(_unreadKey(projectId), QMap<QString, int>(), [&] { return loadUnreadMap(projectId); });
}

void StorageService::setMessageCacheClearer(std::function<QCoro::Task<void>()> clearer) {
    state().messageCacheClearer = std::move(clearer);
}

void StorageService::setBadgeClearer(std::function<void()> clearer) {
    state().badgeClearer = std::move(clearer);
}

} // namespace korva
