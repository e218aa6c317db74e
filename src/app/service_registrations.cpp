/*
 * Wires the services together at start-up: it supplies a factory for each one, then installs the
 * hooks that link token refresh, the broker and the end of a session. The factories find their own
 * dependencies in the registry when they run, so supplying them builds no service here. The HTTP
 * client sits in the middle: it takes the token storage, and the business services take the
 * client.
 */
#include "app/service_registrations.h"

#include "app/key_value_token_storage.h"
#include "business/ai_host_service.h"
#include "business/auth_service.h"
#include "business/chat_service.h"
#include "business/conversation_service.h"
#include "business/project_service.h"
#include "business/translate_service.h"
#include "business/upload_service.h"
#include "controllers/session_teardown.h"
#include "core/session_guard_hook.h"
#include "framework/app_dependencies.h"
#include "framework/dependency_registry.h"
#include "l10n/language_detector.h"
#include "live/badge_service.h"
#include "live/message_cache_service.h"
#include "live/mqtt_service.h"
#include "live/session_guard.h"
#include "network/api_provider.h"
#include "utils/async.h"

namespace korva {

namespace {
// A business service built on the registered HTTP client.
template <typename Service> void provideOnClient(const QString& name) {
    // The client is looked up inside the factory, so ApiProvider has to be registered by the time
    // the service is made, not when this line runs.
    AppDependencies::provide<Service>(
        name, [] { return std::make_shared<Service>(DependencyRegistry::instance().find<ApiProvider>()); });
}
} // namespace

void installImTokenRefresh(MqttService& broker) {
    // The refresher: a fresh IM token, then the broker reconnects with it in the background.
    AppDependencies::setImTokenExchange([]() -> QCoro::Task<bool> {
        // Looked up per refresh because AuthService is itself built on the client that is given
        // the refresher; finding it earlier would close a circle. The shared pointer also keeps
        // the service alive across the co_await if the registry lets go of it meanwhile.
        auto auth = DependencyRegistry::instance().find<AuthService>();
        const bool ok = co_await auth->ensureImToken();
        co_return ok;
    });
    // Captures `broker` by reference, so it must outlive the installed call. The reconnect is
    // spawned, not awaited: its outcome does not reach the refresher.
    AppDependencies::setBrokerReconnect([&broker] { spawn(broker.reconnectWithFreshToken()); });
}

void provideServiceFactories() {
    AppDependencies::provide<TokenStorage>(QStringLiteral("TokenStorage"),
                                           [] { return std::make_shared<KeyValueTokenStorage>(); });
    AppDependencies::provide<ApiProvider>(QStringLiteral("ApiProvider"), [] {
        // The refresher is fetched when the client is made; its two calls are set further down, by
        // installImTokenRefresh().
        return ApiProvider::create(DependencyRegistry::instance().find<TokenStorage>(),
                                   AppDependencies::imTokenRefresher(), SessionGuardHook::instance());
    });
    provideOnClient<AuthService>(QStringLiteral("AuthService"));
    provideOnClient<ChatService>(QStringLiteral("ChatService"));
    provideOnClient<ConversationService>(QStringLiteral("ConversationService"));
    provideOnClient<UploadService>(QStringLiteral("UploadService"));
    provideOnClient<ProjectService>(QStringLiteral("ProjectService"));
    // Written out because the constructor takes a language detector as well, which
    // provideOnClient() does not pass.
    AppDependencies::provide<TranslateService>(QStringLiteral("TranslateService"), [] {
        return std::make_shared<TranslateService>(DependencyRegistry::instance().find<ApiProvider>(),
                                                  &LanguageDetector::detect);
    });
    provideOnClient<AiHostService>(QStringLiteral("AiHostService"));

    installImTokenRefresh(MqttService::instance());

    // Session-ending failures reach the guard, which tears the session down; clearing the
    // session clears the badge and empties the message cache.
    installSessionTeardown();
    SessionGuard::install();
    installBadgeHooks();
    installMessageCacheClearer();
}

} // namespace korva
