#pragma once

// The route stack. Navigation changes the stack at once and releases the registry instances
// of every entry that leaves it; the page host listening to the router tears the pages down
// later, so a page or controller may navigate from inside its own call chain. A navigation
// requested while another one runs (from a binding, a page constructor or a close hook) is
// queued and runs right after it.

#include "framework/dependency_registry.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QVariantMap>

#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <stdexcept>

class QWidget;

namespace korva {

// How a route's page comes in and goes. Opaque routes hide the pages below them.
struct RouteTransition {
    enum class Kind { Default, CircleReveal };
    Kind kind = Kind::Default;
    std::chrono::milliseconds duration{0};
    bool opaque = true;
};

// One entry of the route stack: a route pushed once, with its arguments.
struct RouteEntry {
    RouteEntryId id = 0;
    QString name;
    QVariantMap arguments;
};

struct RouteDefinition {
    using PageFactory = std::function<std::unique_ptr<QWidget>(const RouteEntry&)>;
    using Binding = std::function<void(DependencyRegistry&)>;

    QString name;
    PageFactory page;
    // Runs when the route is pushed, before its page is built.
    Binding binding;
    RouteTransition transition;
};

class RouteNotFoundError : public std::invalid_argument {
public:
    explicit RouteNotFoundError(const QString& name);
};

class Router : public QObject {
    Q_OBJECT
public:
    explicit Router(QList<RouteDefinition> routes,
                    DependencyRegistry& registry = DependencyRegistry::instance(), QObject* parent = nullptr);
    // Releases the instances of the entries still on the stack, the top one first.
    ~Router() override;

    // The router of the running window, for code that navigates without a widget at hand;
    // nullptr while none runs.
    static Router* instance();
    static void setInstance(Router* router);

    // Throw RouteNotFoundError for a name that is not in the table.
    void push(const QString& name, const QVariantMap& arguments = {});
    // Replaces the whole stack with one new entry of the route.
    void replaceAll(const QString& name, const QVariantMap& arguments = {});
    // Removes the top entry; the last entry is never popped. False when nothing was popped.
    bool pop();

    const QList<RouteEntry>& stack() const { return _stack; }
    // The top entry; an entry with id 0 when the stack is empty.
    RouteEntry current() const;
    const RouteDefinition* definition(const QString& name) const;
    const QList<RouteDefinition>& routes() const { return _routes; }
    DependencyRegistry& registry() const { return _registry; }

Q_SIGNALS:
    // The entry is on the stack and its binding has run: build its page.
    void entryPushed(const korva::RouteEntry& entry);
    // The entry has left the stack and its instances are released; popped is true for pop().
    void entryRemoved(const korva::RouteEntry& entry, bool popped);
    void currentChanged(const korva::RouteEntry& entry);

private:
    const RouteDefinition& require(const QString& name) const;
    void run(std::function<void()> step);
    void enter(const RouteDefinition& route, const RouteEntry& entry);

    QList<RouteDefinition> _routes;
    DependencyRegistry& _registry;
    QList<RouteEntry> _stack;
    RouteEntryId _nextId = 1;
    bool _navigating = false;
    std::deque<std::function<void()>> _pending;
};

} // namespace korva
