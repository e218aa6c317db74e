/*
 * Keeps a stack of route entries and ties the registry's instances to them: a navigation tells the
 * registry which entry is current, releases the entries that leave and then signals the listeners.
 * push, replaceAll and pop wrap their work in a step for run, which executes one step at a time,
 * so a request made inside a binding or a slot waits for the running step to finish. Names are
 * looked up before queuing, so an unknown one throws to the caller instead of being logged by run.
 * The shared instance pointer is set from outside through setInstance, not by the constructor.
 */
#include "framework/router.h"

#include "utils/logger.h"

namespace korva {

namespace {
Router*& activeRouter() {
    static Router* router = nullptr;
    return router;
}
const LogTag kRouterTag{QStringLiteral("Router"), &lcFramework};
} // namespace

RouteNotFoundError::RouteNotFoundError(const QString& name)
    : std::invalid_argument((QStringLiteral("no route named ") + name).toStdString()) {}

Router::Router(QList<RouteDefinition> routes, DependencyRegistry& registry, QObject* parent)
    : QObject(parent)
    , _routes(std::move(routes))
    , _registry(registry) {}

Router::~Router() {
    if (activeRouter() == this)
        activeRouter() = nullptr;
    // Emptying the stack and resetting the current route to 0, an id no entry gets because
    // numbering starts at 1, comes before the releases, so stack() and current() already show an
    // empty router while instances go.
    const auto leaving = _stack;
    _stack.clear();
    _registry.setCurrentRoute(0);
    for (auto it = leaving.rbegin(); it != leaving.rend(); ++it)
        _registry.releaseRoute(it->id);
}

Router* Router::instance() {
    return activeRouter();
}

void Router::setInstance(Router* router) {
    activeRouter() = router;
}

RouteEntry Router::current() const {
    return _stack.isEmpty() ? RouteEntry{} : _stack.last();
}

const RouteDefinition* Router::definition(const QString& name) const {
    for (const auto& route : _routes) {
        if (route.name == name)
            return &route;
    }
    return nullptr;
}

const RouteDefinition& Router::require(const QString& name) const {
    const RouteDefinition* route = definition(name);
    if (!route)
        throw RouteNotFoundError(name);
    return *route;
}

// The outermost call drains the queue; a nested call appends its step and returns before that step
// has run. A push from inside a binding therefore takes effect after the outer entry's signals
// have been sent.
void Router::run(std::function<void()> step) {
    _pending.push_back(std::move(step));
    if (_navigating)
        return;
    _navigating = true;
    while (!_pending.empty()) {
        // Taken off the queue before the call, so a step that throws is not run again and the loop
        // goes on with the next one.
        auto next = std::move(_pending.front());
        _pending.pop_front();
        try {
            next();
        } catch (const std::exception& error) {
            Logger::e(kRouterTag, QStringLiteral("navigation failed"), error);
        }
    }
    _navigating = false;
}

void Router::enter(const RouteDefinition& route, const RouteEntry& entry) {
    _stack.append(entry);
    _registry.setCurrentRoute(entry.id);
    if (route.binding) {
        // A binding that throws does not undo the push: the entry stays on the stack and both
        // signals still go out.
        try {
            route.binding(_registry);
        } catch (const std::exception& error) {
            Logger::e(kRouterTag, QStringLiteral("binding failed: ") + route.name, error);
        }
    }
    Q_EMIT entryPushed(entry);
    Q_EMIT currentChanged(entry);
}

void Router::push(const QString& name, const QVariantMap& arguments) {
    const RouteDefinition& route = require(name);
    // The captured reference stays valid while the step waits because _routes is not changed after
    // construction. The id is drawn when the step runs, so ids follow the order of execution.
    run([this, &route, arguments] { enter(route, RouteEntry{_nextId++, route.name, arguments}); });
}

void Router::replaceAll(const QString& name, const QVariantMap& arguments) {
    const RouteDefinition& route = require(name);
    run([this, &route, arguments] {
        // The old entries go before the new binding runs, so its registrations start fresh
        // instead of finding the leaving route's ones still in place. Whatever a close hook
        // creates meanwhile belongs to the new entry.
        const RouteEntry entry{_nextId++, route.name, arguments};
        const auto leaving = _stack;
        _stack.clear();
        _registry.setCurrentRoute(entry.id);
        for (auto it = leaving.rbegin(); it != leaving.rend(); ++it) {
            _registry.releaseRoute(it->id);
            Q_EMIT entryRemoved(*it, false);
        }
        enter(route, entry);
    });
}

bool Router::pop() {
    // During another step the depth may still change before this one's turn, so it is checked
    // again inside the step; true then means that the request was queued.
    if (_stack.size() <= 1 && !_navigating)
        return false;
    run([this] {
        if (_stack.size() <= 1)
            return;
        const RouteEntry leaving = _stack.takeLast();
        // The entry below becomes current before the release, so the registry no longer points at
        // the leaving entry while its instances go.
        _registry.setCurrentRoute(_stack.last().id);
        _registry.releaseRoute(leaving.id);
        Q_EMIT entryRemoved(leaving, true);
        Q_EMIT currentChanged(_stack.last());
    });
    return true;
}

} // namespace korva
