// The bubbles' media as painted, against a loopback server: a slow picture shows the
// spinner (and keeps it turning), a missing one the warning; two bubbles of one video make
// one extraction; repaints of voice bubbles probe each URL once; clicks open the pages or
// play; the composer's quote preview plays under its own key.
#include "kit/widget_test_support.h"

#include "kit/fake_media_server.h"
#include "support/fake_audio_player.h"
#include "views/chat/chat_bubble_media.h"
#include "views/chat/chat_media_painter.h"
#include "views/chat/full_screen_video_player.h"
#include "views/chat/image_cache.h"
#include "views/chat/image_preview_page.h"
#include "views/chat/quote_audio_controller.h"
#include "views/chat/video_frame_service.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

using namespace korva;

namespace {

bool waitForPainter(const std::function<bool()>& done, int ms = 20000) {
    QDeadlineTimer deadline(ms);
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return done();
}

QImage paintOnce(const std::function<void(QPainter&)>& paint, QSize size = {200, 200}) {
    QImage image(size, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    paint(p);
    return image;
}

int probes = 0;
// A probe that takes a while, as a real one over the network does.
QCoro::Task<std::optional<qint64>> countedProbe(QString) {
    ++probes;
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(20);
    auto fired = qCoro(&timer, &QTimer::timeout);
    co_await fired;
    co_return std::optional<qint64>(45900);
}

class MediaPainting : public test::WidgetTest {
protected:
    void SetUp() override {
        WidgetTest::SetUp();
        ASSERT_TRUE(server.start());
        probes = 0;
    }
    test::FakeMediaServer server{false};
    ImageCache images;
    VideoFrameService videos;
    AudioCoordinator coordinator;
};

} // namespace

TEST(VideoBadge, DurationText) {
    EXPECT_EQ(ChatMediaPainter::formatVideoDuration(std::nullopt), QStringLiteral("0:00"));
    EXPECT_EQ(ChatMediaPainter::formatVideoDuration(0), QStringLiteral("0:00"));
    EXPECT_EQ(ChatMediaPainter::formatVideoDuration(7000), QStringLiteral("0:07"));
    EXPECT_EQ(ChatMediaPainter::formatVideoDuration(725000), QStringLiteral("12:05"));
    EXPECT_EQ(ChatMediaPainter::formatVideoDuration(4'503'000), QStringLiteral("75:03"));
}

// Slow: the spinner in the middle of the muted box, turning; 404: the grey triangle.
TEST_F(MediaPainting, SlowPictureSpinsAndMissingPictureWarns) {
    QuoteAudioController audio({}, &countedProbe, &coordinator);
    ChatMediaPainter painter(&audio, &images, &videos);
    const KorvaColors& c = KorvaColors::of();
    test::MediaFile slow;
    slow.neverAnswer = true;
    server.put(QStringLiteral("/slow.jpg"), slow);
    const QString slowUrl = server.url(QStringLiteral("/slow.jpg"));
    const QString missing = server.url(QStringLiteral("/gone.jpg"));
    const QRectF box(0, 0, 200, 200);
    QImage spinning = paintOnce([&](QPainter& p) { painter.paintImage(p, box, slowUrl); });
    EXPECT_TRUE(painter.isSpinning());
    EXPECT_TRUE(test::near(spinning.pixel(20, 20), c.muted.rgba(), 2));
    // Spokes around the centre (radius 10), nothing of the triangle's size.
    EXPECT_GT(test::countColor(spinning, c.muted.rgba(), QRect(80, 80, 40, 40), 2), 1200);
    EXPECT_LT(test::countColor(spinning, c.muted.rgba(), QRect(88, 88, 24, 24), 2), 24 * 24);
    QSignalSpy repaints(&painter, &ChatMediaPainter::repaintNeeded);
    QTest::qWait(120);
    EXPECT_GE(repaints.count(), 1); // the spinner turns

    paintOnce([&](QPainter& p) { painter.paintImage(p, box, missing); });
    ASSERT_TRUE(waitForPainter([&] {
        return images.status(missing, {200, 200}) == ImageCache::Status::failed;
    }));
    const QImage warned = paintOnce([&](QPainter& p) { painter.paintImage(p, box, missing); });
    EXPECT_GT(test::countColor(warned, c.textSecondary.rgba(), QRect(80, 80, 40, 40), 30), 20);
    // Not a web address: the warning at once, nothing fetched.
    const QImage local =
        paintOnce([&](QPainter& p) { painter.paintImage(p, box, QStringLiteral("file:///etc/passwd")); });
    EXPECT_GT(test::countColor(local, c.textSecondary.rgba(), QRect(80, 80, 40, 40), 30), 20);
    EXPECT_EQ(server.count("GET", QStringLiteral("/etc/passwd")), 0);
    EXPECT_EQ(images.fetchesStarted(), 2);
    // Once nothing spins any more, the repaint ticks stop.
    ASSERT_TRUE(waitForPainter([&] { return !painter.isSpinning(); }, 2000));
}

// Two bubbles and a quote thumb of one video, painted many times: one extraction, one
// server opening; both bubbles then paint the frame.
TEST_F(MediaPainting, TwoBubblesOfOneVideoMakeOneExtraction) {
    QFile file(QStringLiteral(KORVA_TEST_SCRIPTS_DIR "/../tests/views/chat/data/wide.mp4"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    server.put(QStringLiteral("/v.mp4"), file.readAll());
    const QString url = server.url(QStringLiteral("/v.mp4"));
    ChatMediaPainter painter(nullptr, &images, &videos);
    for (int i = 0; i < 10; ++i) {
        paintOnce([&](QPainter& p) {
            painter.paintVideo(p, QRectF(0, 0, 200, 150), url);
            painter.paintVideo(p, QRectF(0, 0, 200, 150), url);
        });
        painter.quoteThumbnail(QStringLiteral("video"), url, {36, 36});
    }
    ASSERT_TRUE(waitForPainter([&] { return videos.status(url) != VideoFrameService::Status::loading; }));
    EXPECT_EQ(videos.extractionsStarted(), 1);
    EXPECT_GE(server.requests().size(), 1);
    const QImage painted =
        paintOnce([&](QPainter& p) { painter.paintVideo(p, QRectF(0, 0, 200, 150), url); });
    const QColor frame = painted.pixelColor(10, 75);
    EXPECT_NEAR(frame.blue(), 0xc0, 14);
    EXPECT_FALSE(painter.quoteThumbnail(QStringLiteral("video"), url, {36, 36}).isNull());
    EXPECT_EQ(videos.extractionsStarted(), 1);
    EXPECT_EQ(videos.running(), 0);
}

// At most two extractions run at once; the third waits its turn.
TEST_F(MediaPainting, AtMostTwoExtractionsAtOnce) {
    for (int i = 0; i < 3; ++i) {
        test::MediaFile slow;
        slow.neverAnswer = true;
        server.put(QStringLiteral("/s%1.mp4").arg(i), slow);
        videos.request(server.url(QStringLiteral("/s%1.mp4").arg(i)));
    }
    EXPECT_EQ(videos.running(), 2);
    EXPECT_EQ(videos.extractionsStarted(), 2);
}

// Voice bubbles repainted over and over probe each URL once; the text follows the duration.
TEST_F(MediaPainting, VoiceBubblesProbeOncePerUrl) {
    QuoteAudioController audio({}, &countedProbe, &coordinator);
    ChatMediaPainter painter(&audio, &images, &videos);
    const QString a = QStringLiteral("https://cdn.example.com/a.ogg");
    const QString b = QStringLiteral("https://cdn.example.com/b.ogg");
    for (int i = 0; i < 30; ++i)
        paintOnce([&](QPainter& p) {
            painter.paintAudio(p, QRectF(0, 0, 200, 40), a, false, QStringLiteral("m1"));
            painter.paintAudio(p, QRectF(0, 0, 200, 40), a, false, QStringLiteral("m2_") + a);
            painter.paintAudio(p, QRectF(0, 0, 200, 40), b, true, QStringLiteral("m3"));
        });
    ASSERT_TRUE(waitForPainter([&] { return audio.cachedDuration(a) && audio.cachedDuration(b); }));
    EXPECT_EQ(probes, 2);
    EXPECT_EQ(audio.probesStarted(), 2);
}

// Clicks: a picture opens the viewer, a video the player page, a voice message plays; the
// composer's quote preview plays under its own key and shares the URL's player.
TEST_F(MediaPainting, ClicksOpenPagesAndPlay) {
    test::Page window;
    window.resize(700, 500);
    window.show();
    int made = 0;
    QuoteAudioController audio(
        [&made]() -> std::unique_ptr<AudioPlayer> {
            ++made;
            return std::make_unique<test::FakeAudioPlayer>();
        },
        &countedProbe, &coordinator);
    ChatMediaPainter painter(&audio, &images, &videos);
    EXPECT_TRUE(painter.activateImage(server.url(QStringLiteral("/p.png")), &window));
    EXPECT_NE(window.findChild<ImagePreviewPage*>(), nullptr);
    EXPECT_FALSE(painter.activateVideo(QStringLiteral("file:///tmp/v.mp4"), &window));
    EXPECT_EQ(window.findChild<FullScreenVideoPlayer*>(), nullptr);
    EXPECT_TRUE(painter.activateVideo(server.url(QStringLiteral("/v.mp4")), &window));
    EXPECT_NE(window.findChild<FullScreenVideoPlayer*>(), nullptr);
    for (auto* page : window.findChildren<MediaPage*>())
        delete page;

    const QString voice = QStringLiteral("https://cdn.example.com/a.ogg");
    EXPECT_TRUE(painter.activateAudio(voice, QStringLiteral("m1")));
    ASSERT_TRUE(waitForPainter(
        [&] { return audio.isPlaying(QStringLiteral("m1")) && !audio.isBusy(QStringLiteral("m1")); }));
    // The composer's quote preview plays through the bubbles' media, under the input's key.
    ChatBubbleMedia composerMedia(&audio);
    composerMedia.toggleAudio(voice, QStringLiteral("__input__") + voice);
    ASSERT_TRUE(waitForPainter([&] { return audio.isPlaying(QStringLiteral("__input__") + voice); }));
    EXPECT_FALSE(audio.isPlaying(QStringLiteral("m1")));
    EXPECT_EQ(made, 1);
}
