#pragma once

// An audio player without sound: a load takes loadDelay, a stop takes stopDelay, and every call
// is counted, so tests can tell which players play.

#include "live/audio_player.h"
#include "utils/completion.h"

#include <QPointer>
#include <QTimer>

#include <chrono>
#include <memory>
#include <stdexcept>

namespace korva::test {

class FakeAudioPlayer : public AudioPlayer {
public:
    std::chrono::milliseconds loadDelay{10};
    std::chrono::milliseconds stopDelay{0};
    int stops = 0;
    int plays = 0;

    QCoro::Task<void> setSource(QUrl url) override {
        if (!isPlayableUrl(url))
            throw std::invalid_argument("not playable");
        cancelLoad();
        auto load = std::make_shared<Load>();
        _load = load;
        setState(State::loading);
        // The player may be gone by then (released while loading): the load alone keeps the
        // timer's context alive.
        QTimer::singleShot(loadDelay, load->done.get(), [self = QPointer<FakeAudioPlayer>(this), this, load] {
            if (!self || _load != load)
                return;
            _load.reset();
            load->ok = true;
            setState(State::ready);
            load->done->finish();
        });
        auto waiting = Completion::waitOn(load->done);
        co_await std::move(waiting);
        if (!load->ok)
            throw std::runtime_error("stopped before it loaded");
    }

    void play() override {
        if (state() != State::ready)
            return;
        ++plays;
        setState(State::playing);
    }

    QCoro::Task<void> stop() override {
        ++stops;
        cancelLoad();
        setState(State::idle);
        if (stopDelay.count() > 0) {
            QTimer timer;
            timer.setSingleShot(true);
            timer.start(stopDelay);
            auto waiting = qCoro(&timer, &QTimer::timeout);
            co_await waiting;
        }
    }

private:
    struct Load {
        std::shared_ptr<Completion> done = std::make_shared<Completion>();
        bool ok = false;
    };
    void cancelLoad() {
        if (!_load)
            return;
        const auto load = std::move(_load);
        _load.reset();
        load->done->finish();
    }
    std::shared_ptr<Load> _load;
};

} // namespace korva::test
