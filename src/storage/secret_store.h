#pragma once

// Where the session's secrets (the login and IM tokens) are kept: never in the key-value
// file. The storage service reads them once at start-up and keeps them in memory, so the
// interface is asynchronous; changes are handed over in call order and not awaited.

#include <QCoroTask>
#include <QMap>
#include <QString>

#include <optional>
#include <stdexcept>

namespace korva {

// The secret store cannot be reached or refused an operation.
struct SecretStoreError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

class SecretStore {
public:
    virtual ~SecretStore() = default;

    // A trial write (and removal) of a throw-away entry; throws SecretStoreError when the
    // store cannot keep secrets.
    virtual QCoro::Task<void> probe() = 0;
    // The stored secret; none when absent. Throws SecretStoreError.
    virtual QCoro::Task<std::optional<QString>> read(const QString& key) = 0;
    // Queued behind earlier changes; failures are logged.
    virtual void write(const QString& key, const QString& value) = 0;
    virtual void remove(const QString& key) = 0;
    // Completes once every change handed over so far has been dealt with.
    virtual QCoro::Task<void> drain() = 0;
};

// Secrets for the life of the process only: the fallback when no credential store is
// available, and the store unit tests use.
class MemorySecretStore : public SecretStore {
public:
    QCoro::Task<void> probe() override;
    QCoro::Task<std::optional<QString>> read(const QString& key) override;
    void write(const QString& key, const QString& value) override { _values.insert(key, value); }
    void remove(const QString& key) override { _values.remove(key); }
    QCoro::Task<void> drain() override;

    const QMap<QString, QString>& values() const { return _values; }

private:
    QMap<QString, QString> _values;
};

} // namespace korva
