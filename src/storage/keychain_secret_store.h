#pragma once

// Secrets in the operating system's credential store (Secret Service, Windows Credential
// Manager, macOS Keychain) through QtKeychain. Jobs run one at a time in call order.
//
// probe() first asks the session bus whether a Secret Service exists at all (an owner of
// its name, or one the bus can start): where none does, it fails at once. One that exists
// must answer a plain question within the job limit, else it fails too. The trial write
// after that has no limit: the keyring may be asking the user for a password (a new or
// locked keyring), and the answer is worth waiting for. Later jobs keep the limit.

#include "storage/secret_store.h"

#include <QObject>

#include <chrono>
#include <deque>
#include <memory>

namespace korva {

class KeychainSecretStore : public QObject,
                            public SecretStore,
                            public std::enable_shared_from_this<KeychainSecretStore> {
    Q_OBJECT
public:
    static constexpr const char* kService = "korva";
    static constexpr const char* kProbeKey = "korva_probe";
    static constexpr std::chrono::milliseconds kDefaultJobLimit{3000};

    // Create it through std::make_shared: queued jobs keep the store alive.
    explicit KeychainSecretStore(QString service = QString::fromLatin1(kService),
                                 std::chrono::milliseconds jobLimit = kDefaultJobLimit);
    ~KeychainSecretStore() override;

    QCoro::Task<void> probe() override;
    QCoro::Task<std::optional<QString>> read(const QString& key) override;
    void write(const QString& key, const QString& value) override;
    void remove(const QString& key) override;
    QCoro::Task<void> drain() override;

Q_SIGNALS:
    void jobDone();
    void queueEmpty();

private:
    enum class Kind { Read, Write, Remove };
    struct Outcome {
        bool done = false;
        bool ok = false;
        bool found = false;
        QString text;
        QString error;
    };
    struct Job {
        Kind kind;
        QString key;
        QString value;
        std::shared_ptr<Outcome> outcome;
        bool limited = true;
    };

    std::shared_ptr<Outcome> enqueue(Kind kind, const QString& key, const QString& value = {},
                                     bool limited = true);
    QCoro::Task<Outcome> waitFor(std::shared_ptr<Outcome> outcome);
    QCoro::Task<void> runQueue();
    QCoro::Task<void> runJob(Job job);

    const QString _service;
    const std::chrono::milliseconds _jobLimit;
    std::deque<Job> _queue;
    bool _running = false;
};

} // namespace korva
