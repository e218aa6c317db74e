// One audio at a time: the coordinator with players that only count, and with real libmpv
// players (no sound device: the null audio output) fed by a loopback HTTPS server.
#include "live/audio_backend.h"
#include "live/audio_coordinator.h"
#include "live/mpv_audio_player.h"

#include "kit/fake_media_server.h"
#include "support/ci.h"
#include "support/fake_audio_player.h"
#include "support/mpv_test_support.h"
#include "support/task_runner.h"

#include <QTimer>

#include <gtest/gtest.h>

#include <stdexcept>

using namespace std::chrono_literals;

namespace korva {
namespace {

using test::FakeAudioPlayer;
using test::FakeMediaServer;
using test::runTask;
using test::waitUntil;

QCoro::Task<void> noStop() {
    co_return;
}

QCoro::Task<void> logStop(QStringList* log, QString name, std::chrono::milliseconds delay) {
    log->append(name + QStringLiteral(" stopping"));
    if (delay.count() > 0) {
        QTimer timer;
        timer.setSingleShot(true);
        timer.start(delay);
        auto waiting = qCoro(&timer, &QTimer::timeout);
        co_await waiting;
    }
    log->append(name + QStringLiteral(" stopped"));
}

AudioCoordinator::StopCallback logging(QStringList* log, const QString& name,
                                       std::chrono::milliseconds delay = 0ms) {
    return [log, name, delay] { return logStop(log, name, delay); };
}

QCoro::Task<void> failingStop() {
    throw std::runtime_error("player gone");
    co_return;
}

QCoro::Task<AudioToken> registerLogged(AudioCoordinator* c, AudioCoordinator::StopCallback stop,
                                       QStringList* log, QString name) {
    auto registering = c->registerPlayer(std::move(stop));
    const AudioToken token = co_await std::move(registering);
    log->append(name + QStringLiteral(" holds"));
    co_return token;
}

QCoro::Task<void> stopPlayer(AudioPlayer* player, std::chrono::milliseconds delay) {
    if (delay.count() > 0) {
        QTimer timer;
        timer.setSingleShot(true);
        timer.start(delay);
        auto waiting = qCoro(&timer, &QTimer::timeout);
        co_await waiting;
    }
    auto stopping = player->stop();
    co_await std::move(stopping);
}

// What the chat view does on a tap: take the slot, then load and play. A stop delay stands for
// a player that takes its time to stop (a fade-out).
QCoro::Task<void> startPlaying(AudioCoordinator* c, AudioPlayer* player, QUrl url,
                               std::chrono::milliseconds stopDelay = 0ms) {
    auto registering = c->registerPlayer([player, stopDelay] { return stopPlayer(player, stopDelay); });
    co_await std::move(registering);
    auto loading = player->setSource(url);
    try {
        co_await std::move(loading);
    } catch (const std::exception&) {
        co_return; // stopped before it loaded: shown as stopped
    }
    player->play();
}

void settle(std::chrono::milliseconds d) {
    waitUntil([] { return false; }, d);
}

// A registration on an empty coordinator completes at once with a fresh token.
TEST(AudioCoordinator, EmptyRegistersAtOnce) {
    AudioCoordinator c;
    auto first = c.registerPlayer(noStop);
    ASSERT_TRUE(first.isReady());
    const AudioToken a = runTask(std::move(first));
    EXPECT_FALSE(a.isNull());
    EXPECT_EQ(c.current(), a);
}

// The holder's callback runs exactly once, and completes, before the next holder gets its token.
TEST(AudioCoordinator, NextRegistrationStopsTheHolderFirst) {
    AudioCoordinator c;
    QStringList log;
    const AudioToken a = runTask(registerLogged(&c, logging(&log, "A", 30ms), &log, "A"));
    settle(5ms);
    const AudioToken b = runTask(registerLogged(&c, logging(&log, "B"), &log, "B"));
    EXPECT_EQ(log, (QStringList{"A holds", "A stopping", "A stopped", "B holds"}));
    EXPECT_FALSE(a == b);
    EXPECT_EQ(c.current(), b);
}

// An outdated token changes nothing; the current one clears the slot without its callback.
TEST(AudioCoordinator, Unregister) {
    AudioCoordinator c;
    QStringList log;
    const AudioToken a = runTask(c.registerPlayer(logging(&log, "A")));
    settle(5ms);
    const AudioToken b = runTask(c.registerPlayer(logging(&log, "B")));
    log.clear();
    c.unregister(a);
    c.unregister(AudioToken());
    EXPECT_EQ(c.current(), b);
    settle(5ms);
    const AudioToken c1 = runTask(c.registerPlayer(logging(&log, "C")));
    EXPECT_EQ(log, (QStringList{"B stopping", "B stopped"}));

    log.clear();
    c.unregister(c1);
    EXPECT_TRUE(c.current().isNull());
    EXPECT_TRUE(log.isEmpty());
    settle(5ms);
    runTask(c.registerPlayer(logging(&log, "D")));
    EXPECT_TRUE(log.isEmpty());
}

// A failing stop callback reaches the new registrant, and nobody holds the slot afterwards.
TEST(AudioCoordinator, FailingStopLeavesItEmpty) {
    AudioCoordinator c;
    QStringList log;
    runTask(c.registerPlayer(failingStop));
    settle(5ms);
    EXPECT_THROW(runTask(c.registerPlayer(logging(&log, "B"))), std::runtime_error);
    EXPECT_TRUE(c.current().isNull());
    settle(5ms);
    runTask(c.registerPlayer(logging(&log, "C")));
    EXPECT_TRUE(log.isEmpty());
}

// Registrations that overlap while a slow stop runs leave exactly one player playing (the last),
// and every earlier one was stopped.
TEST(AudioCoordinator, OverlappingRegistrationsLeaveOnePlayer) {
    AudioCoordinator c;
    const QUrl url(QStringLiteral("https://media.example/voice.ogg"));
    FakeAudioPlayer x, a, b, d;
    x.stopDelay = 50ms;
    runTask(startPlaying(&c, &x, url));
    ASSERT_EQ(x.state(), AudioPlayer::State::playing);
    settle(5ms);

    auto ta = startPlaying(&c, &a, url);
    auto tb = startPlaying(&c, &b, url);
    auto td = startPlaying(&c, &d, url);
    runTask(std::move(ta));
    runTask(std::move(tb));
    runTask(std::move(td));
    settle(100ms);

    int playing = 0;
    for (FakeAudioPlayer* p : {&x, &a, &b, &d})
        playing += p->state() == AudioPlayer::State::playing ? 1 : 0;
    EXPECT_EQ(playing, 1);
    EXPECT_EQ(d.state(), AudioPlayer::State::playing);
    for (FakeAudioPlayer* p : {&x, &a, &b}) {
        EXPECT_EQ(p->stops, 1);
        EXPECT_NE(p->state(), AudioPlayer::State::playing);
    }
    EXPECT_EQ(d.stops, 0);
    EXPECT_FALSE(c.current().isNull());
}

// ---- real libmpv -----------------------------------------------------------------------------

class MpvCoordination : public ::testing::Test {
protected:
    void SetUp() override {
        if (!AudioBackend::initialize())
            KORVA_CANNOT_RUN("libmpv unavailable: " + AudioBackend::lastError().toStdString());
        ASSERT_TRUE(server.start());
        server.put("/long.wav", {test::wav(3.0)});
        server.put("/short.wav", {test::wav(0.5)});
    }

