#include "app/service_registrations.h"

#include "app/app_dependencies.h"
#include "app/dependency_registry.h"
#include "network/api_provider.h"
#include "network/token_storage.h"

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

} // namespace
} // namespace korva
