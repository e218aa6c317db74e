#pragma once

#include "framework/dependency_registry.h"

#include <memory>

namespace korva {

// The registered T, started by this look-up if it was not yet; none while T is not registered
// or cannot be made (the part that wanted it then stays empty).
template <typename T> std::shared_ptr<T> registeredOrNone() {
    auto& registry = DependencyRegistry::instance();
    if (!registry.isRegistered<T>())
        return nullptr;
    try {
        return registry.find<T>();
    } catch (...) {
        return nullptr;
    }
}

// The registered T, looked up (and started) now; throws as the registry does when T is not
// registered. For a part that asks at each use and reports a failed look-up as a failed request.
template <typename T> std::shared_ptr<T> registeredInstance() {
    return DependencyRegistry::instance().find<T>();
}

} // namespace korva
