#pragma once

#include <QString>

#include <functional>
#include <optional>

namespace korva {

// Who the follow-up records belong to: the stored IM user id, else the stored user's id.
// The composition root installs the source (the views do not read the storage themselves);
// without one there is no user and the cards show that they cannot store anything.
class FollowupIdentity {
public:
    using Source = std::function<std::optional<QString>()>;
    static void setUserIdSource(Source source);
    static std::optional<QString> userId();
};

} // namespace korva
