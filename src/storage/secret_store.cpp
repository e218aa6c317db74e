/*
 * Serves secrets from a map in memory; its coroutines complete without waiting, as changes take
 * effect at once.
 */
#include "storage/secret_store.h"

namespace korva {

QCoro::Task<void> MemorySecretStore::probe() {
    co_return;
}

QCoro::Task<std::optional<QString>> MemorySecretStore::read(const QString& key) {
    const auto it = _values.constFind(key);
    if (it == _values.constEnd())
        co_return std::nullopt;
    co_return *it;
}

QCoro::Task<void> MemorySecretStore::drain() {
    co_return;
}

} // namespace korva
