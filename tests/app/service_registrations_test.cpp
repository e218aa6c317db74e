#include "app/service_registrations.h"

#include "app/key_value_token_storage.h"
#include "business/auth_service.h"
#include "business/translate_service.h"
#include "core/session_guard_hook.h"
#include "framework/app_dependencies.h"
#include "framework/dependency_registry.h"
#include "live/message_cache_service.h"
#include "live/session_guard.h"
#include "network/api_provider.h"
#include "storage/storage_service.h"
#include "support/task_runner.h"

#include <QJsonObject>

#include <gtest/gtest.h>

namespace korva {
namespace {

class ServiceRegistrationsTest : public ::testing::Test {
protected:
    void SetUp() override {
        DependencyRegistry::instance().clear();
        AppDependencies::resetProvidersForTesting();
        provideServiceFactories();
        AppDependencies::setup();
    }
    void TearDown() override {
        SessionGuardHook::setInstance(nullptr);
        DependencyRegistry::instance().clear();
        AppDependencies::resetProvidersForTesting();
    }
};

// The first look-up of the HTTP client builds it on the registered token storage; after
// dispose both are built afresh.
TEST_F(ServiceRegistrationsTest, HttpClientIsBuiltLazilyAndAfreshAfterDispose) {
    auto& registry = DependencyRegistry::instance();
    EXPECT_FALSE(registry.hasInstance<TokenStorage>());
    const std::shared_ptr<ApiProvider> first = registry.find<ApiProvider>();
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(registry.hasInstance<TokenStorage>());
    EXPECT_NE(std::dynamic_pointer_cast<KeyValueTokenStorage>(registry.find<TokenStorage>()), nullptr);

    AppDependencies::dispose();
    EXPECT_FALSE(registry.hasInstance<ApiProvider>());
    EXPECT_NE(registry.find<ApiProvider>(), first);
}

// Every start-up registration has its factory, and a service is built on the one client.
TEST_F(ServiceRegistrationsTest, EveryRegistrationIsSuppliedAndSharesTheClient) {
    EXPECT_TRUE(AppDependencies::missing().isEmpty()) << AppDependencies::missing().join(u',').toStdString();
    auto& registry = DependencyRegistry::instance();
    const auto auth = registry.find<AuthService>();
    EXPECT_EQ(auth->api(), registry.find<ApiProvider>());
    EXPECT_NE(registry.find<TranslateService>(), nullptr);
    // Session-ending answers of that client reach the one session guard.
    EXPECT_EQ(SessionGuardHook::instance(), SessionGuard::instance());
}

// The session wipe of sign-in and logout empties the application's message cache.
TEST_F(ServiceRegistrationsTest, TheSessionWipeEmptiesTheMessageCache) {
    StorageService::setBoxForTesting(nullptr);
    MessageCacheService cache;
    const auto message =
        MessageModel::fromJson(QJsonObject{{QStringLiteral("message_id"), QStringLiteral("m1")}});
    ASSERT_EQ(test::runTask(cache.merge(QStringLiteral("u1"), QStringLiteral("c1"), {message})).size(), 1);
    ASSERT_EQ(test::runTask(cache.load(QStringLiteral("u1"), QStringLiteral("c1"), 10)).size(), 1);

    test::runTask(StorageService::clearAll());
    EXPECT_TRUE(test::runTask(cache.load(QStringLiteral("u1"), QStringLiteral("c1"), 10)).isEmpty());
    StorageService::setMessageCacheClearer({});
    StorageService::setBadgeClearer({});
}

} // namespace
} // namespace korva
