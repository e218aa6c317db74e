/*
 * Ties named services to providers that other code supplies, and holds the two hooks used to renew
 * the IM token. provide() fills a table keyed by name, setup() walks registrations() and calls the
 * registrars, and dispose() walks its own order and calls the removers. The names in both lists
 * must match exactly, since they are the table's keys. The table and the hooks are function-local
 * statics, so they are constructed on first use, whichever code calls in first.
 */
#include "framework/app_dependencies.h"

#include "utils/logger.h"

#include <QHash>

#include <algorithm>
#include <stdexcept>

namespace korva {

namespace {
const LogTag kAppDependenciesImTokenLog{QStringLiteral("IM Token"), &lcBusinessAuth};
} // namespace

namespace {
QHash<QString, RegistrationProvider>& providers() {
    static QHash<QString, RegistrationProvider> table;
    return table;
}
std::function<QCoro::Task<bool>()>& exchangeHook() {
    static std::function<QCoro::Task<bool>()> hook;
    return hook;
}
std::function<void()>& reconnectHook() {
    static std::function<void()> hook;
    return hook;
}
} // namespace

const QList<RegistrationStep>& AppDependencies::registrations() {
    // A name added here also needs a place in disposeOrder(), or dispose() will pass its instance
    // by.
    static const QList<RegistrationStep> steps{
        {QStringLiteral("TokenStorage"), true},        {QStringLiteral("ApiProvider"), true},
        {QStringLiteral("AuthService"), true},         {QStringLiteral("ChatService"), true},
        {QStringLiteral("ConversationService"), true}, {QStringLiteral("UploadService"), true},
        {QStringLiteral("ProjectService"), true},      {QStringLiteral("TranslateService"), true},
        {QStringLiteral("AiHostService"), true},
    };
    return steps;
}

const QStringList& AppDependencies::disposeOrder() {
    // The services before the HTTP client they hold, the client before its token storage.
    static const QStringList order{
        QStringLiteral("AuthService"),         QStringLiteral("ChatService"),
        QStringLiteral("ConversationService"), QStringLiteral("ProjectService"),
        QStringLiteral("UploadService"),       QStringLiteral("TranslateService"),
        QStringLiteral("AiHostService"),       QStringLiteral("ApiProvider"),
        QStringLiteral("TokenStorage"),
    };
    return order;
}

void AppDependencies::provide(const QString& typeName, RegistrationProvider provider) {
    const auto& steps = registrations();
    const bool known = std::any_of(steps.begin(), steps.end(),
                                   [&](const RegistrationStep& step) { return step.typeName == typeName; });
    // Without this check a misspelt name would sit in the table, where setup() does not look for
    // it.
    if (!known)
        throw std::invalid_argument("not a start-up registration: " + typeName.toStdString());
    // A second call with the same name replaces the earlier provider.
    providers().insert(typeName, std::move(provider));
}

QStringList AppDependencies::missing() {
    QStringList names;
    for (const auto& step : registrations()) {
        // value() gives a default-constructed provider for an absent name, so an absent entry and
        // an empty registrar both count as missing.
        if (!providers().value(step.typeName).registrar)
            names.append(step.typeName);
    }
    return names;
}

void AppDependencies::resetProvidersForTesting() {
    providers().clear();
    exchangeHook() = {};
    reconnectHook() = {};
}

void AppDependencies::setup(DependencyRegistry& registry) {
    for (const auto& step : registrations()) {
        const auto provider = providers().value(step.typeName);
        // A step without a registrar is passed over with no error; missing() is the way to learn
        // of it beforehand.
        if (provider.registrar)
            provider.registrar(registry, step.recreatable);
    }
}

void AppDependencies::dispose(DependencyRegistry& registry) {
    for (const auto& name : disposeOrder()) {
        const auto provider = providers().value(name);
        if (provider.remover)
            provider.remover(registry);
    }
}

AppDependencies::ImTokenRefresher AppDependencies::imTokenRefresher() {
    // The lambda captures nothing and reads the hooks when it runs. It can therefore be handed out
    // before they are set, and no capture can dangle while the coroutine is suspended.
    return []() -> QCoro::Task<bool> {
        // Copies: a logout may replace the hooks while the exchange waits.
        const auto exchange = exchangeHook();
        const auto reconnect = reconnectHook();
        if (!exchange) {
            Logger::e(kAppDependenciesImTokenLog, QStringLiteral("IM token exchange is not available"));
            co_return false;
        }
        const bool refreshed = co_await exchange();
        // A false result or an exception from the exchange skips the reconnection; an unset
        // reconnect hook does not change the result.
        if (refreshed && reconnect)
            reconnect();
        co_return refreshed;
    };
}

void AppDependencies::setImTokenExchange(std::function<QCoro::Task<bool>()> exchange) {
    exchangeHook() = std::move(exchange);
}

void AppDependencies::setBrokerReconnect(std::function<void()> reconnect) {
    reconnectHook() = std::move(reconnect);
}

} // namespace korva
