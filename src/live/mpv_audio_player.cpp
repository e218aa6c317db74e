/*
 * Plays one http or https audio source at a time through a libmpv handle whose functions are
 * looked up at run time. Setting a source sends mpv a load command and suspends the caller on a
 * shared pending record. mpv's wake-up callback posts a drain to the player's own thread, where
 * events move the state on and settle that record. Two fields, the awaited start and the current
 * playlist entry id, tell events of the current source from those of an earlier one. Playback
 * starts only by a separate call once the source is ready.
 */
#include "live/mpv_audio_player.h"

#include "live/audio_backend.h"
#include "utils/completion.h"
#include "utils/wait_guard.h"

#include <mpv/client.h>

#include <QFile>
#include <QMetaObject>

#include <stdexcept>

namespace korva {

namespace {

// The functions of libmpv in use, resolved once from the library AudioBackend loaded.
struct MpvApi {
    decltype(&mpv_create) create = nullptr;
    decltype(&mpv_initialize) initialize = nullptr;
    decltype(&mpv_set_option_string) setOption = nullptr;
    decltype(&mpv_set_property_string) setProperty = nullptr;
    decltype(&mpv_get_property_string) getProperty = nullptr;
    decltype(&mpv_command) command = nullptr;
    decltype(&mpv_wait_event) waitEvent = nullptr;
    decltype(&mpv_set_wakeup_callback) setWakeup = nullptr;
    decltype(&mpv_terminate_destroy) destroy = nullptr;
    decltype(&mpv_free) free = nullptr;
    decltype(&mpv_error_string) errorString = nullptr;

    // One missing symbol makes the whole table unusable, so the rest of the code calls these
    // pointers without checking each one.
    bool complete() const {
        return create && initialize && setOption && setProperty && getProperty && command && waitEvent &&
               setWakeup && destroy && free && errorString;
    }

