// The typed access of the store that goes through the JSON models: the signed-in user, the
// selected project and the per-account list caches.
#include "models/contacts_model.h"
#include "models/project_info_model.h"
#include "models/user_info_model.h"
#include "storage/key_value_store.h"
#include "storage/storage_service.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QSet>

#include <vector>

namespace korva {
namespace {

// From this long a cached list's text on, its decoding is worth a worker (some 150 rows).
constexpr qsizetype kCachedRowsWorkerChars = 64 * 1024;
constexpr qsizetype kCachedRowsWorkerRows = 150;

// The list keys whose text, saved this run and maybe still to be made, is long enough for a
// worker (the text itself cannot be measured before it is made). UI thread only.
QSet<QString>& longSavedLists() {
    static QSet<QString> keys;
    return keys;
}

void noteSavedList(const QString& key, bool isLong) {
    if (isLong)
        longSavedLists().insert(key);
    else
        longSavedLists().remove(key);
}

const QLatin1String kProjectsKeyPrefix("cached_projects_");
const QLatin1String kCachedConversationsPrefix("cached_convs_");

// The stored JSON text of one object; a text that is not JSON, or not an object, throws.
QJsonObject decodeStoredObject(const QString& text, const char* key) {
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError)
        throw JsonDecodeError(QString::fromLatin1(key) +
                              QStringLiteral(": the stored text is not valid JSON"));
    if (!doc.isObject())
        throw JsonDecodeError(QString::fromLatin1(key), QStringLiteral("a JSON object"));
    return doc.object();
}

template <class Item, class Write> QString encodeList(const QList<Item>& items, Write write) {
    OrderedJson list = OrderedJson::array();
    for (const Item& item : items)
        list.append(write(item));
    return QString::fromUtf8(list.toJsonText());
}

// A cached list: object items read with `read`, other items skipped; any failure at all
// (no scope, a missing or empty text, bad JSON, a bad item) gives an empty list, since a
// cache is only a head start and must never stop the screen that asked for it.
template <class Read> auto listFromText(const QString& text, Read read) -> QList<decltype(read({}))> {
    using Item = decltype(read({}));
    if (text.isEmpty())
        return {};
    try {
        QJsonParseError error{};
        const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &error);
        if (error.error != QJsonParseError::NoError || !doc.isArray())
            return {};
        QList<Item> out;
        const QJsonArray items = doc.array();
        out.reserve(items.size());
        for (const QJsonValue& item : items)
            if (item.isObject())
                out.append(read(item.toObject()));
        return out;
    } catch (const std::exception&) {
        return {};
    }
}

template <class Read>
auto loadList(const std::optional<QString>& key, Read read) -> QList<decltype(read({}))> {
    if (!key)
        return {};
    try {
        const std::optional<QString> text = StorageService::readString(*key);
        return text ? listFromText(*text, read) : decltype(listFromText(QString(), read))();
    } catch (const std::exception&) {
        return {};
    }
}

// The JSON string of "[row,row,...]" of `count` rows, a missing row as null, escaped row by row
// as the store escapes a text; `rowAt(i)` gives row i (or null) and may let it go of once the
// next is asked for.
template <class RowAt> QByteArray encodeRows(std::size_t count, RowAt rowAt) {
    QByteArray text = "\"[";
    for (std::size_t i = 0; i < count; ++i) {
        if (i > 0)
            text += ',';
        const ContactsModel* row = rowAt(i);
        if (row)
            appendJsonStringContent(text, row->toJson().toJsonText());
        else
            text += "null";
    }
    text += "]\"";
    return text;
}

std::optional<QString> conversationsKey(const QString& projectId, const QString& userId) {
    if (projectId.isEmpty() || userId.isEmpty())
        return std::nullopt;
    const std::optional<QString> scope = StorageService::_cacheScope();
    if (!scope)
        return std::nullopt;
    return kCachedConversationsPrefix + *scope + u'_' + projectId + u'_' + userId;
}

std::optional<QString> projectsKey() {
    const std::optional<QString> scope = StorageService::_cacheScope();
    if (!scope)
        return std::nullopt;
    return kProjectsKeyPrefix + *scope;
}

