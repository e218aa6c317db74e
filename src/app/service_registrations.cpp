#include "app/service_registrations.h"

#include "app/app_dependencies.h"
#include "app/dependency_registry.h"
#include "core/session_guard_hook.h"
#include "network/api_provider.h"
#include "network/token_storage.h"

namespace korva {

void provideServiceFactories() {
    AppDependencies::provide<TokenStorage>(QStringLiteral("TokenStorage"),
                                           [] { return std::make_shared<KeyValueTokenStorage>(); });
    AppDependencies::provide<ApiProvider>(QStringLiteral("ApiProvider"), [] {
        return ApiProvider::create(DependencyRegistry::instance().find<TokenStorage>(),
                                   AppDependencies::imTokenRefresher(), SessionGuardHook::instance());
    });
}

} // namespace korva
