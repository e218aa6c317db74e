// The libmpv player on the null audio output, fed by a loopback HTTPS server.
#include "live/audio_backend.h"
#include "live/mpv_audio_player.h"

#include "kit/fake_media_server.h"
#include "support/ci.h"
#include "support/mpv_test_support.h"
#include "support/task_runner.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace std::chrono_literals;

namespace korva {
namespace {

using test::FakeMediaServer;
using test::runTask;
using test::waitUntil;

class MpvPlayer : public ::testing::Test {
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

// A message can never make the player read config files, run scripts or a downloader, and
// even an option passed in cannot turn that back on.
TEST_F(MpvPlayer, SafeOptions) {
    MpvAudioPlayer::Options o;
    o.extra = {{"ao", "null"}, {"ytdl", "yes"}, {"load-scripts", "yes"}};
    auto p = MpvAudioPlayer::create(o);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->property("ytdl"), "no");
    EXPECT_EQ(p->property("load-scripts"), "no");
    EXPECT_EQ(p->property("config"), "no");
    EXPECT_EQ(p->property("tls-verify"), "yes");
    EXPECT_EQ(p->property("ao"), "null");
}

// A source over HTTPS loads paused, plays when told and reports its end.
TEST_F(MpvPlayer, PlaysToCompletion) {
    auto p = player(true);
    ASSERT_TRUE(p);
    QList<AudioPlayer::State> states;
    QObject::connect(p.get(), &AudioPlayer::stateChanged, [&](AudioPlayer::State s) { states.append(s); });
    runTask(p->setSource(QUrl(server.url("/short.wav"))), 10s);
    EXPECT_EQ(p->state(), AudioPlayer::State::ready);
    EXPECT_EQ(p->property("pause"), "yes");
    p->play();
    EXPECT_TRUE(waitUntil([&] { return p->state() == AudioPlayer::State::completed; }, 10s));
    EXPECT_EQ(states,
              (QList<AudioPlayer::State>{AudioPlayer::State::loading, AudioPlayer::State::ready,
                                         AudioPlayer::State::playing, AudioPlayer::State::completed}));
    EXPECT_GE(server.count("GET", "/short.wav"), 1);
}

// Only http and https are played; a missing file or an untrusted certificate fails the load.
TEST_F(MpvPlayer, RefusedSources) {
    auto p = player(true);
    ASSERT_TRUE(p);
    EXPECT_THROW(runTask(p->setSource(QUrl(QStringLiteral("file:///etc/hostname")))), std::invalid_argument);
    EXPECT_THROW(runTask(p->setSource(QUrl(QStringLiteral("ytdl://example")))), std::invalid_argument);
    EXPECT_EQ(p->state(), AudioPlayer::State::idle);
    EXPECT_THROW(runTask(p->setSource(QUrl(server.url("/missing.wav"))), 10s), std::runtime_error);
    EXPECT_EQ(p->state(), AudioPlayer::State::failed);

    MpvAudioPlayer::Options untrusting;
    untrusting.extra = {{"ao", "null"}};
    auto q = MpvAudioPlayer::create(untrusting);
    ASSERT_TRUE(q);
    EXPECT_THROW(runTask(q->setSource(QUrl(server.url("/short.wav"))), 10s), std::runtime_error);
    EXPECT_EQ(server.count("GET", "/short.wav"), 0);
}

} // namespace
} // namespace korva
