#include "app/service_registrations.h"

#include "app/framework/app_dependencies.h"
#include "app/framework/dependency_registry.h"
#include "app/key_value_token_storage.h"
#include "core/session_guard_hook.h"
#include "network/api_provider.h"
#include "services/business/auth_service.h"
#include "services/business/translate_service.h"
#include "services/session_guard.h"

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

} // namespace
} // namespace korva
