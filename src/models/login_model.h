#pragma once

#include "models/user_info_model.h"

#include <QJsonObject>
#include <QString>

#include <optional>

namespace korva {

// The sign-in result: the login token and the signed-in user.
struct LoginModel {
    std::optional<bool> success{};
    std::optional<QString> msg{};
    std::optional<QString> token{};
    std::optional<UserInfoModel> user{}; // written only when present

    static LoginModel fromJson(const QJsonObject& object);
    OrderedJson toJson() const;
};

} // namespace korva
