#pragma once

// Typed access to the keys of the application's key-value store.
// Writes change memory at once (a read right after sees them); the file follows shortly.
// Reads of a value of another type throw StorageTypeError.

#include <QCoroTask>
#include <QJsonValue>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

namespace korva {

class KeyValueStore;
class UserInfoModel;
class ProjectInfoModel;
class ContactsModel;

// A stored value has another JSON type than the typed read expects.
struct StorageTypeError : std::runtime_error {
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

    // Opens the default container from the data folder (start-up step). Throws when
    // neither the file nor its backup can be read; the store is then empty but usable.
    static QCoro::Task<void> init();
    // The default container (created empty at its first use).
    static KeyValueStore& box();
    // Test seam: replaces the default container (nullptr: a fresh empty one on next use).
    static void setBoxForTesting(std::shared_ptr<KeyValueStore> box);

    // Raw access for the keys other parts read directly ("auth_token", "im_user_id", ...).
    static std::optional<QString> readString(const QString& key);
    // Raw write of a text value (the keys that hold JSON texts: user, project, list caches).
    static void writeString(const QString& key, const QString& value);

    static void saveToken(const QString& token);
    static void removeToken();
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

    // Clears the stored session; the interface language and the translation settings stay.
    static QCoro::Task<void> clearAll();

    // Hooks filled by later parts: emptying the message cache and clearing the badge.
    static void setMessageCacheClearer(std::function<QCoro::Task<void>()> clearer);
    static void setBadgeClearer(std::function<void()> clearer);
};

} // namespace korva
