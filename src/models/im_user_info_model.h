#pragma once

#include "utils/ordered_json.h"

#include <QJsonObject>
#include <QString>

#include <optional>

namespace korva {

// The IM identity the exchange of the login token gives.
struct IMUserInfoModel {
    std::optional<QString> userid{}; // stored as "im_user_id"
    std::optional<QString> fullname{};
    std::optional<QString> firstname{};
    std::optional<QString> lastname{};
    std::optional<QString> token{}; // stored as "im_auth_token"

    static IMUserInfoModel fromJson(const QJsonObject& object);
    OrderedJson toJson() const;
};

} // namespace korva
