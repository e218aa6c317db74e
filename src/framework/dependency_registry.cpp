/*
 * Stores type-erased instances in a map from type and tag to a registration, and takes them
 * through creation, start, ready and close. Look-ups go through findErased(), which runs the
 * factory if needed and passes the result to start(); put() gets there through insertInstance().
 * removeKey() and clear() take the instance out of the map before close() runs its hook, and
 * releaseRoute() works through removeKey(). Factories and hooks may call back into the registry,
 * so expect the map to change during such a call. Nothing here locks.
 */
#include "framework/dependency_registry.h"

#include "utils/logger.h"
#include "utils/wait_guard.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>

#include <algorithm>
#include <vector>

#if __has_include(<cxxabi.h>)
#include <cstdlib>
#include <cxxabi.h>
#endif

namespace korva {

namespace {
const LogTag kTag{QStringLiteral("Registry"), &lcFramework};

QString describeKey(const QString& typeName, const QString& tag) {
    // With type "Foo" and tag "a" this gives "Foo [a]"; with no tag, just "Foo".
    return tag.isEmpty() ? typeName : typeName + QStringLiteral(" [") + tag + QLatin1Char(']');
}
} // namespace

DependencyNotFoundError::DependencyNotFoundError(const QString& typeName, const QString& tag)
    : std::runtime_error((QStringLiteral("no registration for ") + describeKey(typeName, tag)).toStdString())
    , _typeName(typeName)
    , _tag(tag) {}

DependencyCycleError::DependencyCycleError(const QString& typeName)
    : std::logic_error(
          (QStringLiteral("the factory of ") + typeName + QStringLiteral(" needs itself")).toStdString()) {}

namespace detail {

void releaseQObjectLater(QObject* object) {
    auto* app = QCoreApplication::instance();
    // deleteLater() needs an event loop in the object's own thread, so it is used only for objects
    // living in the application's thread.
    if (app && object->thread() == app->thread()) {
        object->deleteLater();
    } else {
        delete object;
    }
}

void releaseLater(std::function<void()> release) {
    auto* app = QCoreApplication::instance();
    if (!app) {
        release();
        return;
    }
    // The application object is the context, so the release runs in its thread even when the last
    // owner let go in another one.
    QMetaObject::invokeMethod(app, std::move(release), Qt::QueuedConnection);
}

QString readableTypeName(const std::type_info& type) {
#if __has_include(<cxxabi.h>)
    int status = 0;
    // With a null buffer the function allocates the result with malloc, so it must be released
    // with free(), which also accepts null.
    char* demangled = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
    if (status == 0 && demangled) {
        QString name = QString::fromLatin1(demangled);
        std::free(demangled);
        return name;
    }
    std::free(demangled);
#endif
    return QString::fromLatin1(type.name());
}

} // namespace detail

DependencyRegistry::DependencyRegistry() = default;

DependencyRegistry::~DependencyRegistry() {
    _lifetime.reset();
    clear();
}

DependencyRegistry& DependencyRegistry::instance() {
    static DependencyRegistry registry;
    return registry;
}

bool DependencyRegistry::insertLazy(const Key& key, const QString& typeName, Registration::Make make,
                                    bool recreatable) {
    if (_registrations.count(key))
        return false;
    Registration registration;
    registration.typeName = typeName;
    registration.make = std::move(make);
    registration.recreatable = recreatable;
    _registrations.emplace(key, std::move(registration));
    return true;
}

std::shared_ptr<void> DependencyRegistry::insertInstance(const Key& key, const QString& typeName,
                                                         Created created) {
    if (!created.instance)
        throw std::invalid_argument("cannot register an empty instance of " + typeName.toStdString());
    // An existing lazy registration counts too: its factory runs if it has no instance yet, and
    // the object passed in is dropped.
    if (auto it = _registrations.find(key); it != _registrations.end())
        return findErased(key, typeName);
    Registration registration;
    registration.typeName = typeName;
    auto& stored = _registrations.emplace(key, std::move(registration)).first->second;
    // `created` is moved away below; this copy also keeps the instance alive for the caller if its
    // start hook removes the registration.
    auto instance = created.instance;
    start(key, stored, std::move(created));
    return instance;
}

std::shared_ptr<void> DependencyRegistry::findErased(const Key& key, const QString& typeName) {
    auto it = _registrations.find(key);
    if (it == _registrations.end())
        throw DependencyNotFoundError(typeName, key.second);
    if (it->second.current.instance)
        return it->second.current.instance;
    // Reached when the factory is still on the stack: if A's factory looks up B and B's factory
    // looks up A, the second look-up of A throws here instead of recursing without end.
    if (it->second.creating)
        throw DependencyCycleError(describeKey(typeName, key.second));

    // The factory may look up (and so create) other instances; the map keeps this node where
    // it is, but the node is looked up again in case the factory removed it.
    it->second.creating = true;
    Created created;
    try {
        created = it->second.make();
    } catch (...) {
        // Clearing the mark lets a later look-up run the factory again; left set, it would be
        // reported as a cycle.
        if (auto again = _registrations.find(key); again != _registrations.end())
            again->second.creating = false;
        throw;
    }
    auto again = _registrations.find(key);
    if (again == _registrations.end())
        throw DependencyNotFoundError(typeName, key.second);
    again->second.creating = false;
    if (!created.instance)
        throw std::runtime_error("the factory of " + describeKey(typeName, key.second).toStdString() +
                                 " built nothing");
    auto instance = created.instance;
    start(key, again->second, std::move(created));
    return instance;
}

void DependencyRegistry::start(const Key& key, Registration& registration, Created created) {
    // Stored before the start hook runs, so a look-up of the same key from inside onInit() returns
    // this instance instead of building another.
    registration.current = created;
    registration.route = _currentRoute;
    // Numbers start at 1 and follow the order of starting, which releaseRoute() and clear()
    // reverse.
    registration.sequence = ++_sequence;
    Lifecycle* lifecycle = created.lifecycle;
    if (!lifecycle)
        return;
    try {
        lifecycle->onInit();
    } catch (...) {
        // A controller that cannot start is not kept; the next look-up tries again.
        if (auto it = _registrations.find(key); it != _registrations.end()) {
            it->second.current = {};
            // A registration made by put() has no factory to try again with, so it goes; a lazy
            // one stays.
            if (!it->second.make)
                _registrations.erase(it);
        }
        // The `created` parameter still holds a reference, so the pointer is valid although the
        // registration has let go. The close hook is not run for an instance that failed to start.
        lifecycle->markClosed();
        throw;
    }
    // With no application there is no event queue to post to, so the ready hook is not run.
    if (!QCoreApplication::instance())
        return;
    // A weak reference, so that a queued ready hook does not prolong the life of an instance
    // deleted in the meantime.
    std::weak_ptr<void> weak = created.instance;
    const WaitGuard registryAlive = WaitGuard::of(_lifetime);
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [weak, lifecycle, registryAlive, typeName = registration.typeName] {
            const auto keep = weak.lock();
            // The lock is tested first because `lifecycle` points into the instance and may be
            // read only while `keep` holds it.
            if (!keep || lifecycle->isClosed() || !registryAlive)
                return;
            try {
                lifecycle->onReady();
            } catch (const std::exception& error) {
                Logger::e(kTag, QStringLiteral("ready hook failed: ") + typeName, error);
            }
        },
        Qt::QueuedConnection);
}

