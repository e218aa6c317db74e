#pragma once

// Typed access to the keys of the application's key-value store.
// Writes change memory at once (a read right after sees them); the file follows shortly.
// Reads of a value of another type throw StorageTypeError.
// The two tokens ("auth_token", "im_auth_token") never go in the file: they live in the
// operating system's credential store, read once by init() and kept in memory, so their
// getters stay synchronous. Read them through readString, not through box().

#include <QCoroTask>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

namespace korva {

class KeyValueStore;
class SecretStore;
struct UserInfoModel;
struct ProjectInfoModel;
struct ContactsModel;

// A stored value has another JSON type than the typed read expects.
struct StorageTypeError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// A stored JSON text does not parse.
struct StorageFormatError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Neither the store's file nor its backup could be read at start-up.
struct StorageOpenError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

class StorageService {
public:
    // Key names; a contract shared with the rest of the application.
    static constexpr const char* kAuthToken = "auth_token";
    static constexpr const char* kImAuthToken = "im_auth_token";
    static constexpr const char* kImUserId = "im_user_id";
    static constexpr const char* kUserInfo = "user_info";
    static constexpr const char* kSelectedProject = "selected_project";
    static constexpr const char* kAppLocale = "app_locale";
    static constexpr const char* kAutoTranslate = "auto_translate";
    static constexpr const char* kTranslateTarget = "translate_target";
    static constexpr const char* kMsgStatusCache = "msg_status_cache";
    static constexpr const char* kConvTranslateTargets = "conv_translate_targets";

    // Opens the default container from the data folder (start-up step) and reads the tokens
    // from the secret store. When the secret store cannot keep secrets (a trial write fails
    // or takes too long) the tokens are kept in memory for this session and that is logged.
    // Throws StorageOpenError when neither the file nor its backup can be read; the store is
    // then empty but usable.
    static QCoro::Task<void> init();
    // The default container, opened from AppPaths::dataDir() at its first use.
    // Its public operations are the raw access for code that keeps keys of its own:
    // read(key) (none when absent), write(key, QJsonValue), remove(key), keys(), flush().
    static KeyValueStore& box();
    // Test seam: replaces the default container (nullptr: a fresh empty one, kept in memory
    // only, on next use) and forgets the tokens held in memory. The secret store stays, so
    // init() after it reads them back from there, as a restart would.
    static void setBoxForTesting(std::shared_ptr<KeyValueStore> box);
    // Where the tokens are kept; nullptr restores the default, the OS credential store
    // (service "korva"). init() probes whichever is set. The test main sets a
    // MemorySecretStore so that no unit test talks to a real credential store.
    static void setSecretStore(std::shared_ptr<SecretStore> store);
    static std::shared_ptr<SecretStore> secretStore();
    static bool isSecretKey(const QString& key);
    // Writes the container's pending changes and waits, up to limit, until the secret store
    // has taken every token change (runs by itself when the application quits, so a logout
    // right before quitting still removes the tokens). False when something is left undone.
    static bool flush(std::chrono::milliseconds limit = std::chrono::seconds(3));

    // Raw access for the keys other code reads directly ("auth_token", "im_user_id", ...).
    // None when absent (or null); StorageTypeError when the value is not a text.
    static std::optional<QString> readString(const QString& key);
    // A key holding the JSON text of an object (the stored user, the selected project):
    // none when absent; StorageTypeError when the value is not a text or the text is not an
    // object; StorageFormatError when the text is not valid JSON.
    static std::optional<QJsonObject> readJsonObject(const QString& key);
    // Stores document as compact JSON text under key.
    static void writeJsonText(const QString& key, const QJsonDocument& document);
    // Raw write of a text value (the keys that hold JSON texts: user, project, list caches).
    static void writeString(const QString& key, const QString& value);
    // A text value made on the store's writer thread (or by the first read before that) from
    // what `makeUtf8` holds, which must be a snapshot nothing else changes. For the large
    // caches; never for a token or a key of the session (those go through writeString).
    static void writeDeferredString(const QString& key, std::function<QByteArray()> makeUtf8);
    // The same with a maker that gives the value's JSON string itself, quoted and escaped by
    // appendJsonStringContent (key_value_store.h): the store keeps it without a second copy.
    static void writeDeferredJsonString(const QString& key, std::function<QByteArray()> makeJson);

