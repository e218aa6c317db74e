#pragma once

// Registrations listed by name in a fixed order, whose factories the subsystems that own the
// types supply later. Until a factory is supplied its step is skipped.

#include "framework/dependency_registry.h"

#include <QString>

#include <functional>

namespace korva {

struct RegistrationStep {
    QString typeName;
    bool recreatable = false;
};

// What a subsystem supplies for one step: how to register the type and how to delete it.
struct RegistrationProvider {
    std::function<void(DependencyRegistry&, bool recreatable)> registrar;
    std::function<void(DependencyRegistry&)> remover;
};

// A lazy registration of T built by `factory` (which returns std::unique_ptr or std::shared_ptr).
template <typename T, typename Factory> RegistrationProvider lazyProvider(Factory factory) {
    return {[factory](DependencyRegistry& registry, bool recreatable) {
                registry.lazyPut<T>(factory, recreatable);
            },
            [](DependencyRegistry& registry) { registry.remove<T>(); }};
}

} // namespace korva
