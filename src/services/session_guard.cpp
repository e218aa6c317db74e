#include "services/session_guard.h"

#include "core/loading_overlay_host.h"
#include "l10n/app_translations.h"
#include "services/mqtt_service.h"
#include "services/storage/storage_service.h"
#include "utils/async.h"
#include "utils/logger.h"

#include <coroutine>
#include <exception>
#include <stdexcept>
#include <utility>
#include <vector>

namespace korva {

namespace {
std::function<void()>& brokerDisconnectHook() {
    static std::function<void()> hook;
    return hook;
}

SessionGuard::LogoutHook& teardownHook() {
    static SessionGuard::LogoutHook hook;
    return hook;
}

QCoro::Task<void> runTeardown() {
    // Copied: a teardown replaced while it runs stays alive until it has finished.
    const auto teardown = teardownHook();
    if (!teardown)
        throw std::logic_error("no session teardown set");
    co_await teardown();
}
} // namespace

// One forced logout as its callers wait for it: they resume, in the order they came, when it
// has finished, and see its failure if it failed.
class SessionGuard::Run {
public:
    void finish(std::exception_ptr error) {
        _finished = true;
        _error = std::move(error);
        const auto waiters = std::exchange(_waiters, {});
        for (const auto handle : waiters)
            handle.resume();
    }

    auto wait() {
        struct Awaiter {
            Run* run;
            bool await_ready() const noexcept { return run->_finished; }
            void await_suspend(std::coroutine_handle<> handle) { run->_waiters.push_back(handle); }
            void await_resume() const {
                if (run->_error)
                    std::rethrow_exception(run->_error);
            }
        };
        return Awaiter{this};
    }

private:
    bool _finished = false;
    std::exception_ptr _error;
    std::vector<std::coroutine_handle<>> _waiters;
};

std::shared_ptr<SessionGuard> SessionGuard::instance() {
    static const std::shared_ptr<SessionGuard> guard =
        std::make_shared<SessionGuard>(&runTeardown, &SessionGuard::_storageLoggedOut, &SessionGuard::_toast);
    return guard;
}

void SessionGuard::install() {
    SessionGuardHook::setInstance(instance());
}

SessionGuard::SessionGuard(LogoutHook logoutHook, LoggedOutHook loggedOutHook, ToastHook toastHook)
    : _logoutHook(std::move(logoutHook))
    , _loggedOutHook(std::move(loggedOutHook))
    , _toastHook(std::move(toastHook)) {}

SessionGuard::~SessionGuard() = default;

bool SessionGuard::_storageLoggedOut() {
    try {
        const auto token = StorageService::readString(QString::fromLatin1(StorageService::kAuthToken));
        return !token || token->trimmed().isEmpty();
    } catch (const std::exception&) {
        // A value that is not a text is no usable session, but it is not "signed out" either:
        // the logout clears it.
        return false;
    }
}

void SessionGuard::_toast(const QString& key) {
    LoadingOverlayHost::instance().showToast(AppTranslations::tr(key));
}

QCoro::Task<void> SessionGuard::invalidate(int code, bool notify) {
    if (_loggedOutHook())
        co_return;
    if (const auto running = _runningLogout) {
        co_await running->wait();
        co_return;
    }
    if (notify)
        _toastHook(code == 301 ? QStringLiteral("error_device_conflict")
                               : QStringLiteral("error_token_expired"));
    // Set before the logout's first step runs: every later call in this turn joins it, and
    // once the token is gone they return at once.
    auto run = std::make_shared<Run>();
    _runningLogout = run;
    spawn(drive(run));
    co_await run->wait();
}

QCoro::Task<void> SessionGuard::drive(std::shared_ptr<Run> run) {
    std::exception_ptr failure;
    try {
        co_await _logoutHook();
    } catch (...) {
        failure = std::current_exception();
    }
    if (_runningLogout == run)
        _runningLogout.reset();
    run->finish(failure);
}

void SessionGuard::setBrokerDisconnect(std::function<void()> disconnect) {
    brokerDisconnectHook() = std::move(disconnect);
}

void SessionGuard::setTeardown(LogoutHook teardown) {
    teardownHook() = std::move(teardown);
}

void SessionGuard::disconnectBroker() {
    if (const auto disconnect = brokerDisconnectHook())
        disconnect();
    else
        MqttService::instance().disconnect();
}

} // namespace korva