void DependencyRegistry::close(Created created, const QString& typeName) {
    // The flag is set before the hook runs, so the hook runs once and already sees isClosed() as
    // true. Instances without a Lifecycle are simply let go.
    if (Lifecycle* lifecycle = created.lifecycle; lifecycle && !lifecycle->_closed) {
        lifecycle->markClosed();
        try {
            lifecycle->onClose();
        } catch (const std::exception& error) {
            Logger::e(kTag, QStringLiteral("close hook failed: ") + typeName, error);
        } catch (...) {
            Logger::e(kTag, QStringLiteral("close hook failed: ") + typeName, std::current_exception());
        }
    }
    // `created` goes out of scope here: the registry's reference is dropped last, after the
    // close hook, so the hook still runs on a live object.
}

bool DependencyRegistry::contains(const Key& key) const {
    return _registrations.count(key) > 0;
}

bool DependencyRegistry::instanceExists(const Key& key) const {
    auto it = _registrations.find(key);
    return it != _registrations.end() && it->second.current.instance;
}

bool DependencyRegistry::removeKey(const Key& key) {
    auto it = _registrations.find(key);
    if (it == _registrations.end())
        return false;
    // Taken out of the map before the close hook runs, so a hook that removes the same key again
    // finds no instance to close twice.
    Created created = std::move(it->second.current);
    it->second.current = {};
    // Copied now, because the erase below may destroy the registration that holds the name.
    const QString typeName = describeKey(it->second.typeName, key.second);
    if (!it->second.recreatable || !it->second.make)
        _registrations.erase(it);
    if (created.instance)
        close(std::move(created), typeName);
    return true;
}

void DependencyRegistry::releaseRoute(RouteEntryId route) {
    // Instances created with no current route carry 0 and stay until they are removed by key or by
    // clear().
    if (route == 0)
        return;
    // Keys are collected first, since removing entries while walking the map would invalidate the
    // iterator.
    std::vector<std::pair<quint64, Key>> owned;
    for (const auto& [key, registration] : _registrations) {
        if (registration.current.instance && registration.route == route)
            owned.emplace_back(registration.sequence, key);
    }
    // If A's factory looks up B, B starts first and gets 1 while A gets 2, so A is closed before
    // the B it may still use.
    std::sort(owned.begin(), owned.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    for (const auto& [sequence, key] : owned) {
        // A close hook may already have removed or replaced a later one.
        auto it = _registrations.find(key);
        if (it == _registrations.end() || !it->second.current.instance || it->second.sequence != sequence)
            continue;
        removeKey(key);
    }
}

void DependencyRegistry::clear() {
    std::vector<std::pair<quint64, Key>> all;
    // Registrations without an instance get 0 and sort last. A close hook can therefore still look
    // one up, and the instance it creates is closed when the loop reaches that key.
    for (const auto& [key, registration] : _registrations)
        all.emplace_back(registration.current.instance ? registration.sequence : 0, key);
    std::sort(all.begin(), all.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    for (const auto& [sequence, key] : all) {
        auto it = _registrations.find(key);
        if (it == _registrations.end())
            continue;
        Created created = std::move(it->second.current);
        const QString typeName = it->second.typeName;
        // Erased even when re-creatable, so from here on a look-up of this key throws
        // DependencyNotFoundError.
        _registrations.erase(it);
        if (created.instance)
            close(std::move(created), typeName);
    }
    // Drops registrations that close hooks added during the loop.
    _registrations.clear();
}

} // namespace korva
