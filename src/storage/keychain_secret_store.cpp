/*
 * Turns reads, writes and removals of secrets into queued QtKeychain jobs. Each call gets a shared
 * result record, which the queue loop fills in and marks done; a caller that needs the result
 * waits on that mark. A read and the trial write throw on failure, while other writes and removals
 * return at once and leave a failure to the log. On Linux the trial write is preceded by D-Bus
 * calls made outside the queue.
 */
#include "storage/keychain_secret_store.h"

#include "utils/async.h"
#include "utils/logger.h"
#include "utils/signal_within.h"

#include <QCoroSignal>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusVariant>

#include <qt6keychain/keychain.h>

namespace korva {

namespace {
const LogTag kKeychainTag{QStringLiteral("KeychainSecretStore"), &lcStorageKeychain};

enum class Presence { absent, silent, answers };

// The reply to a call, or none when there was none within limit.
QCoro::Task<std::optional<QDBusMessage>> callWithin(QDBusConnection bus, QDBusMessage call,
                                                    std::chrono::milliseconds limit) {
    // The bus call carries its own timeout, and the wait below lasts 100 ms longer (3100 ms for a
    // limit of 3000), so the bus normally reports the timeout first.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, static_cast<int>(limit.count())));
    if (!watcher->isFinished())
        co_await signalWithin(watcher, &QDBusPendingCallWatcher::finished,
                              limit + std::chrono::milliseconds(100));
    std::optional<QDBusMessage> reply;
    // Only a NoReply error counts as no answer; another error is returned as a reply, so callers
    // must check the message type.
    if (watcher->isFinished() && !(watcher->isError() && watcher->error().type() == QDBusError::NoReply))
        reply = watcher->reply();
    watcher->deleteLater();
    co_return reply;
}

// Whether the session bus has a Secret Service, and whether it answers a plain question.
QCoro::Task<Presence> secretServicePresence(std::chrono::milliseconds limit) {
#if defined(Q_OS_LINUX)
    const QString name = QStringLiteral("org.freedesktop.secrets");
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        co_return Presence::absent;
    const auto busCall = [](const char* method) {
        return QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
            QStringLiteral("org.freedesktop.DBus"), QString::fromLatin1(method));
    };
    QDBusMessage hasOwner = busCall("NameHasOwner");
    hasOwner << name;
    const auto owner = co_await callWithin(bus, hasOwner, limit);
    bool exists = owner && owner->type() == QDBusMessage::ReplyMessage && !owner->arguments().isEmpty() &&
                  owner->arguments().first().toBool();
    // A service that is not running yet has no owner, but the bus may still be able to start it.
    if (!exists) {
        const auto activatable = co_await callWithin(bus, busCall("ListActivatableNames"), limit);
        exists = activatable && activatable->type() == QDBusMessage::ReplyMessage &&
                 !activatable->arguments().isEmpty() &&
                 activatable->arguments().first().toStringList().contains(name);
    }
    if (!exists)
        co_return Presence::absent;
    // Starts it when it is only activatable; any answer, an error included, is an answer.
    QDBusMessage get = QDBusMessage::createMethodCall(name, QStringLiteral("/org/freedesktop/secrets"),
                                                      QStringLiteral("org.freedesktop.DBus.Properties"),
                                                      QStringLiteral("Get"));
    get << QStringLiteral("org.freedesktop.Secret.Service") << QStringLiteral("Collections");
    co_return (co_await callWithin(bus, get, limit)) ? Presence::answers : Presence::silent;
#else
    // Without this check the probe goes straight to its trial write.
    Q_UNUSED(limit)
    co_return Presence::answers;
#endif
}
} // namespace

KeychainSecretStore::KeychainSecretStore(QString service, std::chrono::milliseconds jobLimit)
    : _service(std::move(service))
    , _jobLimit(jobLimit) {}

KeychainSecretStore::~KeychainSecretStore() = default;

std::shared_ptr<KeychainSecretStore::Outcome>
KeychainSecretStore::enqueue(Kind kind, const QString& key, const QString& value, bool limited) {
    auto outcome = std::make_shared<Outcome>();
    _queue.push_back(Job{kind, key, value, outcome, limited});
    // The flag is set before the loop is spawned, so a job added while it runs joins the queue
    // instead of starting a second loop beside it.
    if (!_running) {
        _running = true;
        spawn(runQueue());
    }
    return outcome;
}

