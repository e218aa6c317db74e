#pragma once

#include "utils/json_reader.h"
#include "utils/ordered_json.h"

#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <optional>

namespace korva {

// The signed-in user. A plain value.
struct UserInfoModel {
    std::optional<bool> isSuperAdmin{};
    std::optional<qint64> status{};
    std::optional<QString> id{}; // scopes the per-account caches and the unread counting
    std::optional<QString> email{};
    std::optional<QString> firstname{};
    std::optional<QString> lastname{};
    std::optional<bool> emailverified{};
    std::optional<QString> companyId{};
    std::optional<QStringList> roles{};
    std::optional<QString> role{};

    static UserInfoModel fromJson(const QJsonObject& object);
    static UserInfoModel fromJson(const JsonReader& r);
    OrderedJson toJson() const;
};

} // namespace korva
