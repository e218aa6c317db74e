#pragma once

// The full-window video player: opens the URL, waits for it to load and 100 ms more, then
// shows the picture at its aspect ratio (16:9 when none is known) with our own controls
// (play/pause, position, time, mute) and plays at once, without looping. Its sound counts as
// the one playing audio of the application: starting it stops a voice message, and starting
// a voice message pauses it. A page closed while the player loads releases it and builds
// nothing more. Only http and https URLs are opened.

#include "live/audio_coordinator.h"
#include "utils/wait_guard.h"
#include "views/chat/media_page.h"

#include <QMediaPlayer>
#include <QPointer>
#include <QTimer>

#include <memory>

class QAbstractButton;
class QAudioOutput;
class QLabel;
class QSlider;
class QVideoWidget;

namespace korva {

class KorvaActivitySpinner;

class FullScreenVideoPlayer : public MediaPage {
    Q_OBJECT
public:
    enum class Phase { initialising, ready, failed };
    static constexpr int kStartDelayMs = 100;

    static FullScreenVideoPlayer* open(QWidget* context, const QString& url,
                                       AudioCoordinator* coordinator = nullptr);

    FullScreenVideoPlayer(QWidget* window, QString url, AudioCoordinator* coordinator);
    ~FullScreenVideoPlayer() override;

    Phase phase() const { return _phase; }
    // The ratio the picture is shown at (valid once ready).
    double aspectRatio() const { return _ratio; }
    QMediaPlayer* player() const { return _player.get(); }
    QWidget* controls() const { return _controls; }
    QWidget* errorColumn() const { return _error; }
    KorvaActivitySpinner* spinner() const { return _spinner; }
    bool holdsAudio() const { return !_token.isNull(); }

    // The ratio shown for a reported one: 16:9 unless it is above 0.
    static double shownRatio(double reported);
    // "m:ss" of a position.
    static QString clock(qint64 ms);

    void togglePlayback();

protected:
    void release() override;
    void bodyResized() override;

private:
    void onStatus(QMediaPlayer::MediaStatus status);
    void onError(const QString& error);
    void becomeReady();
    void fail(const QString& error);
    void startPlaying();
    void claimAudio();
    void dropAudio();
    void refreshControls();
    static QCoro::Task<void> claim(FullScreenVideoPlayer* page, WaitGuard current,
                                   AudioCoordinator* coordinator);
    static QCoro::Task<void> pauseFromCoordinator(FullScreenVideoPlayer* page, WaitGuard alive);

    QString _url;
    AudioCoordinator* _coordinator;
    std::unique_ptr<QMediaPlayer> _player;
    std::unique_ptr<QAudioOutput> _audio;
    QVideoWidget* _video = nullptr;
    QWidget* _controls = nullptr;
    QAbstractButton* _playButton = nullptr;
    QAbstractButton* _muteButton = nullptr;
    QSlider* _seek = nullptr;
    QLabel* _time = nullptr;
    KorvaActivitySpinner* _spinner = nullptr;
    QWidget* _error = nullptr;
    QTimer _startDelay;
    Phase _phase = Phase::initialising;
    double _ratio = 16.0 / 9;
    bool _loaded = false;
    AudioToken _token;
    Generation _claimGeneration;
};

} // namespace korva
