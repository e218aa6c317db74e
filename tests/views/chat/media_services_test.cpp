// The media services under the chat's bubbles, against a loopback server: which addresses
// are opened at all, the picture cache (one fetch per URL, scaled decode off the UI thread,
// a bounded store, failures) and the video frames (one extraction per URL, the frame's size).
#include "kit/fake_media_server.h"
#include "live/media_backend_warm_up.h"
#include "views/chat/image_cache.h"
#include "views/chat/media_url_policy.h"
#include "views/chat/video_frame_service.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <atomic>
#include <cstdlib>
#include <dlfcn.h>
#include <functional>

using namespace korva;
using test::FakeMediaServer;
using test::MediaFile;

namespace {

bool waitForServices(const std::function<bool()>& done, int ms = 10000) {
    QDeadlineTimer deadline(ms);
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

QByteArray png(QSize size, const std::function<void(QImage&)>& draw) {
    QImage image(size, QImage::Format_ARGB32);
    draw(image);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Left half red, right half blue: a crop to the centre shows both, a fit keeps the ratio.
QByteArray serviceHalves(QSize size) {
    return png(size, [](QImage& image) {
        image.fill(Qt::red);
        for (int y = 0; y < image.height(); ++y)
            for (int x = image.width() / 2; x < image.width(); ++x)
                image.setPixel(x, y, qRgb(0, 0, 255));
    });
}

QByteArray servicesFixture(const QString& name) {
    QFile file(QStringLiteral(KORVA_TEST_SCRIPTS_DIR "/../tests/views/chat/data/") + name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A video as phones send it: H.264 with an AAC sound track, a plain 0x2060c0 picture, made by
// ffmpeg (a package the build needs) in a folder of the test's own. Empty when that fails.
QByteArray videoWithSound(const QString& dir, double seconds) {
    const QString path = dir + QStringLiteral("/with-sound.mp4");
    const QString length = QString::number(seconds);
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"),
                 {QStringLiteral("-loglevel"),
                  QStringLiteral("error"),
                  QStringLiteral("-y"),
                  QStringLiteral("-f"),
                  QStringLiteral("lavfi"),
                  QStringLiteral("-i"),
                  QStringLiteral("color=c=0x2060c0:size=320x180:rate=15:duration=") + length,
                  QStringLiteral("-f"),
                  QStringLiteral("lavfi"),
                  QStringLiteral("-i"),
                  QStringLiteral("sine=frequency=440:duration=") + length,
                  QStringLiteral("-pix_fmt"),
                  QStringLiteral("yuv420p"),
                  QStringLiteral("-c:v"),
                  QStringLiteral("libx264"),
                  QStringLiteral("-preset"),
                  QStringLiteral("ultrafast"),
                  QStringLiteral("-c:a"),
                  QStringLiteral("aac"),
                  QStringLiteral("-shortest"),
                  QStringLiteral("-movflags"),
                  QStringLiteral("+faststart"),
                  path});
    if (!ffmpeg.waitForFinished(60000) || ffmpeg.exitStatus() != QProcess::NormalExit ||
        ffmpeg.exitCode() != 0)
        return {};
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// Only web addresses with a host pass; everything a message could smuggle in does not.
TEST(MediaUrlPolicy, OnlyHttpAndHttpsWithAHost) {
    const struct {
        const char* url;
        bool allowed;
    } cases[] = {
        {"https://cdn.example.com/a.jpg", true},
        {"http://127.0.0.1:8080/v.mp4?x=1", true},
        {"HTTPS://CDN.EXAMPLE.COM/a.jpg", true},
        {"  https://cdn.example.com/a.jpg  ", true},
        {"file:///etc/passwd", false},
        {"file://host/share/a.png", false},
        {"lavfi://sine", false},
        {"data:image/png;base64,AAAA", false},
        {"ftp://example.com/a.png", false},
        {"/etc/hostname", false},
        {"relative/a.png", false},
        {"https:///nohost", false},
        {"javascript:alert(1)", false},
        {"", false},
        {"just some text", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MediaUrlPolicy::isAllowed(QString::fromUtf8(c.url)), c.allowed) << c.url;
}

class ImageCacheTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(server.start()); }
    FakeMediaServer server{false};
};

// A slow answer keeps the loading state however often the bubble repaints, with one fetch;
// a 404 ends in the failed state and is not fetched again on later paints.
TEST_F(ImageCacheTest, SlowAnswerIsLoadingAndMissingPictureFails) {
    ImageCache cache;
    MediaFile slow;
    slow.neverAnswer = true;
    server.put(QStringLiteral("/slow.png"), slow);
    const QString slowUrl = server.url(QStringLiteral("/slow.png"));
    const QString missingUrl = server.url(QStringLiteral("/missing.png"));
    QSignalSpy changed(&cache, &ImageCache::changed);
    for (int i = 0; i < 20; ++i) {
        EXPECT_TRUE(cache.pixmap(slowUrl, {200, 200}).isNull());
        cache.pixmap(missingUrl, {200, 200});
        QCoreApplication::processEvents();
    }
    ASSERT_TRUE(waitForServices([&] {
        return cache.status(missingUrl, {200, 200}) == ImageCache::Status::failed;
    }));
    EXPECT_EQ(cache.status(slowUrl, {200, 200}), ImageCache::Status::loading);
    for (int i = 0; i < 5; ++i)
        cache.pixmap(missingUrl, {200, 200});
    QCoreApplication::processEvents();
    EXPECT_EQ(cache.fetchesStarted(), 2);
    EXPECT_EQ(server.count("GET", QStringLiteral("/missing.png")), 1);
    EXPECT_GE(changed.count(), 1);
    // The next conversation load tries again.
    cache.clearFailures();
    cache.pixmap(missingUrl, {200, 200});
    ASSERT_TRUE(waitForServices([&] { return server.count("GET", QStringLiteral("/missing.png")) == 2; }));
}

// Addresses that are not web addresses fail at once and reach nothing.
TEST_F(ImageCacheTest, NonWebAddressesFailWithoutARequest) {
    ImageCache cache;
    for (const QString& url : {QStringLiteral("file:///etc/hostname"),
                               QStringLiteral("data:image/png;base64,AA"), QStringLiteral("/etc/hostname")}) {
        EXPECT_TRUE(cache.pixmap(url, {200, 200}).isNull());
        EXPECT_EQ(cache.status(url, {200, 200}), ImageCache::Status::failed) << url.toStdString();
    }
    EXPECT_EQ(cache.fetchesStarted(), 0);
    EXPECT_TRUE(server.requests().isEmpty());
}

// A redirect may only lead to another web address.
TEST_F(ImageCacheTest, RedirectsStayOnTheWeb) {
    ImageCache cache;
    server.put(QStringLiteral("/real.png"), serviceHalves({40, 40}));
    MediaFile toWeb;
    toWeb.redirectTo = server.url(QStringLiteral("/real.png")).toUtf8();
    server.put(QStringLiteral("/hop.png"), toWeb);
    MediaFile toFile;
    toFile.redirectTo = "file:///etc/hostname";
    server.put(QStringLiteral("/evil.png"), toFile);
    const QString hop = server.url(QStringLiteral("/hop.png"));
    const QString evil = server.url(QStringLiteral("/evil.png"));
    cache.pixmap(hop, {20, 20});
    cache.pixmap(evil, {20, 20});
    ASSERT_TRUE(waitForServices([&] {
        return cache.status(hop, {20, 20}) != ImageCache::Status::loading &&
               cache.status(evil, {20, 20}) != ImageCache::Status::loading;
    }));
    EXPECT_EQ(cache.status(hop, {20, 20}), ImageCache::Status::ready);
    EXPECT_EQ(cache.status(evil, {20, 20}), ImageCache::Status::failed);
}

// A wide picture is cut to the square in the bubble and kept whole in the viewer's fit; both
// sizes come from one fetch, and every decode runs off the UI thread.
TEST_F(ImageCacheTest, CropAndFitFromOneFetchDecodedOffTheUiThread) {
    std::atomic<int> decodes{0};
    std::atomic<int> onUiThread{0};
    QThread* ui = QThread::currentThread();
    ImageCache::Options options;
    options.onDecode = [&] {
        ++decodes;
        if (QThread::currentThread() == ui)
            ++onUiThread;
    };
    ImageCache cache(options);
    server.put(QStringLiteral("/wide.png"), serviceHalves({800, 400}));
    const QString url = server.url(QStringLiteral("/wide.png"));
    cache.pixmap(url, {200, 200}, ImageCache::Mode::crop);
    cache.pixmap(url, {300, 300}, ImageCache::Mode::fit);
    ASSERT_TRUE(waitForServices([&] {
        return cache.status(url, {200, 200}) == ImageCache::Status::ready &&
               cache.status(url, {300, 300}, ImageCache::Mode::fit) == ImageCache::Status::ready;
    }));
    EXPECT_EQ(server.count("GET", QStringLiteral("/wide.png")), 1);
    EXPECT_EQ(decodes.load(), 2);
    EXPECT_EQ(onUiThread.load(), 0);

    const QImage crop = cache.pixmap(url, {200, 200}).toImage();
    ASSERT_EQ(crop.size(), QSize(200, 200));
    EXPECT_EQ(QColor(crop.pixel(20, 100)), QColor(Qt::red));
    EXPECT_EQ(QColor(crop.pixel(180, 100)), QColor(Qt::blue));
    const QImage fit = cache.pixmap(url, {300, 300}, ImageCache::Mode::fit).toImage();
    EXPECT_EQ(fit.size(), QSize(300, 150));
}

// Decoded pictures never take more than the cache's bound; the oldest go.
TEST_F(ImageCacheTest, StoreStaysWithinItsBound) {
    ImageCache::Options options;
    options.maxCacheBytes = 3 * 200 * 200 * 4; // three bubble pictures
    ImageCache cache(options);
    QStringList urls;
    for (int i = 0; i < 6; ++i) {
        const QString path = QStringLiteral("/p%1.png").arg(i);
        server.put(path, serviceHalves({400, 400}));
        urls << server.url(path);
        cache.pixmap(urls.last(), {200, 200});
    }
    ASSERT_TRUE(waitForServices([&] { return cache.decodesStarted() == 6 && cache.decodesRunning() == 0; }));
    QCoreApplication::processEvents();
    EXPECT_LE(cache.cachedBytes(), options.maxCacheBytes);
    EXPECT_EQ(cache.cachedPictures(), 3);
}

// A picture that would need more memory than the allocation limit is refused, not decoded,
// whatever size it is asked at; the process-wide reader limit stays as it was.
TEST_F(ImageCacheTest, AllocationLimitRefusesOversizedPictures) {
    const int processLimit = QImageReader::allocationLimit();
    ImageCache::Options options;
    options.allocationLimitMb = 1;
    ImageCache cache(options);
    server.put(QStringLiteral("/big.png"), serviceHalves({1200, 1200})); // 5.5 MB decoded
    const QString url = server.url(QStringLiteral("/big.png"));
    cache.pixmap(url, {1200, 1200}, ImageCache::Mode::fit);
    ASSERT_TRUE(waitForServices([&] {
        return cache.status(url, {1200, 1200}, ImageCache::Mode::fit) != ImageCache::Status::loading;
    }));
    EXPECT_EQ(cache.status(url, {1200, 1200}, ImageCache::Mode::fit), ImageCache::Status::failed);
    cache.pixmap(url, {100, 100});
    ASSERT_TRUE(waitForServices([&] {
        return cache.status(url, {100, 100}) != ImageCache::Status::loading;
    }));
    EXPECT_EQ(cache.status(url, {100, 100}), ImageCache::Status::failed);
    EXPECT_EQ(QImageReader::allocationLimit(), processLimit);
    // A picture within the limit decodes.
    server.put(QStringLiteral("/small.png"), serviceHalves({400, 400})); // 640 KB decoded
    const QString small = server.url(QStringLiteral("/small.png"));
    cache.pixmap(small, {100, 100});
    ASSERT_TRUE(waitForServices([&] {
        return cache.status(small, {100, 100}) != ImageCache::Status::loading;
    }));
    EXPECT_EQ(cache.status(small, {100, 100}), ImageCache::Status::ready);
}

class VideoFramesTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(server.start());
        server.put(QStringLiteral("/wide.mp4"), servicesFixture(QStringLiteral("wide.mp4")));
        server.put(QStringLiteral("/tall.mp4"), servicesFixture(QStringLiteral("tall.mp4")));
    }
    FakeMediaServer server{false};
};

TEST(VideoFrameHeights, FromTheAspectRatio) {
    EXPECT_EQ(VideoFrameService::maxHeightFor(16.0 / 9), 225);
    EXPECT_EQ(VideoFrameService::maxHeightFor(9.0 / 16), 711);
    EXPECT_EQ(VideoFrameService::maxHeightFor(std::nullopt), 300);
    EXPECT_EQ(VideoFrameService::maxHeightFor(0.0), 300);
}

// Two bubbles and a quote of one video make one extraction; all get the frame. A second URL
// runs beside it; the portrait one is asked for at 711 high.
TEST_F(VideoFramesTest, OneExtractionPerUrlAndTheFrameSize) {
    VideoFrameService service;
    const QString wide = server.url(QStringLiteral("/wide.mp4"));
    const QString tall = server.url(QStringLiteral("/tall.mp4"));
    service.request(wide);
    service.request(wide);
    service.request(tall);
    service.request(wide);
    EXPECT_EQ(service.extractionsStarted(), 2);
    ASSERT_TRUE(waitForServices(
        [&] {
            return service.status(wide) != VideoFrameService::Status::loading &&
                   service.status(tall) != VideoFrameService::Status::loading;
        },
        30000));
    ASSERT_EQ(service.status(wide), VideoFrameService::Status::ready);
    ASSERT_EQ(service.status(tall), VideoFrameService::Status::ready);
    EXPECT_EQ(service.requestedHeight(wide), 225);
    EXPECT_EQ(service.requestedHeight(tall), 711);
    ASSERT_TRUE(service.aspectRatio(wide));
    EXPECT_NEAR(*service.aspectRatio(wide), 16.0 / 9, 0.01);
    const QImage frame = service.frame(wide).toImage();
    ASSERT_FALSE(frame.isNull());
    EXPECT_LE(frame.width(), 400);
    EXPECT_LE(frame.height(), 225);
    // The fixture is a plain 0x2060c0 picture.
    const QColor centre = frame.pixelColor(frame.width() / 2, frame.height() / 2);
    EXPECT_NEAR(centre.red(), 0x20, 12);
    EXPECT_NEAR(centre.blue(), 0xc0, 12);
    // Asking again starts nothing: the stored frame is the answer.
    service.request(wide);
    service.request(tall);
    EXPECT_EQ(service.extractionsStarted(), 2);
    EXPECT_EQ(service.running(), 0);
}

// While GStreamer's warm-up runs, a requested frame waits for it instead of making a player,
// whose own start-up would block the UI thread on the warm-up's lock; once it ends the
// extraction runs. (The warm-up is once per process: the case runs in a child.)
[[noreturn]] void frameWaitsForTheWarmUp(const QString& url) {
    MediaBackendWarmUp::startInBackground(QStringLiteral(KORVA_SLOW_GSTREAMER));
    VideoFrameService service;
    service.request(url);
    QDeadlineTimer quiet(300);
    while (!quiet.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    if (!MediaBackendWarmUp::isRunning())
        std::_Exit(1);
    if (service.extractionsStarted() != 0 || service.status(url) != VideoFrameService::Status::loading)
        std::_Exit(2);
    void* slow = ::dlopen(KORVA_SLOW_GSTREAMER, RTLD_NOW | RTLD_NOLOAD);
    auto release = slow ? reinterpret_cast<void (*)()>(::dlsym(slow, "slow_gstreamer_release")) : nullptr;
    if (!release)
        std::_Exit(3);
    release();
    if (!MediaBackendWarmUp::waitForFinished(5000))
        std::_Exit(4);
    if (!waitForServices([&] { return service.status(url) != VideoFrameService::Status::loading; }, 30000))
        std::_Exit(5);
    std::_Exit(
        service.extractionsStarted() == 1 && service.status(url) == VideoFrameService::Status::ready ? 0 : 6);
}

TEST_F(VideoFramesTest, AFrameAskedForDuringTheMediaWarmUpWaitsForIt) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(frameWaitsForTheWarmUp(server.url(QStringLiteral("/wide.mp4"))), ::testing::ExitedWithCode(0),
                "");
}

// A video with a sound track gets its frame like a silent one (the sound is never played),
// a short clip and a longer one alike.
TEST_F(VideoFramesTest, AVideoWithASoundTrackGetsItsFrame) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const double seconds : {1.0, 3.0}) {
        SCOPED_TRACE(seconds);
        const QByteArray clip = videoWithSound(dir.path(), seconds);
        ASSERT_FALSE(clip.isEmpty()) << "ffmpeg could not make the fixture";
        const QString name = QStringLiteral("/sound-%1.mp4").arg(seconds);
        server.put(name, clip);
        VideoFrameService service;
        const QString url = server.url(name);
        service.request(url);
        ASSERT_TRUE(waitForServices([&] { return service.status(url) != VideoFrameService::Status::loading; },
                                    30000));
        ASSERT_EQ(service.status(url), VideoFrameService::Status::ready);
        EXPECT_EQ(service.requestedHeight(url), 225);
        const QImage frame = service.frame(url).toImage();
        ASSERT_FALSE(frame.isNull());
        const QColor centre = frame.pixelColor(frame.width() / 2, frame.height() / 2);
        EXPECT_NEAR(centre.red(), 0x20, 12);
        EXPECT_NEAR(centre.blue(), 0xc0, 12);
    }
}

// A failure is final for the URL; addresses that are not web addresses are never opened.
TEST_F(VideoFramesTest, FailuresAreFinalAndNonWebAddressesAreNotOpened) {
    VideoFrameService service;
    const QString missing = server.url(QStringLiteral("/missing.mp4"));
    service.request(missing);
    ASSERT_TRUE(waitForServices([&] { return service.status(missing) != VideoFrameService::Status::loading; },
                                30000));
    EXPECT_EQ(service.status(missing), VideoFrameService::Status::failed);
    service.request(missing);
    EXPECT_EQ(service.extractionsStarted(), 1);
    for (const QString& url : {QStringLiteral("file:///etc/hostname"), QStringLiteral("lavfi://testsrc")}) {
        service.request(url);
        EXPECT_EQ(service.status(url), VideoFrameService::Status::failed);
    }
    EXPECT_EQ(service.extractionsStarted(), 1);
}