    std::unique_ptr<MpvAudioPlayer> player(bool untimed = false) { return test::nullOutputPlayer(untimed); }

    FakeMediaServer server;
};

// Real players under overlapping registrations: only the last one plays, the others are idle.
TEST_F(MpvCoordination, OneAtATime) {
    AudioCoordinator c;
    auto first = player();
    auto second = player();
    auto third = player();
    ASSERT_TRUE(first && second && third);
    const QUrl url(server.url("/long.wav"));

    runTask(startPlaying(&c, first.get(), url, 50ms), 10s);
    ASSERT_EQ(first->state(), AudioPlayer::State::playing);
    EXPECT_EQ(first->property("idle-active"), "no");
    settle(5ms);

    auto a = startPlaying(&c, second.get(), url);
    auto b = startPlaying(&c, third.get(), url);
    runTask(std::move(a), 10s);
    runTask(std::move(b), 10s);
    ASSERT_TRUE(waitUntil([&] { return third->state() == AudioPlayer::State::playing; }, 10s));
    settle(200ms);

    EXPECT_EQ(first->property("idle-active"), "yes");
    EXPECT_EQ(second->property("idle-active"), "yes");
    EXPECT_EQ(third->property("idle-active"), "no");
    EXPECT_EQ(third->property("pause"), "no");
    EXPECT_NE(first->state(), AudioPlayer::State::playing);
    EXPECT_NE(second->state(), AudioPlayer::State::playing);
}

} // namespace
} // namespace korva
