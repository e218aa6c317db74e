#pragma once

// The audio state of one chat body: one player per URL (created on first play, kept stopped
// until stopAll), a playing flag per place on screen (its key), the probed durations per URL
// and the link to the process-wide coordinator, so starting any audio stops whatever plays,
// here, in another chat body or in the video player.
//
// Painted bubbles ask for a duration on every paint: ensureDuration() starts at most one probe
// per URL (a pending set) and changed() tells the painters to repaint once it is stored.
// A player that stopAll released while it was still loading is never played afterwards (held
// by shared ownership, checked against a generation after every wait). UI thread only.

#include "live/audio_coordinator.h"
#include "utils/wait_guard.h"

#include <QCoroTask>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace korva {

class AudioPlayer;

class QuoteAudioController : public QObject {
    Q_OBJECT
public:
    using PlayerFactory = std::function<std::unique_ptr<AudioPlayer>()>;
    using DurationProbe = std::function<QCoro::Task<std::optional<qint64>>(QString url)>;

    // Empty arguments take the libmpv player, the process-wide probe and coordinator.
    explicit QuoteAudioController(PlayerFactory factory = {}, DurationProbe probe = {},
                                  AudioCoordinator* coordinator = nullptr, QObject* parent = nullptr);
    ~QuoteAudioController() override;

    // The playing flag of a place; false until it plays.
    bool isPlaying(const QString& key) const { return _playing.value(key, false); }
    bool isBusy(const QString& key) const { return _busy.contains(key); }

    // The stored duration of url in milliseconds; none when nothing or zero is stored.
    std::optional<qint64> cachedDuration(const QString& url) const;
    bool hasDurationFor(const QString& url) const { return _durations.contains(url); }
    // Probes and stores the duration of url (a failure stores zero); none for zero.
    QCoro::Task<std::optional<qint64>> loadDuration(QString url);
    // For painters: starts loadDuration(url) unless a duration is stored or a probe runs.
    void ensureDuration(const QString& url);

    // Stops url when key plays it, else plays it from the start under key.
    QCoro::Task<void> togglePlay(QString url, QString key);
    // The same, not awaited (a tap).
    void toggle(const QString& url, const QString& key);

    // Releases every player and clears every playing flag; durations stay.
    void stopAll();

    int durationTick() const { return _durationTick; }
    int probesStarted() const { return _probesStarted; }

    // The duration text of an audio player: "45s", "1:05", "10:00".
    static QString formatDuration(qint64 ms);

Q_SIGNALS:
    // A duration was stored or a playing flag changed: repaint.
    void changed();
    void playingChanged(const QString& key, bool playing);

private:
    static QCoro::Task<void> stopFromCoordinator(QuoteAudioController* self, WaitGuard alive, QString url);
    void setPlaying(const QString& key, bool playing);
    void dropActive(const QString& url);
    void releaseToken(const QString& url);
    std::shared_ptr<AudioPlayer> playerFor(const QString& url);
    void storeDuration(const QString& url, qint64 ms);

    PlayerFactory _factory;
    DurationProbe _probe;
    AudioCoordinator* _coordinator;
    QHash<QString, std::shared_ptr<AudioPlayer>> _players;
    QHash<QString, bool> _playing;      // key -> flag
    QHash<QString, QString> _activeKey; // url -> the key playing it
    QHash<QString, AudioToken> _tokens; // url -> coordinator token
    QHash<QString, qint64> _durations;  // url -> ms, 0 = probed without result
    QSet<QString> _probing;
    QSet<QString> _busy;
    Generation _generation; // advanced by stopAll
    int _durationTick = 0;
    int _probesStarted = 0;
};

} // namespace korva
