#include "app/key_value_token_storage.h"
#include "storage/storage_service.h"
#include "support/task_runner.h"

#include <gtest/gtest.h>

using namespace korva;
using namespace korva::test;

// The two tokens are read from the store on every call, so a token saved a moment ago is
// the one the next request carries.
TEST(KeyValueTokenStorageTest, ReadsTheStoreEveryTime) {
    KeyValueTokenStorage storage;
    StorageService::removeToken();
    EXPECT_FALSE(runTask(storage.getAuthToken()).has_value());

    StorageService::saveToken(QStringLiteral("JWT first"));
    StorageService::saveImToken(QStringLiteral("im-first"));
    EXPECT_EQ(runTask(storage.getAuthToken()), QStringLiteral("JWT first"));
    EXPECT_EQ(runTask(storage.getImToken()), QStringLiteral("im-first"));

    StorageService::saveToken(QStringLiteral("JWT second"));
    StorageService::saveImToken(QStringLiteral("im-second"));
    EXPECT_EQ(runTask(storage.getAuthToken()), QStringLiteral("JWT second"));
    EXPECT_EQ(runTask(storage.getImToken()), QStringLiteral("im-second"));

    StorageService::removeToken();
    EXPECT_FALSE(runTask(storage.getAuthToken()).has_value());
}
