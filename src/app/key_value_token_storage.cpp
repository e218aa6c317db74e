/*
 * Both methods are coroutines to fit the TokenStorage interface; neither awaits anything, and each
 * reads storage again on every call.
 */
#include "app/key_value_token_storage.h"

#include "storage/storage_service.h"

namespace korva {

QCoro::Task<std::optional<QString>> KeyValueTokenStorage::getAuthToken() {
    co_return StorageService::loginToken();
}

QCoro::Task<std::optional<QString>> KeyValueTokenStorage::getImToken() {
    co_return StorageService::readString(QString::fromLatin1(StorageService::kImAuthToken));
}

} // namespace korva
