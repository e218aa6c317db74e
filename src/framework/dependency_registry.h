#pragma once

// The registry that owns the application's services and controllers. Instances are found by
// type (plus an optional tag), created lazily on first look-up and released together with the
// route entry that was current when they were created.
//
// Ownership is shared: the registry holds one std::shared_ptr per instance. Deleting an instance
// drops the registry's reference, marks it closed and runs its close hook; code that is still
// running in it (a suspended coroutine, a pending reply, a caller up the stack) keeps it alive
// by holding its own shared_ptr and checks isClosed() after each wait. The memory of instances
// the registry created is released on the UI thread one event-loop turn after the last owner
// lets go, so a controller that triggers its own deletion can finish the function it is in.

#include "utils/generation.h"

#include <QString>
#include <QtGlobal>

#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <type_traits>
#include <typeindex>
#include <utility>

class QObject;

namespace korva {

// Identifies one entry of the route stack; 0 means "no route".
using RouteEntryId = quint64;

// Start, ready and close hooks of a registered controller. The registry calls them: the start
// hook right after creation, the ready hook on the next event-loop turn (only if the instance
// is still open), the close hook once when the instance is deleted.
class Lifecycle {
public:
    virtual ~Lifecycle() = default;

    // True once the registry has deleted the instance; asynchronous work checks it after
    // every wait and drops its result.
    bool isClosed() const { return _closed; }
    // One round that closing ends: a WaitGuard given it stops holding once the instance closes.
    const Generation& openRound() const { return _openRound; }

protected:
    virtual void onInit() {}
    virtual void onReady() {}
    virtual void onClose() {}

private:
    friend class DependencyRegistry;
    void markClosed() {
        _closed = true;
        _openRound.advance();
    }
    bool _closed = false;
    Generation _openRound;
};

// A look-up of a type (and tag) that has no registration.
class DependencyNotFoundError : public std::runtime_error {
public:
    DependencyNotFoundError(const QString& typeName, const QString& tag);
    QString typeName() const { return _typeName; }
    QString tag() const { return _tag; }

private:
    QString _typeName;
    QString _tag;
};

// A factory that, directly or through others, looks up the type it is building.
class DependencyCycleError : public std::logic_error {
public:
    explicit DependencyCycleError(const QString& typeName);
};

namespace detail {
// Deletes later on the UI thread (deleteLater for QObjects); at once when no application runs.
void releaseQObjectLater(QObject* object);
void releaseLater(std::function<void()> release);
QString readableTypeName(const std::type_info& type);

template <typename T> void deleteLater(T* p) {
    if constexpr (std::is_base_of_v<QObject, T>) {
        releaseQObjectLater(p);
    } else {
        releaseLater([p] { delete p; });
    }
}
} // namespace detail

// Shared ownership whose last release deletes on a later event-loop turn. Use it for objects
// handed to the registry as shared_ptr (the registry wraps unique_ptr results this way itself).
template <typename T> std::shared_ptr<T> makeReleasedLater(std::unique_ptr<T> object) {
    T* raw = object.release();
    return std::shared_ptr<T>(raw, [](T* p) { detail::deleteLater(p); });
}

class DependencyRegistry {
public:
    DependencyRegistry();
    ~DependencyRegistry();
    DependencyRegistry(const DependencyRegistry&) = delete;
    DependencyRegistry& operator=(const DependencyRegistry&) = delete;

    // The process-wide registry.
    static DependencyRegistry& instance();

    // Registers a factory, run at the first look-up. A factory may return std::unique_ptr<U>
    // or std::shared_ptr<U> for any U convertible to T. When the type and tag are still
    // registered nothing changes and false is returned. A re-creatable registration stays when
    // its instance is deleted; the next look-up builds a new one. Any other registration goes
    // together with its instance. A QObject built here must have no parent: the registry's
    // owners decide when it goes.
    template <typename T, typename Factory>
    bool lazyPut(Factory factory, bool recreatable = false, const QString& tag = {}) {
        static_assert(std::is_invocable_v<Factory>, "the factory takes no arguments");
        Registration::Make make = [f = std::move(factory)]() mutable -> Created { return adopt<T>(f()); };
        return insertLazy(keyOf<T>(tag), readableName<T>(), std::move(make), recreatable);
    }

