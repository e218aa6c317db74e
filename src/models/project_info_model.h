#pragma once

#include "utils/json_reader.h"
#include "utils/ordered_json.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

namespace korva {

namespace proj {

struct Profile {
    std::optional<QString> name{};
    std::optional<qint64> agents{};
    std::optional<QString> type{};

    static Profile fromJson(const QJsonObject& object);
    static Profile fromJson(const JsonReader& r);
    OrderedJson toJson() const;
};

// One channel of a project.
struct Channels {
    std::optional<QString> name{};

    static Channels fromJson(const QJsonObject& object);
    static Channels fromJson(const JsonReader& r);
    OrderedJson toJson() const;
};

struct UserPreferences {
    std::optional<QString> name{};
    std::optional<QString> email{};
    std::optional<qint64> logins{};

    static UserPreferences fromJson(const QJsonObject& object);
    static UserPreferences fromJson(const JsonReader& r);
    OrderedJson toJson() const;
};

// A project's own attributes (not those of messages or conversations).
struct Attributes {
    std::optional<UserPreferences> userPreferences{}; // written only when present

    static Attributes fromJson(const QJsonObject& object);
    static Attributes fromJson(const JsonReader& r);
    OrderedJson toJson() const;
};

} // namespace proj

// A project. Its "id" (not "_id") is the project id the whole application uses; project
// ids are 24 hexadecimal digits.
struct IdProject {
    std::optional<qint64> status{}; // 100: listed
    std::optional<bool> ipFilterEnabled{};
    std::optional<QJsonArray> ipFilter{}; // written only when present
    std::optional<bool> ipFilterDenyEnabled{};
    std::optional<QJsonArray> ipFilterDeny{}; // written only when present
    std::optional<QString> recordId{};        // "_id"
    std::optional<QString> name{};
    std::optional<bool> activeOperatingHours{};
    std::optional<QString> createdBy{};
    std::optional<QString> companyId{};
    std::optional<proj::Profile> profile{}; // written only when present
    std::optional<qint64> versions{};
    std::optional<QList<proj::Channels>> channels{}; // written only when present
    std::optional<QJsonArray> bannedUsers{};         // written only when present
    std::optional<QString> createdAt{};
    std::optional<QString> updatedAt{};
    std::optional<qint64> recordVersion{};        // "__v"
    std::optional<proj::Attributes> attributes{}; // written only when present
    std::optional<QString> id{};

    static constexpr qint64 kListedStatus = 100;

    static IdProject fromJson(const QJsonObject& object);
    static IdProject fromJson(const JsonReader& r);
    OrderedJson toJson() const;
};

// One project membership of the agent. A plain value: nothing changes it after reading.
struct ProjectInfoModel {
    std::optional<bool> userAvailable{};            // "user_available"
    std::optional<qint64> numberAssignedRequests{}; // "number_assigned_requests"
    std::optional<QString> lastLoginAt{};           // "last_login_at"
    std::optional<QString> status{};
    std::optional<QString> recordId{};    // "_id"
    std::optional<IdProject> idProject{}; // "id_project", written only when present
    std::optional<QString> idUser{};      // "id_user": the agent's user id in this project
    std::optional<QString> role{};
    std::optional<QString> createdBy{};
    // Present (and always empty) when the key held a list; written only when present.
    std::optional<QJsonArray> tags{};
    std::optional<qint64> recordVersion{}; // "__v"
    std::optional<QString> createdAt{};
    std::optional<QString> updatedAt{};
    std::optional<bool> isAuthenticated{};
    std::optional<QString> id{};

    // Throws JsonDecodeError on a wrongly typed key at any depth.
    static ProjectInfoModel fromJson(const QJsonObject& object);
    // Every item must be an object.
    static QList<ProjectInfoModel> listFromJson(const QJsonArray& items);
    OrderedJson toJson() const;

    // The project id of the membership (its project's "id"), when there is one.
    std::optional<QString> projectId() const { return idProject ? idProject->id : std::nullopt; }
};

} // namespace korva