    static const MpvApi* get() {
        if (!AudioBackend::isAvailable())
            return nullptr;
        // Resolved once, on the first call that finds the backend available; a table left
        // incomplete then stays so, and later calls keep returning null.
        static const MpvApi api = [] {
            MpvApi a;
            auto resolve = [](auto& fn, const char* name) {
                // fn is a reference to the pointer, so the reference is stripped to get a type the
                // cast can produce.
                fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(AudioBackend::symbol(name));
            };
            resolve(a.create, "mpv_create");
            resolve(a.initialize, "mpv_initialize");
            resolve(a.setOption, "mpv_set_option_string");
            resolve(a.setProperty, "mpv_set_property_string");
            resolve(a.getProperty, "mpv_get_property_string");
            resolve(a.command, "mpv_command");
            resolve(a.waitEvent, "mpv_wait_event");
            resolve(a.setWakeup, "mpv_set_wakeup_callback");
            resolve(a.destroy, "mpv_terminate_destroy");
            resolve(a.free, "mpv_free");
            resolve(a.errorString, "mpv_error_string");
            return a;
        }();
        return api.complete() ? &api : nullptr;
    }
};

// Set last, over anything the caller passed.
const QList<QPair<QByteArray, QByteArray>>& fixedOptions() {
    static const QList<QPair<QByteArray, QByteArray>> options = {
        {"config", "no"},      {"load-scripts", "no"},
        {"ytdl", "no"},        {"load-unsafe-playlists", "no"},
        {"osc", "no"},         {"input-default-bindings", "no"},
        {"terminal", "no"},    {"video", "no"},
        {"vo", "null"},        {"idle", "yes"},
        {"tls-verify", "yes"},
    };
    return options;
}

} // namespace

// Held by both the player and the suspended setSource, so the outcome can still be read after the
// player is destroyed.
struct MpvAudioPlayer::Pending {
    std::shared_ptr<Completion> done = std::make_shared<Completion>();
    bool ok = false;
    QString error;
};

// Returns null when the library is unavailable, an option is refused or initialization fails. From
// the first refused option on, the && chain skips the remaining ones. Until the player is
// constructed the handle belongs to this function, which must destroy it on failure.
std::unique_ptr<MpvAudioPlayer> MpvAudioPlayer::create(const Options& options) {
    const MpvApi* api = MpvApi::get();
    if (!api)
        return nullptr;
    mpv_handle* handle = api->create();
    if (!handle)
        return nullptr;
    bool ok = true;
    for (const auto& [name, value] : options.extra)
        ok = ok && api->setOption(handle, name.constData(), value.constData()) >= 0;
    for (const auto& [name, value] : fixedOptions())
        ok = ok && api->setOption(handle, name.constData(), value.constData()) >= 0;
    // Applied after the caller's extra options, so this path replaces a tls-ca-file given there.
    if (!options.tlsCaFile.isEmpty())
        ok = ok &&
             api->setOption(handle, "tls-ca-file", QFile::encodeName(options.tlsCaFile).constData()) >= 0;
    if (!ok || api->initialize(handle) < 0) {
        api->destroy(handle);
        return nullptr;
    }
    return std::unique_ptr<MpvAudioPlayer>(new MpvAudioPlayer(handle));
}

MpvAudioPlayer::MpvAudioPlayer(mpv_handle* handle)
    : _handle(handle) {
    // Called on an mpv thread: only post to the UI thread. Nothing is posted after
    // mpv_terminate_destroy returned, and posts still queued go with this object.
    MpvApi::get()->setWakeup(
        _handle,
        [](void* self) {
            QMetaObject::invokeMethod(static_cast<MpvAudioPlayer*>(self), &MpvAudioPlayer::drainEvents,
                                      Qt::QueuedConnection);
        },
        this);
}

MpvAudioPlayer::~MpvAudioPlayer() {
    // Settled first so that a caller still waiting in setSource gets an error instead of waiting
    // forever.
    settle(false, QStringLiteral("player released"));
    const MpvApi* api = MpvApi::get();
    api->setWakeup(_handle, nullptr, nullptr);
    api->destroy(_handle);
}

QByteArray MpvAudioPlayer::property(const char* name) const {
    const MpvApi* api = MpvApi::get();
    char* value = api->getProperty(_handle, name);
    if (!value)
        return {};
    // mpv allocated the string, so it is copied and then released with mpv's own free.
    QByteArray out(value);
    api->free(value);
    return out;
}

QCoro::Task<void> MpvAudioPlayer::setSource(QUrl url) {
    if (!isPlayableUrl(url))
        throw std::invalid_argument("only http and https audio is played");
    // At most one load is pending: the previous waiter fails before the new record takes its
    // place.
    settle(false, QStringLiteral("replaced by another source"));
    const MpvApi* api = MpvApi::get();
    // Pause is set before the load, so the new source stays silent until play() lifts it.
    api->setProperty(_handle, "pause", "yes");
    // args points into this buffer, so it needs a name that outlives the command call.
    const QByteArray target = url.toEncoded();
    const char* args[] = {"loadfile", target.constData(), "replace", nullptr};
    const int rc = api->command(_handle, args);
    if (rc < 0) {
        setState(State::failed);
        throw std::runtime_error(std::string("mpv cannot load: ") + api->errorString(rc));
    }
    // From here until the next start event, end events are taken as the old source's. With entry 1
    // playing, a replace gives end(1), ignored; start(2), which sets _entry to 2; then loaded,
    // which makes the player ready.
    _awaitingStart = true;
    _entry = -1;
    auto pending = std::make_shared<Pending>();
    _pending = pending;
    setState(State::loading);
    auto waiting = Completion::waitOn(pending->done);
    co_await std::move(waiting);
    // This object may be gone by now: only the pending load is read.
    if (!pending->ok)
        throw std::runtime_error(pending->error.toStdString());
}

// Does nothing unless the state is ready, which only a finished load sets; after completed, failed
// or idle, a new setSource is needed.
void MpvAudioPlayer::play() {
    if (state() != State::ready)
        return;
    MpvApi::get()->setProperty(_handle, "pause", "no");
    setState(State::playing);
}

QCoro::Task<void> MpvAudioPlayer::stop() {
    settle(false, QStringLiteral("stopped before it loaded"));
    const char* args[] = {"stop", nullptr};
    MpvApi::get()->command(_handle, args);
    // With no start awaited and no entry, late events of the stopped source match nothing and
    // cannot change the idle state.
    _awaitingStart = false;
    _entry = -1;
    setState(State::idle);
    co_return;
}

void MpvAudioPlayer::settle(bool ok, const QString& error) {
    if (!_pending)
        return;
    // Taken out of the member first, so a nested settle finds nothing to do; the outcome is
    // written before finish() because the waiter reads it on resuming.
    const auto pending = std::move(_pending);
    _pending.reset();
    pending->ok = ok;
    pending->error = error;
    pending->done->finish();
}

void MpvAudioPlayer::drainEvents() {
    const MpvApi* api = MpvApi::get();
    // Bounded: the next wake-up picks up the rest.
    for (int i = 0; i < 256; ++i) {
        // A timeout of 0 polls without blocking. The event is valid only until the next wait call,
        // so it is handled at once.
        const mpv_event* event = api->waitEvent(_handle, 0);
        if (!event || event->event_id == MPV_EVENT_NONE)
            return;
        // Handling an event may lead to this player's destruction, so the guard is checked before
        // any member is used again.
        const WaitGuard alive = WaitGuard::of(this);
        onEvent(*event);
        if (!alive)
            return;
    }
    // Reached only after 256 events without an empty poll. With 300 queued, 44 are left for this
    // posted pass, and other work of the thread can run in between.
    QMetaObject::invokeMethod(this, &MpvAudioPlayer::drainEvents, Qt::QueuedConnection);
}

void MpvAudioPlayer::onEvent(const mpv_event& event) {
    switch (event.event_id) {
    case MPV_EVENT_START_FILE:
        if (_awaitingStart && event.data) {
            _entry = static_cast<const mpv_event_start_file*>(event.data)->playlist_entry_id;
            _awaitingStart = false;
        }
        break;
    case MPV_EVENT_FILE_LOADED:
        if (!_awaitingStart && _entry >= 0 && state() == State::loading) {
            // Ready before the waiting caller resumes, so that it can play at once.
            const WaitGuard alive = WaitGuard::of(this);
            setState(State::ready);
            if (alive)
                settle(true, {});
        }
        break;
    case MPV_EVENT_END_FILE: {
        const auto* end = static_cast<const mpv_event_end_file*>(event.data);
        if (!end || _awaitingStart || end->playlist_entry_id != _entry)
            break; // an earlier source ending
        _entry = -1;
        if (end->reason == MPV_END_FILE_REASON_ERROR) {
            settle(false,
                   QStringLiteral("mpv: ") + QString::fromUtf8(MpvApi::get()->errorString(end->error)));
            setState(State::failed);
        } else if (end->reason == MPV_END_FILE_REASON_EOF && state() == State::playing) {
            setState(State::completed);
        } else {
            settle(false, QStringLiteral("the source ended before it loaded"));
            setState(State::idle);
        }
        break;
    }
    default:
        break;
    }
}

} // namespace korva
