/*
 * Chains factories by type: the token storage feeds the API provider, and the provider feeds five
 * services. Each factory that needs another object looks it up in DependencyRegistry when it runs,
 * not when it is registered, so the provide() calls only describe the chain and setup() then
 * connects it to the registry.
 */
#pragma once

// The start-up registrations of the business services, pointed at a test's back end: the
// token storage, the API client with the IM-token refresher, and the services the workspace
// and the chat engine find in the registry.

#include "app/key_value_token_storage.h"
#include "business/ai_host_service.h"
#include "business/auth_service.h"
#include "business/chat_service.h"
#include "business/conversation_service.h"
#include "business/project_service.h"
#include "framework/app_dependencies.h"
#include "framework/dependency_registry.h"
#include "live/session_guard.h"
#include "network/api_provider.h"

#include <QString>

namespace korva::test {

inline void registerBusinessServices(const QString& baseUrl) {
    AppDependencies::provide<TokenStorage>(QStringLiteral("TokenStorage"),
                                           [] { return std::make_unique<KeyValueTokenStorage>(); });
    // baseUrl is captured by copy because the factory is stored and may run after the caller's
    // string is gone.
    AppDependencies::provide<ApiProvider>(QStringLiteral("ApiProvider"), [baseUrl] {
        ApiProvider::Options options;
        options.baseUrl = baseUrl;
        return ApiProvider::create(DependencyRegistry::instance().find<TokenStorage>(),
                                   AppDependencies::imTokenRefresher(), SessionGuard::instance(), options);
    });
    // Captures nothing, so the service factories can each keep their own copy after this function
    // returns. The provider is looked up anew on each call.
    const auto api = [] { return DependencyRegistry::instance().find<ApiProvider>(); };
    AppDependencies::provide<AuthService>(QStringLiteral("AuthService"),
                                          [api] { return std::make_shared<AuthService>(api()); });
    AppDependencies::provide<ConversationService>(QStringLiteral("ConversationService"), [api] {
        return std::make_shared<ConversationService>(api());
    });
    AppDependencies::provide<ProjectService>(QStringLiteral("ProjectService"),
                                             [api] { return std::make_shared<ProjectService>(api()); });
    AppDependencies::provide<AiHostService>(QStringLiteral("AiHostService"),
                                            [api] { return std::make_shared<AiHostService>(api()); });
    AppDependencies::provide<ChatService>(QStringLiteral("ChatService"),
                                          [api] { return std::make_shared<ChatService>(api()); });
    // Comes last so that all seven registrations are in place when the registry is set up.
    AppDependencies::setup(DependencyRegistry::instance());
}

} // namespace korva::test
