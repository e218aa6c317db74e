// The audio state of a chat body: one probe per URL however often bubbles repaint, one player
// per URL shared by a message and its quotes, one audio in the whole application, and players
// released while loading never play.
#include "support/fake_audio_player.h"
#include "support/log_capture.h"
#include "views/chat/quote_audio_controller.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <functional>
#include <optional>

using namespace korva;

namespace {

bool waitForAudio(const std::function<bool()>& done, int ms = 5000) {
    QDeadlineTimer deadline(ms);
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return done();
}

class Player : public test::FakeAudioPlayer {
public:
    void complete() { setState(State::completed); }
    // The player's own end of the sound: an error, or a stop it made itself.
    void endWith(State state) { setState(state); }
};

struct Probes {
    int calls = 0;
    QHash<QString, qint64> answers; // missing: none
};

QCoro::Task<std::optional<qint64>> slowProbe(QString url, Probes* probes) {
    ++probes->calls;
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(30);
    auto fired = qCoro(&timer, &QTimer::timeout);
    co_await fired;
    if (!probes->answers.contains(url))
        co_return std::nullopt;
    co_return probes->answers.value(url);
}

struct Body {
    explicit Body(AudioCoordinator& coordinator, Probes* probes = nullptr) {
        QuoteAudioController::DurationProbe probe;
        if (probes)
            probe = [probes](QString url) { return slowProbe(std::move(url), probes); };
        audio = std::make_unique<QuoteAudioController>(
            [this]() -> std::unique_ptr<AudioPlayer> {
                auto p = std::make_unique<Player>();
                players.push_back(p.get());
                return p;
            },
            probe, &coordinator);
    }
    std::vector<QPointer<Player>> players;
    std::unique_ptr<QuoteAudioController> audio;
};

const QString kUrl = QStringLiteral("https://cdn.example.com/voice.ogg");
const QString kOther = QStringLiteral("https://cdn.example.com/other.m4a");

} // namespace

TEST(AudioDurationText, Table) {
    EXPECT_EQ(QuoteAudioController::formatDuration(45900), QStringLiteral("45s"));
    EXPECT_EQ(QuoteAudioController::formatDuration(65000), QStringLiteral("1:05"));
    EXPECT_EQ(QuoteAudioController::formatDuration(600000), QStringLiteral("10:00"));
    EXPECT_EQ(QuoteAudioController::formatDuration(750000), QStringLiteral("12:30"));
    EXPECT_EQ(QuoteAudioController::formatDuration(999), QStringLiteral("0s"));
}

// Every paint asks again; only the first ask of a URL probes. A failed probe stores zero for
// good; an address that is not a web address is never probed.
TEST(QuoteAudio, OneProbePerUrlHoweverOftenItIsAsked) {
    AudioCoordinator coordinator;
    Probes probes;
    probes.answers.insert(kUrl, 65000);
    Body body(coordinator, &probes);
    int changes = 0;
    QObject::connect(body.audio.get(), &QuoteAudioController::changed, [&] { ++changes; });
    for (int paint = 0; paint < 40; ++paint) {
        body.audio->ensureDuration(kUrl);
        body.audio->ensureDuration(kOther);
        body.audio->ensureDuration(QStringLiteral("file:///tmp/x.ogg"));
    }
    EXPECT_EQ(probes.calls, 2);
    ASSERT_TRUE(
        waitForAudio([&] { return body.audio->hasDurationFor(kUrl) && body.audio->hasDurationFor(kOther); }));
    EXPECT_EQ(body.audio->cachedDuration(kUrl), 65000);
    EXPECT_EQ(body.audio->cachedDuration(kOther), std::nullopt);
    EXPECT_EQ(body.audio->cachedDuration(QStringLiteral("file:///tmp/x.ogg")), std::nullopt);
    EXPECT_EQ(body.audio->durationTick(), 3);
    EXPECT_GE(changes, 3);
    for (int paint = 0; paint < 10; ++paint)
        body.audio->ensureDuration(kOther);
    QCoreApplication::processEvents();
    EXPECT_EQ(probes.calls, 2);
}

// A second tap while the first is still starting is ignored; the audio plays once.
TEST(QuoteAudio, SecondTapWhileStartingIsIgnored) {
    AudioCoordinator coordinator;
    Body body(coordinator);
    body.audio->toggle(kUrl, QStringLiteral("m1"));
    body.audio->toggle(kUrl, QStringLiteral("m1"));
    EXPECT_TRUE(body.audio->isBusy(QStringLiteral("m1")));
    ASSERT_TRUE(waitForAudio([&] { return !body.audio->isBusy(QStringLiteral("m1")); }));
    ASSERT_EQ(body.players.size(), 1u);
    EXPECT_EQ(body.players[0]->plays, 1);
    EXPECT_TRUE(body.audio->isPlaying(QStringLiteral("m1")));
    // Stop, then completion of a later play turns the glyph back and frees the coordinator.
    body.audio->toggle(kUrl, QStringLiteral("m1"));
    ASSERT_TRUE(waitForAudio([&] { return !body.audio->isBusy(QStringLiteral("m1")); }));
    EXPECT_FALSE(body.audio->isPlaying(QStringLiteral("m1")));
    EXPECT_TRUE(coordinator.current().isNull());
    body.audio->toggle(kUrl, QStringLiteral("m1"));
    ASSERT_TRUE(waitForAudio([&] { return body.players[0]->plays == 2; }));
    body.players[0]->complete();
    EXPECT_FALSE(body.audio->isPlaying(QStringLiteral("m1")));
    EXPECT_TRUE(coordinator.current().isNull());
}

