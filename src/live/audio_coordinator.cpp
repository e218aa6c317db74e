#include "live/audio_coordinator.h"

#include "utils/completion.h"

#include <QTimer>

namespace korva {

namespace {

// Lets the next registration go on a later turn of the event loop: by then the caller of this
// one has its token and has started its playback, which the next one must be able to stop.
struct TurnRelease {
    std::shared_ptr<Completion> turn;
    ~TurnRelease() {
        auto signal = turn;
        QTimer::singleShot(0, signal.get(), [signal] { signal->finish(); });
    }
};

} // namespace

AudioCoordinator::AudioCoordinator() = default;
AudioCoordinator::~AudioCoordinator() = default;

AudioCoordinator& AudioCoordinator::instance() {
    static AudioCoordinator coordinator;
    return coordinator;
}

QCoro::Task<AudioToken> AudioCoordinator::registerPlayer(StopCallback stop) {
    const auto previous = _lastInLine;
    const auto mine = std::make_shared<Completion>();
    _lastInLine = mine;
    const TurnRelease release{mine};

    if (previous && !previous->isDone()) {
        auto waiting = Completion::waitOn(previous);
        co_await std::move(waiting);
    }
    if (_stop) {
        // Cleared first: an error of the old callback leaves nobody holding.
        StopCallback old = std::move(_stop);
        _stop = nullptr;
        _token = AudioToken();
        auto stopping = old();
        co_await std::move(stopping);
    }
    _token = AudioToken(++_issued);
    _stop = std::move(stop);
    co_return _token;
}

void AudioCoordinator::unregister(const AudioToken& token) {
    if (token.isNull() || !(token == _token))
        return;
    _token = AudioToken();
    _stop = nullptr;
}

} // namespace korva
