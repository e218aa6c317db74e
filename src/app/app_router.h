#pragma once

// The application's four routes: their pages, the controllers each binding registers and their
// transitions. The subsystems that own the pages and controllers supply them:
//
//   AppRouter::providePage(AppRouter::kMain, [](const RouteEntry&) { return std::make_unique<MainPage>(); });
//   AppRouter::provideController<MainController>(QStringLiteral("MainController"),
//       [] { return std::make_unique<MainController>(); });
//
// Opening a route without a page stops the program naming the route (a wiring fault); a
// binding step without a factory is skipped.

#include "framework/registration_step.h"
#include "framework/route_names.h"
#include "framework/router.h"

#include <QList>
#include <QStringList>

namespace korva {

class AppRouter {
public:
    static constexpr const QString& kLogin = RouteNames::kLogin;
    static constexpr const QString& kMain = RouteNames::kMain;
    static constexpr const QString& kChat = RouteNames::kChat;
    static constexpr const QString& kProject = RouteNames::kProject;

    // The route table, built once.
    static const QList<RouteDefinition>& routes();
    // The controllers the route's binding registers lazily, in order.
    static QList<RegistrationStep> bindingOf(const QString& route);

    // Supplies a controller's factory for every binding that names it; throws
    // std::invalid_argument for a controller no binding names.
    template <typename T, typename Factory>
    static void provideController(const QString& typeName, Factory factory) {
        provideController(typeName, lazyProvider<T>(std::move(factory)));
    }
    static void provideController(const QString& typeName, RegistrationProvider provider);
    // Supplies a route's page; throws RouteNotFoundError for a route not in the table.
    static void providePage(const QString& route, RouteDefinition::PageFactory page);
    // What is still missing: "page /main", "controller MainController", ...
    static QStringList missing();
    static void resetProvidersForTesting();
};

} // namespace korva
