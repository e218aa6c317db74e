#pragma once

// One audio player: a source URL, play, stop. Playback runs elsewhere; every call and every
// state change happens on the UI thread.

#include <QCoroTask>
#include <QObject>
#include <QUrl>

namespace korva {

class AudioPlayer : public QObject {
    Q_OBJECT
public:
    enum class State { idle, loading, ready, playing, completed, failed };
    Q_ENUM(State)

    using QObject::QObject;

    State state() const { return _state; }

    // Loads url paused, ready to play; throws when it cannot be loaded or a stop comes first.
    // Only http and https URLs are taken.
    virtual QCoro::Task<void> setSource(QUrl url) = 0;
    // Starts the loaded source; does nothing when none is loaded.
    virtual void play() = 0;
    // Stops playback or a load in progress.
    virtual QCoro::Task<void> stop() = 0;

    static bool isPlayableUrl(const QUrl& url) {
        return url.isValid() &&
               (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https")) &&
               !url.host().isEmpty();
    }

Q_SIGNALS:
    void stateChanged(korva::AudioPlayer::State state);

protected:
    void setState(State state) {
        if (_state == state)
            return;
        _state = state;
        Q_EMIT stateChanged(state);
    }

private:
    State _state = State::idle;
};

} // namespace korva