// A player that fails or stops by itself after it started leaves "playing": the glyph turns
// back, the application's audio slot is free, a failure is logged, and the next tap plays.
TEST(QuoteAudio, PlayingFollowsTheEndsThePlayerReports) {
    for (const auto end : {AudioPlayer::State::failed, AudioPlayer::State::idle}) {
        SCOPED_TRACE(end == AudioPlayer::State::failed ? "failed" : "idle");
        // Before the body: its controller reports its last flag while it goes.
        test::LogCapture log;
        QList<bool> flags;
        AudioCoordinator coordinator;
        Body body(coordinator);
        QObject::connect(body.audio.get(), &QuoteAudioController::playingChanged,
                         [&](const QString&, bool on) { flags.append(on); });
        body.audio->toggle(kUrl, QStringLiteral("m1"));
        ASSERT_TRUE(waitForAudio([&] { return !body.players.empty() && body.players[0]->plays == 1; }));
        ASSERT_TRUE(waitForAudio([&] { return !body.audio->isBusy(QStringLiteral("m1")); }));
        ASSERT_TRUE(body.audio->isPlaying(QStringLiteral("m1")));
        body.players[0]->endWith(end);
        EXPECT_FALSE(body.audio->isPlaying(QStringLiteral("m1")));
        EXPECT_EQ(flags, (QList<bool>{true, false}));
        EXPECT_TRUE(coordinator.current().isNull());
        const bool logged = std::any_of(log.records().cbegin(), log.records().cend(), [](const LogRecord& r) {
            return r.text.contains(QStringLiteral("播放语音失败"));
        });
        EXPECT_EQ(logged, end == AudioPlayer::State::failed);
        // The next tap plays it again from the start, on the same player.
        body.audio->toggle(kUrl, QStringLiteral("m1"));
        ASSERT_TRUE(waitForAudio([&] { return body.players[0]->plays == 2; }));
        EXPECT_TRUE(body.audio->isPlaying(QStringLiteral("m1")));
        EXPECT_EQ(body.players.size(), 1u);
    }
}

// A message and its quote share the URL's player: the quote takes it over and restarts it.
TEST(QuoteAudio, MessageAndQuoteShareOnePlayer) {
    AudioCoordinator coordinator;
    Body body(coordinator);
    const QString quoteKey = QStringLiteral("m2_") + kUrl;
    body.audio->toggle(kUrl, QStringLiteral("m1"));
    ASSERT_TRUE(waitForAudio([&] { return !body.players.empty() && body.players[0]->plays == 1; }));
    body.audio->toggle(kUrl, quoteKey);
    ASSERT_TRUE(waitForAudio([&] { return body.players[0]->plays == 2; }));
    EXPECT_EQ(body.players.size(), 1u);
    EXPECT_FALSE(body.audio->isPlaying(QStringLiteral("m1")));
    EXPECT_TRUE(body.audio->isPlaying(quoteKey));
}

// Starting audio in one chat body stops the one playing in another.
TEST(QuoteAudio, OneAudioAcrossChatBodies) {
    AudioCoordinator coordinator;
    Body pane(coordinator);
    Body page(coordinator);
    pane.audio->toggle(kUrl, QStringLiteral("a"));
    ASSERT_TRUE(waitForAudio([&] { return !pane.players.empty() && pane.players[0]->plays == 1; }));
    page.audio->toggle(kOther, QStringLiteral("b"));
    ASSERT_TRUE(waitForAudio([&] { return !page.players.empty() && page.players[0]->plays == 1; }));
    EXPECT_FALSE(pane.audio->isPlaying(QStringLiteral("a")));
    EXPECT_GE(pane.players[0]->stops, 1);
    EXPECT_EQ(pane.players[0]->state(), AudioPlayer::State::idle);
    EXPECT_TRUE(page.audio->isPlaying(QStringLiteral("b")));
}

// stopAll during a load: the released player is never played, and nothing holds the slot.
TEST(QuoteAudio, PlayerReleasedWhileLoadingNeverPlays) {
    AudioCoordinator coordinator;
    Body body(coordinator);
    body.audio->toggle(kUrl, QStringLiteral("m1"));
    ASSERT_TRUE(waitForAudio(
        [&] { return !body.players.empty() && body.players[0]->state() == AudioPlayer::State::loading; }));
    QPointer<Player> first = body.players[0];
    body.audio->stopAll();
    ASSERT_TRUE(waitForAudio([&] { return !body.audio->isBusy(QStringLiteral("m1")); }));
    QCoreApplication::processEvents();
    EXPECT_TRUE(!first || first->plays == 0);
    EXPECT_FALSE(body.audio->isPlaying(QStringLiteral("m1")));
    EXPECT_TRUE(coordinator.current().isNull());
    // A new tap makes a new player.
    body.audio->toggle(kUrl, QStringLiteral("m1"));
    ASSERT_TRUE(waitForAudio(
        [&] { return body.players.size() == 2 && body.players[1] && body.players[1]->plays == 1; }));
}

// A non-web address is never handed to a player.
TEST(QuoteAudio, NonWebAddressIsNotPlayed) {
    AudioCoordinator coordinator;
    Body body(coordinator);
    body.audio->toggle(QStringLiteral("file:///etc/hostname"), QStringLiteral("m1"));
    ASSERT_TRUE(waitForAudio([&] { return !body.audio->isBusy(QStringLiteral("m1")); }));
    EXPECT_TRUE(body.players.empty());
    EXPECT_FALSE(body.audio->isPlaying(QStringLiteral("m1")));
}