// The loads never fail, not even when the scope cannot be worked out.
template <class KeyFn> std::optional<QString> keyOrNone(KeyFn key) {
    try {
        return key();
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

} // namespace

std::optional<UserInfoModel> StorageService::userInfo() {
    const std::optional<QString> text = readString(QString::fromLatin1(kUserInfo));
    if (!text)
        return std::nullopt;
    return UserInfoModel::fromJson(decodeStoredObject(*text, kUserInfo));
}

void StorageService::saveUserInfo(const UserInfoModel& user) {
    writeString(QString::fromLatin1(kUserInfo), QString::fromUtf8(user.toJson().toJsonText()));
}

std::optional<ProjectInfoModel> StorageService::selectedProject() {
    const std::optional<QString> text = readString(QString::fromLatin1(kSelectedProject));
    if (!text)
        return std::nullopt;
    return ProjectInfoModel::fromJson(decodeStoredObject(*text, kSelectedProject));
}

std::optional<UserInfoModel> StorageService::userInfoOrNone() {
    return _readOr(QString::fromLatin1(kUserInfo), std::optional<UserInfoModel>(), [] { return userInfo(); });
}

std::optional<ProjectInfoModel> StorageService::selectedProjectOrNone() {
    return _readOr(QString::fromLatin1(kSelectedProject), std::optional<ProjectInfoModel>(),
                   [] { return selectedProject(); });
}

void StorageService::saveSelectedProject(const ProjectInfoModel& project) {
    writeString(QString::fromLatin1(kSelectedProject), QString::fromUtf8(project.toJson().toJsonText()));
}

void StorageService::saveCachedProjects(const QList<ProjectInfoModel>& projects) {
    const std::optional<QString> key = projectsKey();
    if (!key)
        return;
    writeString(*key, encodeList(projects, [](const ProjectInfoModel& p) { return p.toJson(); }));
}

QList<ProjectInfoModel> StorageService::loadCachedProjects() {
    return loadList(keyOrNone(projectsKey),
                    [](const QJsonObject& o) { return ProjectInfoModel::fromJson(o); });
}

void StorageService::saveCachedConversations(const QString& projectId, const QString& userId,
                                             const QList<std::shared_ptr<ContactsModel>>& conversations) {
    const std::optional<QString> key = conversationsKey(projectId, userId);
    if (!key)
        return;
    // The rows go on changing on this thread: the writer encodes copies that share nothing
    // with them (a missing row stays a null item), each made in place.
    std::vector<std::optional<ContactsModel>> copies(std::size_t(conversations.size()));
    for (std::size_t i = 0; i < copies.size(); ++i)
        if (const ContactsModel* c = conversations.at(qsizetype(i)).get()) {
            copies[i].emplace(*c);
            copies[i]->detachShared();
        }
    noteSavedList(*key, qsizetype(copies.size()) >= kCachedRowsWorkerRows);
    // Made once: each copy is encoded on its own and let go of at once, so that neither the
    // copies nor a whole list of encoded rows are held beside the text.
    writeDeferredJsonString(*key, [copies = std::move(copies)]() mutable {
        QByteArray text = encodeRows(copies.size(), [&copies](std::size_t i) -> const ContactsModel* {
            if (i > 0)
                copies[i - 1].reset();
            return copies[i] ? &*copies[i] : nullptr;
        });
        copies = {};
        return text;
    });
}

QByteArray
StorageService::cachedConversationsText(const QList<std::shared_ptr<ContactsModel>>& conversations) {
    return encodeRows(std::size_t(conversations.size()),
                      [&conversations](std::size_t i) { return conversations.at(qsizetype(i)).get(); });
}

void StorageService::saveCachedConversationsText(const QString& projectId, const QString& userId,
                                                 QByteArray text) {
    const std::optional<QString> key = conversationsKey(projectId, userId);
    if (!key)
        return;
    noteSavedList(*key, text.size() >= kCachedRowsWorkerChars);
    writeDeferredJsonString(*key,
                            [text = std::move(text)]() mutable { return std::exchange(text, QByteArray()); });
}

QList<std::shared_ptr<ContactsModel>> StorageService::loadCachedConversations(const QString& projectId,
                                                                              const QString& userId) {
    return loadList(keyOrNone([&] { return conversationsKey(projectId, userId); }),
                    [](const QJsonObject& o) { return ContactsModel::fromJson(o); });
}

StorageService::CachedRowsLoad StorageService::cachedConversationsLoad(const QString& projectId,
                                                                       const QString& userId) {
    const auto read = [](const QJsonObject& o) { return ContactsModel::fromJson(o); };
    const std::optional<QString> key = keyOrNone([&] { return conversationsKey(projectId, userId); });
    if (!key)
        return {[] { return QList<std::shared_ptr<ContactsModel>>(); }, false};
    // A list saved this run may still be to be made: then making it is most of the cost.
    if (DeferredTextPtr later = box().deferredText(*key))
        return {[later, read] { return listFromText(later->text(), read); }, longSavedLists().contains(*key)};
    std::optional<QString> text;
    try {
        text = readString(*key);
    } catch (const std::exception&) {
    }
    const bool large = text && text->size() >= kCachedRowsWorkerChars;
    return {[text = text.value_or(QString()), read] { return listFromText(text, read); }, large};
}

} // namespace korva
