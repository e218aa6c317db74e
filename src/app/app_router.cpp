/*
 * Joins a fixed route table to pages and controllers that are supplied separately at run time. The
 * table yields the route definitions once, and their closures go back to two shared maps, one of
 * page factories by route and one of controller providers by type name, each time they run.
 * Suppliers are checked against the table before they enter a map, so a misspelt name fails at the
 * supply call. A route's page must be in place before that route is opened, and the list of
 * missing names shows what has yet to be supplied.
 */
#include "app/app_router.h"

#include "utils/log_categories.h"

#include <QHash>
#include <QtGlobal>

#include <stdexcept>

namespace korva {

namespace {

struct RouteRow {
    QString name;
    QList<RegistrationStep> binding;
    // An empty initialiser in the table leaves this at RouteTransition's own defaults.
    RouteTransition transition;
};

const QList<RouteRow>& table() {
    using namespace std::chrono_literals;
    static const QList<RouteRow> rows{
        {AppRouter::kLogin, {{QStringLiteral("LoginController"), false}}, {}},
        {AppRouter::kMain,
         {{QStringLiteral("MainController"), false},
          {QStringLiteral("ProjectController"), false},
          {QStringLiteral("ContactsController"), false},
          {QStringLiteral("ProfileController"), false}},
         {}},
        // Not opaque: the main window stays painted while the circle grows over it.
        {AppRouter::kChat,
         {{QStringLiteral("ChatController"), true}},
         {RouteTransition::Kind::CircleReveal, 300ms, false}},
        {AppRouter::kProject, {{QStringLiteral("ProjectController"), false}}, {}},
    };
    return rows;
}

QHash<QString, RegistrationProvider>& controllers() {
    static QHash<QString, RegistrationProvider> providers;
    return providers;
}

QHash<QString, RouteDefinition::PageFactory>& pages() {
    static QHash<QString, RouteDefinition::PageFactory> factories;
    return factories;
}

// The pointer stays valid because the table is a const static that is never rebuilt. An unknown
// route gives null, which callers turn into RouteNotFoundError.
const RouteRow* rowOf(const QString& route) {
    for (const auto& row : table()) {
        if (row.name == route)
            return &row;
    }
    return nullptr;
}

} // namespace

const QList<RouteDefinition>& AppRouter::routes() {
    static const QList<RouteDefinition> definitions = [] {
        QList<RouteDefinition> list;
        for (const auto& row : table()) {
            RouteDefinition route;
            route.name = row.name;
            route.transition = row.transition;
            // Both look the suppliers up when they run, so they may be supplied at any time.
            route.page = [name = row.name](const RouteEntry& entry) -> std::unique_ptr<QWidget> {
                // This is a copy, so the factory stays intact even if the map changes while it
                // runs.
                const auto factory = pages().value(name);
                // The composition root supplies every page at start-up: a route without one is
                // a wiring fault, so it stops the program naming the route, not an empty page.
                if (!factory)
                    QMessageLogger(QT_MESSAGELOG_FILE, QT_MESSAGELOG_LINE, QT_MESSAGELOG_FUNC,
                                   lcApp().categoryName())
                        .fatal("AppRouter: no page for %s", qPrintable(name));
                return factory(entry);
            };
            route.binding = [steps = row.binding](DependencyRegistry& registry) {
                for (const auto& step : steps) {
                    // An absent name yields a default provider, whose empty registrar makes the
                    // step a no-op.
                    const auto provider = controllers().value(step.typeName);
                    if (provider.registrar)
                        provider.registrar(registry, step.recreatable);
                }
            };
            list.append(std::move(route));
        }
        return list;
    }();
    return definitions;
}

QList<RegistrationStep> AppRouter::bindingOf(const QString& route) {
    const RouteRow* row = rowOf(route);
    if (!row)
        throw RouteNotFoundError(route);
    return row->binding;
}

void AppRouter::provideController(const QString& typeName, RegistrationProvider provider) {
    bool named = false;
    for (const auto& row : table()) {
        for (const auto& step : row.binding)
            named = named || step.typeName == typeName;
    }
    if (!named)
        throw std::invalid_argument("no route binding registers " + typeName.toStdString());
    // Inserting replaces an earlier provider of the same name. One entry serves every binding that
    // names it: ProjectController is supplied once for both kMain and kProject.
    controllers().insert(typeName, std::move(provider));
}

void AppRouter::providePage(const QString& route, RouteDefinition::PageFactory page) {
    if (!rowOf(route))
        throw RouteNotFoundError(route);
    pages().insert(route, std::move(page));
}

QStringList AppRouter::missing() {
    QStringList names;
    for (const auto& row : table()) {
        if (!pages().value(row.name))
            names.append(QStringLiteral("page ") + row.name);
    }
    for (const auto& row : table()) {
        for (const auto& step : row.binding) {
            const QString name = QStringLiteral("controller ") + step.typeName;
            // ProjectController stands in two bindings, so without the contains check it would be
            // listed twice.
            if (!controllers().value(step.typeName).registrar && !names.contains(name))
                names.append(name);
        }
    }
    return names;
}

// Definitions already built survive this, but their closures then find empty maps: pages must be
// supplied again before a route is opened.
void AppRouter::resetProvidersForTesting() {
    controllers().clear();
    pages().clear();
}

} // namespace korva
