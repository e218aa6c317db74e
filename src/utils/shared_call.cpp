/*
 * Runs one call per key and lets every caller wait on its shared Completion. drive() holds the
 * state by shared_ptr, so the call can outlive the SharedCall.
 */
#include "utils/shared_call.h"

#include "utils/async.h"

#include <exception>

namespace korva {

QCoro::Task<void> SharedCall::join(const QString& key, const Start& start) {
    std::shared_ptr<Completion> done = _state->running.value(key);
    if (!done) {
        done = std::make_shared<Completion>();
        _state->running.insert(key, done);
        spawn(drive(_state, key, done, start()));
    }
    return waitFor(std::move(done));
}

QCoro::Task<void> SharedCall::drive(std::shared_ptr<State> state, QString key,
                                    std::shared_ptr<Completion> done, QCoro::Task<void> call) {
    std::exception_ptr failure;
    try {
        co_await std::move(call);
    } catch (...) {
        failure = std::current_exception();
    }
    // The key goes before the waiters are told, so one that joins again afterwards starts a new
    // call instead of finding the ended one.
    if (state->running.value(key) == done)
        state->running.remove(key);
    done->finish(failure);
}

QCoro::Task<void> SharedCall::waitFor(std::shared_ptr<Completion> done) {
    co_await done->wait();
    if (const std::exception_ptr failure = done->error())
        std::rethrow_exception(failure);
}

} // namespace korva
