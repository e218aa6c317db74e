#include "app/contacts_registration.h"

#include "models/user_info_model.h"
#include "services/storage/key_value_store.h"
#include "services/storage/storage_service.h"
#include "widgets/contact/followup_identity.h"
#include "widgets/contact/followup_local_store.h"

namespace korva {

void installContactsFollowups() {
    FollowupLocalStore::setFallbackReader(
        [](const QString& key) -> std::optional<QJsonValue> { return StorageService::box().read(key); });
    FollowupIdentity::setUserIdSource([]() -> std::optional<QString> {
        // The IM user id, else the stored user's id; a value of the wrong type counts as none.
        try {
            if (auto imUserId = StorageService::readString(QString::fromLatin1(StorageService::kImUserId)))
                return imUserId;
        } catch (const StorageTypeError&) {
        }
        try {
            if (const auto user = StorageService::userInfo())
                return user->id;
        } catch (const std::exception&) {
        }
        return std::nullopt;
    });
}

} // namespace korva
