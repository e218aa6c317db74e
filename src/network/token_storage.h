#pragma once

#include <QCoroTask>
#include <QString>

#include <optional>

namespace korva {

// Where the HTTP client reads the two tokens, afresh on every request.
class TokenStorage {
public:
    virtual ~TokenStorage() = default;
    virtual QCoro::Task<std::optional<QString>> getAuthToken() = 0;
    virtual QCoro::Task<std::optional<QString>> getImToken() = 0;
};

} // namespace korva