    static void saveToken(const QString& token);
    static void removeToken();
    // The login token exactly as stored; none when the key holds no value.
    static std::optional<QString> loginToken();
    // Whether a usable login token is stored: one with a character other than white space.
    static bool hasLoginToken();
    static std::optional<QString> imToken();
    static void saveImToken(const QString& token);
    static void saveImUserId(const QString& userId);

    static std::optional<UserInfoModel> userInfo();
    static void saveUserInfo(const UserInfoModel& user);
    static void removeUserInfo();

    static std::optional<ProjectInfoModel> selectedProject();
    static void saveSelectedProject(const ProjectInfoModel& project);
    static void removeSelectedProject();

    // "zh_CN", or "en" when the stored country is empty; none when nothing usable is stored.
    static std::optional<QString> locale();
    static void saveLocale(const QString& languageCode, const QString& countryCode);

    static bool autoTranslate();
    static void saveAutoTranslate(bool on);
    static std::optional<QString> translateTarget();
    static void saveTranslateTarget(const QString& code);

    static QString _unreadKey(const QString& projectId);
    static void incrementUnreadCount(const QString& projectId, const QString& conversationId);
    // Adds to the stored counts of these conversations in one write. The stored counts follow
    // loadUnreadMap's rule: one that is no whole number throws and nothing is written.
    static void addUnreadCounts(const QString& projectId, const QHash<QString, int>& increments);
    static void clearUnreadCount(const QString& projectId, const QString& conversationId);
    static void clearAllUnreadCount(const QString& projectId);
    static QMap<QString, int> loadUnreadMap(const QString& projectId);
    static void saveUnreadMap(const QString& projectId, const QMap<QString, int>& map);

    // The account part of the cache keys: the stored user's id, else the decimal FNV-1a
    // hash of the login token; none when neither is there.
    static std::optional<QString> _cacheScope();

    static void saveCachedProjects(const QList<ProjectInfoModel>& projects);
    static QList<ProjectInfoModel> loadCachedProjects();
    static void saveCachedConversations(const QString& projectId, const QString& userId,
                                        const QList<std::shared_ptr<ContactsModel>>& conversations);
    static QList<std::shared_ptr<ContactsModel>> loadCachedConversations(const QString& projectId,
                                                                         const QString& userId);
    // The same list as a call that may run on any thread: the stored text is taken here, the
    // decoding is the call's. `large`: a text long enough (or still to be made) to be worth a
    // worker.
    struct CachedRowsLoad {
        std::function<QList<std::shared_ptr<ContactsModel>>()> load;
        bool large = false;
    };
    static CachedRowsLoad cachedConversationsLoad(const QString& projectId, const QString& userId);
    // The text saveCachedConversations stores for these rows, made by whoever holds them alone
    // (a worker may), and the store of such a text. The text is the stored value's JSON string
    // (quoted and escaped), so that the store keeps it as it is, without a second copy.
    static QByteArray cachedConversationsText(const QList<std::shared_ptr<ContactsModel>>& conversations);
    static void saveCachedConversationsText(const QString& projectId, const QString& userId, QByteArray text);

    // The readers that never throw: a value of another type, or a text that does not decode,
    // counts as absent (or the default), and the fault is logged once per key. For callers to
    // whom a damaged value means the same as none.
    static std::optional<QString> stringOrNone(const QString& key);
    static std::optional<QJsonObject> jsonObjectOrNone(const QString& key);
    static std::optional<UserInfoModel> userInfoOrNone();
    static std::optional<ProjectInfoModel> selectedProjectOrNone();
    static std::optional<QString> localeOrNone();
    static bool autoTranslateOrOff();
    static std::optional<QString> translateTargetOrNone();
    static QMap<QString, int> unreadMapOrEmpty(const QString& projectId);

    // Clears the stored session; the interface language and the translation settings stay.
    static QCoro::Task<void> clearAll();

    // Hooks set by the message cache and the badge service: emptying the cache, clearing the badge.
    static void setMessageCacheClearer(std::function<QCoro::Task<void>()> clearer);
    static void setBadgeClearer(std::function<void()> clearer);

    // Runs read; on any fault logs it once for key and gives fallback.
    template <typename T, typename Read> static T _readOr(const QString& key, T fallback, Read read) {
        try {
            return read();
        } catch (...) {
            _logUnreadable(key, std::current_exception());
            return fallback;
        }
    }
    static void _logUnreadable(const QString& key, std::exception_ptr error);
};

} // namespace korva
