#pragma once

// An audio player on libmpv, loaded at run time (AudioBackend). Each player owns one mpv core,
// created without config files, scripts or the youtube-dl hook, audio only and with TLS
// certificates checked, so a message's URL can never make it run a downloader or a script.

#include "live/audio_player.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

#include <memory>

struct mpv_handle;
struct mpv_event;

namespace korva {

class MpvAudioPlayer : public AudioPlayer {
    Q_OBJECT
public:
    struct Options {
        // More mpv options (an audio output for tests, for instance); they cannot undo the
        // fixed safety options, which are set after them.
        QList<QPair<QByteArray, QByteArray>> extra;
        QString tlsCaFile; // extra certificate authorities; the system's are always trusted
    };

    // Null when libmpv is not loaded or refuses to start.
    static std::unique_ptr<MpvAudioPlayer> create(const Options& options = {});
    ~MpvAudioPlayer() override;

    QCoro::Task<void> setSource(QUrl url) override;
    void play() override;
    QCoro::Task<void> stop() override;

    // A property of the mpv core as text (empty when unavailable), for diagnostics.
    QByteArray property(const char* name) const;

private:
    struct Pending;
    explicit MpvAudioPlayer(mpv_handle* handle);
    void drainEvents();
    void onEvent(const mpv_event& event);
    void settle(bool ok, const QString& error);

    mpv_handle* _handle;
    std::shared_ptr<Pending> _pending;
    bool _awaitingStart = false; // a load was issued; the next started entry is ours
    qint64 _entry = -1;          // our entry in the mpv playlist
};

} // namespace korva
