/*
 * Runs credential store jobs strictly one after another. enqueue() adds a job and starts
 * runQueue() when it is idle; runJob() fills the job's shared Outcome, and jobDone then wakes the
 * waiters. read() and probe() wait for their Outcome and throw on failure, while write() and
 * remove() return at once and leave failures to the log. Because the queue is first in, first out,
 * a read queued after a write of the same key runs after it.
 */
#include "services/storage/keychain_secret_store.h"

#include "utils/async.h"
#include "utils/logger.h"

#include <QCoroSignal>

#include <qt6keychain/keychain.h>

namespace korva {

namespace {
constexpr auto kTag = "KeychainSecretStore";
}

KeychainSecretStore::KeychainSecretStore(QString service, std::chrono::milliseconds jobLimit)
    : _service(std::move(service))
    , _jobLimit(jobLimit) {}

KeychainSecretStore::~KeychainSecretStore() = default;

std::shared_ptr<KeychainSecretStore::Outcome> KeychainSecretStore::enqueue(Kind kind, const QString& key,
                                                                           const QString& value) {
    auto outcome = std::make_shared<Outcome>();
    _queue.push_back(Job{kind, key, value, outcome});
    if (!_running) {
        // Set before the start, because a QCoro task runs at once up to its first suspension;
        // setting it afterwards could overwrite the reset made by a run that already ended.
        _running = true;
        spawn(runQueue());
    }
    return outcome;
}

QCoro::Task<void> KeychainSecretStore::runQueue() {
    const auto self = weak_from_this().lock(); // queued jobs keep the store alive
    while (!_queue.empty()) {
        // Taken off the queue before the wait, so enqueue() can add jobs meanwhile; the loop picks
        // them up.
        Job job = std::move(_queue.front());
        _queue.pop_front();
        co_await runJob(std::move(job));
        Q_EMIT jobDone();
    }
    // Cleared before the signal, since drain() tests this flag again when it wakes.
    _running = false;
    Q_EMIT queueEmpty();
}

QCoro::Task<void> KeychainSecretStore::runJob(Job job) {
    QKeychain::Job* kj = nullptr;
    switch (job.kind) {
    case Kind::Read:
        kj = new QKeychain::ReadPasswordJob(_service);
        break;
    case Kind::Write: {
        auto* write = new QKeychain::WritePasswordJob(_service);
        write->setTextData(job.value);
        kj = write;
        break;
    }
    case Kind::Remove:
        kj = new QKeychain::DeletePasswordJob(_service);
        break;
    }
    // The error and text are read after finished, so the job must not delete itself.
    kj->setAutoDelete(false);
    // Without a secure back end the job fails instead of storing the secret in plain text.
    kj->setInsecureFallback(false);
    kj->setKey(job.key);

    // Some back ends report a failure from inside start().
    auto finishedEarly = std::make_shared<bool>(false);
    const auto early =
        QObject::connect(kj, &QKeychain::Job::finished, kj, [finishedEarly] { *finishedEarly = true; });
    kj->start();
    // A signal emitted inside start() cannot be awaited afterwards; without this check such a job
    // would use up the whole limit and count as unanswered.
    bool finished = *finishedEarly;
    if (!finished)
        finished = (co_await qCoro(kj, &QKeychain::Job::finished, _jobLimit)).has_value();
    QObject::disconnect(early);

    Outcome& out = *job.outcome;
    if (!finished) {
        out.error = QStringLiteral("no answer within %1 ms").arg(_jobLimit.count());
        // It may still finish; it goes then.
        QObject::connect(kj, &QKeychain::Job::finished, kj, &QObject::deleteLater);
    } else {
        const QKeychain::Error error = kj->error();
        out.found = error == QKeychain::NoError;
        // A missing entry is a normal answer except for a write. Reading an absent key gives ok
        // true and found false, so read() returns nullopt; removing one counts as done.
        out.ok = out.found || (error == QKeychain::EntryNotFound && job.kind != Kind::Write);
        if (job.kind == Kind::Read && out.found)
            out.text = static_cast<QKeychain::ReadPasswordJob*>(kj)->textData();
        if (!out.ok)
            out.error = QStringLiteral("%1 (error %2)").arg(kj->errorString()).arg(static_cast<int>(error));
        kj->deleteLater();
    }
    out.done = true;
    // Failed reads are left out because read() throws them, and probe() reports its own write.
    if (!out.ok && job.kind != Kind::Read && job.key != QLatin1String(kProbeKey))
        Logger::e(QString::fromLatin1(kTag),
                  job.kind == Kind::Write ? QStringLiteral("保存凭据失败") : QStringLiteral("删除凭据失败"),
                  QStringLiteral("%1: %2").arg(job.key, out.error));
}

QCoro::Task<KeychainSecretStore::Outcome> KeychainSecretStore::waitFor(std::shared_ptr<Outcome> outcome) {
    const auto self = weak_from_this().lock();
    // jobDone fires for every job, so each waiter checks its own Outcome: the waiter for the third
    // queued job sleeps again after the first two. Testing first also covers a job that finished
    // inside enqueue().
    while (!outcome->done)
        co_await qCoro(this, &KeychainSecretStore::jobDone);
    co_return *outcome;
}

QCoro::Task<void> KeychainSecretStore::probe() {
    const Outcome out =
        co_await waitFor(enqueue(Kind::Write, QString::fromLatin1(kProbeKey), QStringLiteral("1")));
    if (!out.ok)
        throw SecretStoreError(
            QStringLiteral("credential store unavailable: %1").arg(out.error).toStdString());
    enqueue(Kind::Remove, QString::fromLatin1(kProbeKey));
}

QCoro::Task<std::optional<QString>> KeychainSecretStore::read(const QString& key) {
    // The reference may be gone once the coroutine has suspended; the copy is still needed for the
    // error text.
    const QString name = key;
    const Outcome out = co_await waitFor(enqueue(Kind::Read, name));
    if (!out.ok)
        throw SecretStoreError(QStringLiteral("cannot read %1: %2").arg(name, out.error).toStdString());
    if (!out.found)
        co_return std::nullopt;
    co_return out.text;
}

void KeychainSecretStore::write(const QString& key, const QString& value) {
    enqueue(Kind::Write, key, value);
}

void KeychainSecretStore::remove(const QString& key) {
    enqueue(Kind::Remove, key);
}

QCoro::Task<void> KeychainSecretStore::drain() {
    const auto self = weak_from_this().lock();
    // Loops because another waiter may have queued new work before this one resumes.
    while (_running)
        co_await qCoro(this, &KeychainSecretStore::queueEmpty);
}

} // namespace korva