QCoro::Task<void> KeychainSecretStore::runQueue() {
    const auto self = weak_from_this().lock(); // queued jobs keep the store alive
    while (!_queue.empty()) {
        // The job leaves the queue before it runs, so jobs appended during the wait cannot disturb
        // it; the loop picks them up afterwards.
        Job job = std::move(_queue.front());
        _queue.pop_front();
        co_await runJob(std::move(job));
        Q_EMIT jobDone();
    }
    // Cleared before the signal, because drain() checks the flag again when the signal wakes it.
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
    // The job's result is read after it has finished, so it must not delete itself; both outcomes
    // below arrange its deletion.
    kj->setAutoDelete(false);
    // With the fallback allowed, QtKeychain could keep the secret in plain text when no secure
    // back end is available.
    kj->setInsecureFallback(false);
    kj->setKey(job.key);

    // Some back ends report a failure from inside start().
    auto finishedEarly = std::make_shared<bool>(false);
    const auto early =
        QObject::connect(kj, &QKeychain::Job::finished, kj, [finishedEarly] { *finishedEarly = true; });
    kj->start();
    bool finished = *finishedEarly;
    if (!finished && job.limited)
        finished = co_await signalWithin(kj, &QKeychain::Job::finished, _jobLimit);
    else if (!finished) {
        co_await qCoro(kj, &QKeychain::Job::finished);
        finished = true;
    }
    QObject::disconnect(early);

    Outcome& out = *job.outcome;
    // An unanswered job keeps ok false and the queue moves on, so one stuck request holds up later
    // ones for no longer than the limit.
    if (!finished) {
        out.error = QStringLiteral("no answer within %1 ms").arg(_jobLimit.count());
        // It may still finish; it goes then.
        QObject::connect(kj, &QKeychain::Job::finished, kj, &QObject::deleteLater);
    } else {
        const QKeychain::Error error = kj->error();
        out.found = error == QKeychain::NoError;
        // A missing entry is a success for a read (ok true, found false) and for a removal, whose
        // goal is already met; for a write it is a failure.
        out.ok = out.found || (error == QKeychain::EntryNotFound && job.kind != Kind::Write);
        if (job.kind == Kind::Read && out.found)
            out.text = static_cast<QKeychain::ReadPasswordJob*>(kj)->textData();
        if (!out.ok)
            out.error = QStringLiteral("%1 (error %2)").arg(kj->errorString()).arg(static_cast<int>(error));
        kj->deleteLater();
    }
    out.done = true;
    // Failed reads are left out because read() throws them with the same text, and the trial entry
    // is left out as well.
    if (!out.ok && job.kind != Kind::Read && job.key != QLatin1String(kProbeKey))
        Logger::e(kKeychainTag,
                  job.kind == Kind::Write ? QStringLiteral("保存凭据失败") : QStringLiteral("删除凭据失败"),
                  QStringLiteral("%1: %2").arg(job.key, out.error));
}

QCoro::Task<KeychainSecretStore::Outcome> KeychainSecretStore::waitFor(std::shared_ptr<Outcome> outcome) {
    const auto self = weak_from_this().lock();
    // jobDone fires for every job, not just this one, so the record is checked after each signal:
    // a read queued behind two writes wakes three times.
    while (!outcome->done)
        co_await qCoro(this, &KeychainSecretStore::jobDone);
    co_return *outcome;
}

QCoro::Task<void> KeychainSecretStore::probe() {
    const auto self = weak_from_this().lock();
    switch (co_await secretServicePresence(_jobLimit)) {
    case Presence::absent:
        throw SecretStoreError("credential store unavailable: no Secret Service on the session bus");
    case Presence::silent:
        throw SecretStoreError(QStringLiteral("credential store unavailable: no answer within %1 ms")
                                   .arg(_jobLimit.count())
                                   .toStdString());
    case Presence::answers:
        break;
    }
    const Outcome out = co_await waitFor(
        enqueue(Kind::Write, QString::fromLatin1(kProbeKey), QStringLiteral("1"), /*limited=*/false));
    if (!out.ok)
        throw SecretStoreError(
            QStringLiteral("credential store unavailable: %1").arg(out.error).toStdString());
    // Queued but not awaited, so probe() can complete before the trial entry is gone.
    enqueue(Kind::Remove, QString::fromLatin1(kProbeKey));
}

QCoro::Task<std::optional<QString>> KeychainSecretStore::read(const QString& key) {
    // Copied because the caller's string may be gone by the time the coroutine resumes and builds
    // the error text.
    const QString name = key;
    const Outcome out = co_await waitFor(enqueue(Kind::Read, name));
    if (!out.ok)
        throw SecretStoreError(QStringLiteral("cannot read %1: %2").arg(name, out.error).toStdString());
    if (!out.found)
        co_return std::nullopt;
    co_return out.text;
}

void KeychainSecretStore::write(const QString& key, const QString& value) {
    // The result record is dropped, so a failure shows up only in the log line written by
    // runJob().
    enqueue(Kind::Write, key, value);
}

void KeychainSecretStore::remove(const QString& key) {
    enqueue(Kind::Remove, key);
}

QCoro::Task<void> KeychainSecretStore::drain() {
    const auto self = weak_from_this().lock();
    // Returns at once when idle. Changes added during the wait prolong it, since the loop ends
    // only on an empty queue.
    while (_running)
        co_await qCoro(this, &KeychainSecretStore::queueEmpty);
}

} // namespace korva
