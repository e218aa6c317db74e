#pragma once

#include "network/token_storage.h"

namespace korva {

// Reads "auth_token" and "im_auth_token" from the key-value store; nothing is cached.
class KeyValueTokenStorage : public TokenStorage {
public:
    QCoro::Task<std::optional<QString>> getAuthToken() override;
    QCoro::Task<std::optional<QString>> getImToken() override;
};

} // namespace korva
