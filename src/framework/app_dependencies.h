#pragma once

// The services registered at start-up: the token storage, the HTTP client and the seven
// business services, each lazy and re-creatable. Each owning subsystem supplies its factory
// with provide() before setup() runs, for example:
//
//   AppDependencies::provide<TokenStorage>(QStringLiteral("TokenStorage"),
//       [] { return std::make_unique<KeyValueTokenStorage>(); });

#include "framework/registration_step.h"

#include <QCoroTask>
#include <QList>
#include <QStringList>

#include <functional>

namespace korva {

class AppDependencies {
public:
    // The nine registrations, in registration order.
    static const QList<RegistrationStep>& registrations();
    // The order in which dispose() deletes their instances.
    static const QStringList& disposeOrder();

    // Supplies the factory of one of the registrations above; throws std::invalid_argument
    // for a name that is not one of them.
    template <typename T, typename Factory> static void provide(const QString& typeName, Factory factory) {
        provide(typeName, lazyProvider<T>(std::move(factory)));
    }
    static void provide(const QString& typeName, RegistrationProvider provider);
    // Registrations whose factory has not been supplied.
    static QStringList missing();
    static void resetProvidersForTesting();

    // Makes the registrations, in order. Once, at start-up, before the root window starts.
    static void setup(DependencyRegistry& registry = DependencyRegistry::instance());
    // Deletes the instances of the registered services; the registrations stay, so the next
    // look-up of each builds a fresh one. Types never created are passed over.
    static void dispose(DependencyRegistry& registry = DependencyRegistry::instance());

    // Exchanges the login token for a fresh IM token after the server refused the old one;
    // on success the broker reconnects with it in the background. Handed to the HTTP client.
    using ImTokenRefresher = std::function<QCoro::Task<bool>()>;
    static ImTokenRefresher imTokenRefresher();
    // The two calls the refresher makes: the exchange (true when a new IM token is stored; its
    // exceptions reach the refresher's caller) and starting the broker's reconnection.
    static void setImTokenExchange(std::function<QCoro::Task<bool>()> exchange);
    static void setBrokerReconnect(std::function<void()> reconnect);
};

} // namespace korva
