/*
 * Plays quoted audio by URL, tracks per key which place on screen shows as playing, and probes
 * durations on demand. A start in togglePlay() runs in steps: get the player, register with the
 * coordinator, move the URL to the new key, load, play. The state is checked again after each
 * wait, because stopAll(), the coordinator or another key may have changed it meanwhile. An end of
 * playback arrives as a player state and clears the key and the token. Durations take a separate
 * path through ensureDuration() and loadDuration() to storeDuration(), whose signal brings the
 * painters back.
 */
#include "views/chat/quote_audio_controller.h"

#include "live/audio_duration_helper.h"
#include "live/audio_player.h"
#include "live/mpv_audio_player.h"
#include "utils/async.h"
#include "utils/logger.h"
#include "views/chat/media_url_policy.h"

#include <QPointer>

#include <stdexcept>

namespace korva {

namespace {
const LogTag kQuoteAudioLog{QStringLiteral("Chat"), &lcViewsChat};
} // namespace

namespace {

// Keeps the player alive until its stop has run.
QCoro::Task<void> stopAndRelease(std::shared_ptr<AudioPlayer> player) {
    auto stopping = player->stop();
    co_await std::move(stopping);
}

} // namespace

// Parameters, not lambda captures: they live in the coroutine's frame.
QCoro::Task<void> QuoteAudioController::stopFromCoordinator(QuoteAudioController* self, WaitGuard alive,
                                                            QString url) {
    if (!alive)
        co_return;
    // The token goes first and without unregister(): the coordinator itself asks for this stop,
    // and a state change caused by stop() then finds no token to give back.
    self->_tokens.remove(url);
    if (auto player = self->_players.value(url)) {
        auto stopping = player->stop();
        co_await std::move(stopping);
    }
    if (alive)
        self->dropActive(url);
}

QuoteAudioController::QuoteAudioController(PlayerFactory factory, DurationProbe probe,
                                           AudioCoordinator* coordinator, QObject* parent)
    : QObject(parent)
    , _factory(std::move(factory))
    , _probe(std::move(probe))
    , _coordinator(coordinator ? coordinator : &AudioCoordinator::instance()) {
    if (!_factory)
        _factory = []() -> std::unique_ptr<AudioPlayer> { return MpvAudioPlayer::create(); };
    if (!_probe)
        _probe = [](QString url) { return AudioDurationHelper::getDuration(std::move(url)); };
}

QuoteAudioController::~QuoteAudioController() {
    stopAll();
}

std::optional<qint64> QuoteAudioController::cachedDuration(const QString& url) const {
    const qint64 ms = _durations.value(url, 0);
    return ms > 0 ? std::optional<qint64>(ms) : std::nullopt;
}

void QuoteAudioController::storeDuration(const QString& url, qint64 ms) {
    _durations.insert(url, ms);
    ++_durationTick;
    Q_EMIT changed();
}

QCoro::Task<std::optional<qint64>> QuoteAudioController::loadDuration(QString url) {
    if (url.isEmpty())
        co_return std::nullopt;
    // A stored zero counts as an answer too, so a URL that failed once is not probed again.
    if (_durations.contains(url))
        co_return cachedDuration(url);
    if (!MediaUrlPolicy::isAllowed(url)) {
        storeDuration(url, 0);
        co_return std::nullopt;
    }
    const WaitGuard alive = WaitGuard::of(this);
    ++_probesStarted;
    _probing.insert(url);
    std::optional<qint64> result;
    try {
        auto probing = _probe(url);
        result = co_await std::move(probing);
    } catch (const std::exception& error) {
        if (alive)
            Logger::e(kQuoteAudioLog, QStringLiteral("获取引用语音时长失败"), error);
        result.reset();
    }
    if (!alive)
        co_return std::nullopt;
    _probing.remove(url);
    storeDuration(url, result && *result > 0 ? *result : 0);
    co_return cachedDuration(url);
}

void QuoteAudioController::ensureDuration(const QString& url) {
    // loadDuration() looks only at stored results; the check for a running probe is here, so
    // repeated paints have to come through this method.
    if (url.isEmpty() || _durations.contains(url) || _probing.contains(url))
        return;
    spawn(loadDuration(url));
}

void QuoteAudioController::setPlaying(const QString& key, bool playing) {
    const bool was = _playing.value(key, false);
    _playing.insert(key, playing);
    // The flag is written before the signals, so a slot that asks isPlaying() gets the new value.
    // Writing the same value again emits nothing, and a key not seen before counts as false.
    if (was != playing) {
        Q_EMIT playingChanged(key, playing);
        Q_EMIT changed();
    }
}

void QuoteAudioController::dropActive(const QString& url) {
    const auto found = _activeKey.find(url);
    if (found == _activeKey.end())
        return;
    // The key is copied because erase() ends the iterator, and the entry goes before setPlaying()
    // so that slots already see the URL as unclaimed.
    const QString key = *found;
    _activeKey.erase(found);
    setPlaying(key, false);
}

void QuoteAudioController::releaseToken(const QString& url) {
    const auto found = _tokens.find(url);
    if (found == _tokens.end())
        return;
    const AudioToken token = *found;
    _tokens.erase(found);
    _coordinator->unregister(token);
}

std::shared_ptr<AudioPlayer> QuoteAudioController::playerFor(const QString& url) {
    if (auto found = _players.value(url))
        return found;
    std::unique_ptr<AudioPlayer> made = _factory();
    if (!made)
        throw std::runtime_error("audio playback is unavailable");
    // Deletion is deferred through deleteLater() because the last reference may go while the
    // player is still emitting a signal.
    std::shared_ptr<AudioPlayer> player(made.release(), [](AudioPlayer* p) { p->deleteLater(); });
    AudioPlayer* raw = player.get();
    // The handler holds the raw pointer, since a shared one kept in the player's own connection
    // would keep the player alive. Comparing it with the stored player ignores late states of one
    // that stopAll() has already let go.
    connect(raw, &AudioPlayer::stateChanged, this, [this, url, raw](AudioPlayer::State state) {
        // Whatever ends the sound (its end, an error, a stop from the player) ends "playing".
        if (state == AudioPlayer::State::loading || state == AudioPlayer::State::ready ||
            state == AudioPlayer::State::playing || _players.value(url).get() != raw)
            return;
        const QString key = _activeKey.value(url);
        // A load that fails is reported by the start itself; only a failure while the place
        // plays is logged here.
        if (state == AudioPlayer::State::failed && !key.isEmpty() && !_busy.contains(key))
            Logger::e(kQuoteAudioLog, QStringLiteral("播放语音失败"),
                      QStringLiteral("playback stopped with an error"));
        dropActive(url);
        releaseToken(url);
    });
    _players.insert(url, player);
    return player;
}

QCoro::Task<void> QuoteAudioController::togglePlay(QString url, QString key) {
    if (_busy.contains(key))
        co_return;
    _busy.insert(key);
    // The owner gone ends the work; stopAll() only makes the start fail.
    const WaitGuard alive = WaitGuard::of(this).round(_generation);

    if (isPlaying(key)) {
        releaseToken(url);
        if (auto player = _players.value(url)) {
            try {
                auto stopping = player->stop();
                co_await std::move(stopping);
            } catch (const std::exception& error) {
                if (alive.ownerAlive())
                    Logger::e(kQuoteAudioLog, QStringLiteral("播放语音失败"), error);
            }
        }
        if (!alive.ownerAlive())
            co_return;
        setPlaying(key, false);
        // Another key may have claimed the URL during the wait; its entry stays.
        if (_activeKey.value(url) == key)
            _activeKey.remove(url);
        _busy.remove(key);
        co_return;
    }

    try {
        if (!MediaUrlPolicy::isAllowed(url))
            throw std::invalid_argument("not a web address");
        std::shared_ptr<AudioPlayer> player = playerFor(url);
        // Whoever played before (here, in another body, the video page) stops first.
        AudioCoordinator::StopCallback stop = [this, ownerAlive = WaitGuard::of(this), url] {
            return stopFromCoordinator(this, ownerAlive, url);
        };
        auto registering = _coordinator->registerPlayer(std::move(stop));
        const AudioToken token = co_await std::move(registering);
        if (!alive.ownerAlive())
            co_return;
        // The players were released during the registration. The token is not in _tokens yet, so
        // the catch below could not give it back; that has to happen here.
        if (!alive || _players.value(url) != player) {
            _coordinator->unregister(token);
            throw std::runtime_error("released while starting");
        }
        _tokens.insert(url, token);
        // A place that played this URL before gives it up to this one.
        dropActive(url);
        // The flag goes up before loading, so the place shows as playing while the source is still
        // being fetched; a failure takes it back in the catch.
        setPlaying(key, true);
        _activeKey.insert(url, key);
        auto loading = player->setSource(MediaUrlPolicy::toAllowedUrl(url));
        co_await std::move(loading);
        if (!alive.ownerAlive())
            co_return;
        // Without this check a player that was stopped or handed to another key during the load
        // would start sounding anyway.
        if (!alive || _players.value(url) != player || _activeKey.value(url) != key)
            throw std::runtime_error("stopped while loading");
        player->play();
    } catch (const std::exception& error) {
        if (!alive.ownerAlive())
            co_return;
        Logger::e(kQuoteAudioLog, QStringLiteral("播放语音失败"), error);
        setPlaying(key, false);
        if (_activeKey.value(url) == key)
            _activeKey.remove(url);
        releaseToken(url);
    }
    if (alive.ownerAlive())
        _busy.remove(key);
}

void QuoteAudioController::toggle(const QString& url, const QString& key) {
    spawn(togglePlay(url, key));
}

void QuoteAudioController::stopAll() {
    // Advancing the generation first makes a start that is waiting fail at its next check. The map
    // is emptied before the players stop, so their state changes no longer match an entry and are
    // ignored.
    _generation.advance();
    const auto players = _players;
    _players.clear();
    for (const auto& player : players)
        spawn(stopAndRelease(player));
    // The keys are copied because setPlaying() writes to _playing while the loop runs.
    const auto flags = _playing.keys();
    for (const QString& key : flags)
        setPlaying(key, false);
    _activeKey.clear();
    for (const AudioToken& token : std::as_const(_tokens))
        _coordinator->unregister(token);
    _tokens.clear();
}

// Fractions of a second are cut and minutes are not split into hours: 65400 ms gives 65 s and
// "1:05", 3725000 ms gives 3725 s and "62:05".
QString QuoteAudioController::formatDuration(qint64 ms) {
    const qint64 totalSeconds = ms / 1000;
    const qint64 minutes = totalSeconds / 60;
    if (minutes == 0)
        return QStringLiteral("%1s").arg(totalSeconds);
    return QStringLiteral("%1:%2").arg(minutes).arg(totalSeconds % 60, 2, 10, QLatin1Char('0'));
}

} // namespace korva