    // Registers an existing instance under a key of its own, ties it to the current route
    // entry and runs its start hook. When the key already holds a registration, that one stays
    // and its instance is returned instead.
    template <typename T> std::shared_ptr<T> put(std::shared_ptr<T> object, const QString& tag = {}) {
        Created created{std::shared_ptr<void>(object), object ? lifecycleOf(object.get()) : nullptr};
        return std::static_pointer_cast<T>(
            insertInstance(keyOf<T>(tag), readableName<T>(), std::move(created)));
    }
    template <typename T> std::shared_ptr<T> put(std::unique_ptr<T> object, const QString& tag = {}) {
        return put<T>(makeReleasedLater(std::move(object)), tag);
    }

    // The instance of a registered type, created (start hook included) on the first look-up.
    // Throws DependencyNotFoundError when the type and tag have no registration.
    template <typename T> std::shared_ptr<T> find(const QString& tag = {}) {
        return std::static_pointer_cast<T>(findErased(keyOf<T>(tag), readableName<T>()));
    }

    // Registered, whether or not an instance exists yet.
    template <typename T> bool isRegistered(const QString& tag = {}) const { return contains(keyOf<T>(tag)); }
    // An instance exists right now.
    template <typename T> bool hasInstance(const QString& tag = {}) const {
        return instanceExists(keyOf<T>(tag));
    }

    // Deletes the instance (close hook included). A re-creatable registration stays; any
    // other registration is removed, with or without an instance. False when nothing was
    // registered under the type and tag.
    template <typename T> bool remove(const QString& tag = {}) { return removeKey(keyOf<T>(tag)); }

    // The route entry new instances are tied to; the router keeps it current.
    void setCurrentRoute(RouteEntryId route) { _currentRoute = route; }
    RouteEntryId currentRoute() const { return _currentRoute; }
    // Deletes every instance tied to the route entry, the most recently created first.
    void releaseRoute(RouteEntryId route);
    // Deletes every instance and drops every registration.
    void clear();

private:
    using Key = std::pair<std::type_index, QString>;
    struct Created {
        std::shared_ptr<void> instance;
        Lifecycle* lifecycle = nullptr;
    };
    struct Registration {
        using Make = std::function<Created()>;
        QString typeName;
        Make make; // empty for instances registered with put
        bool recreatable = false;
        bool creating = false;
        Created current;
        RouteEntryId route = 0;
        quint64 sequence = 0;
    };

    template <typename T> static Key keyOf(const QString& tag) { return {std::type_index(typeid(T)), tag}; }
    template <typename T> static QString readableName() { return detail::readableTypeName(typeid(T)); }

    template <typename U> static Lifecycle* lifecycleOf(U* object) {
        if constexpr (std::is_base_of_v<Lifecycle, U>) {
            return object;
        } else if constexpr (std::is_polymorphic_v<U>) {
            return dynamic_cast<Lifecycle*>(object);
        } else {
            return nullptr;
        }
    }

    template <typename T, typename U> static Created adopt(std::unique_ptr<U> object) {
        static_assert(std::is_convertible_v<U*, T*>, "the factory builds something that is not a T");
        if (!object)
            return {};
        Lifecycle* lifecycle = lifecycleOf(object.get());
        // Owned as the built type, so shared_from_this works in it and it is deleted as what it is.
        std::shared_ptr<T> typed = makeReleasedLater(std::move(object));
        return {std::shared_ptr<void>(std::move(typed)), lifecycle};
    }
    template <typename T, typename U> static Created adopt(std::shared_ptr<U> object) {
        static_assert(std::is_convertible_v<U*, T*>, "the factory builds something that is not a T");
        Lifecycle* lifecycle = object ? lifecycleOf(object.get()) : nullptr;
        std::shared_ptr<T> typed(std::move(object));
        return {std::shared_ptr<void>(std::move(typed)), lifecycle};
    }

    bool insertLazy(const Key& key, const QString& typeName, Registration::Make make, bool recreatable);
    std::shared_ptr<void> insertInstance(const Key& key, const QString& typeName, Created created);
    std::shared_ptr<void> findErased(const Key& key, const QString& typeName);
    bool contains(const Key& key) const;
    bool instanceExists(const Key& key) const;
    bool removeKey(const Key& key);
    void start(const Key& key, Registration& registration, Created created);
    void close(Created created, const QString& typeName);

    std::map<Key, Registration> _registrations;
    RouteEntryId _currentRoute = 0;
    quint64 _sequence = 0;
    // Ready hooks scheduled by this registry stop when it goes (released first thing then).
    std::shared_ptr<const int> _lifetime = std::make_shared<const int>(0);
};

} // namespace korva
