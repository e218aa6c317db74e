// Pictures of the chat's media and input widgets in the light and dark palettes and in two
// UI languages, written into the build tree (widget-pictures/) for a reviewer, with a few
// pixel checks each that follow from the palette and the served media: the banner's card
// and dot, the composer's toggle and send button, the preview bar's pills, a picture's two
// halves, the video frame's colour and the voice players' glyphs.
#include "kit/widget_test_support.h"

#include "kit/fake_media_server.h"
#include "kit/korva_confirm_button.h"
#include "kit/korva_switch.h"
#include "l10n/app_translations.h"
#include "views/chat/ai_host_banner.h"
#include "views/chat/chat_media_painter.h"
#include "views/chat/image_cache.h"
#include "views/chat/image_preview_page.h"
#include "views/chat/message_input_bar.h"
#include "views/chat/quote_audio_controller.h"
#include "views/chat/translate_preview_bar.h"
#include "views/chat/video_frame_service.h"

#include <QBuffer>
#include <QDeadlineTimer>
#include <QFile>
#include <QImageReader>
#include <QTest>
#include <QVBoxLayout>

using namespace korva;
using test::near;

namespace {

// Handles events until the condition holds or the time is up, and returns what the condition says
// at the end. The condition may do work of its own: the first test below repaints in it.
bool waitForPictures(const std::function<bool()>& done, int ms = 20000) {
    QDeadlineTimer deadline(ms);
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return done();
}

// The border lies at half the width: for 600 x 300, columns 0 to 299 are red and 300 to 599 blue.
// Two colours show more than one would, since a mirrored picture or an off-centre crop changes
// what is found at the sampled points.
QByteArray pictureHalves(QSize size) {
    QImage image(size, QImage::Format_ARGB32);
    image.fill(Qt::red);
    for (int y = 0; y < size.height(); ++y)
        for (int x = size.width() / 2; x < size.width(); ++x)
            image.setPixel(x, y, qRgb(0, 0, 255));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Gives the same length for whatever address it is asked about, so the voice message's address is
// not fetched to find it. The address is taken by value, as a coroutine's parameters should be.
QCoro::Task<std::optional<qint64>> fixedDuration(QString) {
    co_return std::optional<qint64>(65000);
}

// The media contents as the bubbles paint them, each on its bubble's colour.
class MediaStrip : public QWidget {
public:
    // The boxes are in the strip's own coordinates and public, so the test samples exactly where
    // the painting went. They leave a margin of 10: the audio boxes end at 650 + 230 = 880 and the
    // pictures at 210, which gives the fixed size of 890 x 220.
    static constexpr QRect kImage{10, 10, 200, 200};
    static constexpr QRect kFailed{220, 10, 200, 200};
    static constexpr QRect kVideo{430, 10, 200, 150};
    static constexpr QRect kOwnAudio{650, 10, 230, 44};
    static constexpr QRect kOtherAudio{650, 64, 230, 44};

    // The painter is borrowed and has to outlive the strip.
    MediaStrip(ChatMediaPainter* painter, QString image, QString failed, QString video, QString audio)
        : _painter(painter)
        , _image(std::move(image))
        , _failedUrl(std::move(failed))
        , _video(std::move(video))
        , _audio(std::move(audio)) {
        setFixedSize(890, 220);
    }

protected:
    // Asks the painter afresh on every paint, so painting the strip is also what starts the
    // loading of its media.
    void paintEvent(QPaintEvent*) override {
        const KorvaColors& c = KorvaColors::of();
        QPainter p(this);
        p.fillRect(rect(), c.background);
        _painter->paintImage(p, kImage, _image);
        _painter->paintImage(p, kFailed, _failedUrl);
        _painter->paintVideo(p, kVideo, _video);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(c.primary);
        // The bubble reaches 8 px past the player at the sides and 2 px above and below, so a box
        // of 230 x 44 gets a bubble of 246 x 48.
        p.drawRoundedRect(QRectF(kOwnAudio).adjusted(-8, -2, 8, 2), 12, 12);
        p.setBrush(c.surface);
        p.drawRoundedRect(QRectF(kOtherAudio).adjusted(-8, -2, 8, 2), 12, 12);
        // Both players show the same recording; the ids "own" and "other" keep them apart. The
        // flag picks the colours that suit the bubble beneath.
        _painter->paintAudio(p, kOwnAudio, _audio, true, QStringLiteral("own"));
        _painter->paintAudio(p, kOtherAudio, _audio, false, QStringLiteral("other"));
    }

private:
    ChatMediaPainter* _painter;
    QString _image, _failedUrl, _video, _audio;
};

class MediaPictures : public test::WidgetTest {
protected:
    void SetUp() override {
        WidgetTest::SetUp();
        ASSERT_TRUE(server.start());
        server.put(QStringLiteral("/photo.png"), pictureHalves({600, 300}));
        QFile video(QStringLiteral(KORVA_TEST_SCRIPTS_DIR "/../tests/views/chat/data/wide.mp4"));
        // A fatal failure in SetUp() keeps the test body from running, so a missing video is
        // reported here and not as wrong pixels later.
        ASSERT_TRUE(video.open(QIODevice::ReadOnly));
        server.put(QStringLiteral("/clip.mp4"), video.readAll());
    }
    void TearDown() override {
        // The language holds for the whole process, so it is put back, or a later test would run
        // with the Chinese texts the last round left.
        AppTranslations::setCurrentTag(QStringLiteral("en_US"));
        WidgetTest::TearDown();
    }
    // Reads the picture back from the file that was written, so the checks apply to the very image
    // that is kept. The size check also ensures that one image pixel is one widget pixel, which
    // the sampling by widget coordinates relies on.
    QImage savedPicture(QWidget* w, const QString& name) {
        const QString path = test::savePicture(w, name);
        QImageReader reader(path);
        EXPECT_EQ(reader.size(), w->size());
        return reader.read().convertToFormat(QImage::Format_ARGB32);
    }
    test::FakeMediaServer server{false};
};

} // namespace

TEST_F(MediaPictures, BannerComposerPreviewAndMedia) {
    // Caches and audio are created once and shared by the four rounds. The painter comes last
    // because it points to the others, and so it is destroyed first.
    ImageCache images;
    VideoFrameService videos;
    AudioCoordinator coordinator;
    QuoteAudioController audio({}, &fixedDuration, &coordinator);
    ChatMediaPainter painter(&audio, &images, &videos);
    const QString photo = server.url(QStringLiteral("/photo.png"));
    const QString missing = server.url(QStringLiteral("/missing.png"));
    const QString clip = server.url(QStringLiteral("/clip.mp4"));
    const QString voice = QStringLiteral("https://cdn.example.com/voice.ogg");

    // Load everything once; the pictures then paint from the caches.
    {
        MediaStrip warm(&painter, photo, missing, clip, voice);
        // The strip is never shown; grab() renders it all the same, and this first paint sends off
        // the requests.
        warm.grab();
        // Each turn paints again and then asks for the outcome. The missing picture is done when
        // it has failed. The video is done in whatever state follows loading, so a failed video is
        // reported by the assertion below and does not use up the whole 20 s. The size of 200 x
        // 200 is the one the strip paints its pictures at.
        ASSERT_TRUE(waitForPictures([&] {
            warm.grab();
            return images.status(photo, {200, 200}) == ImageCache::Status::ready &&
                   images.status(missing, {200, 200}) == ImageCache::Status::failed &&
                   videos.status(clip) != VideoFrameService::Status::loading && audio.cachedDuration(voice);
        }));
        ASSERT_EQ(videos.status(clip), VideoFrameService::Status::ready);
    }

    // Two languages with two palettes each make four rounds, and each builds its widgets anew.
    for (const QString& tag : {QStringLiteral("en_US"), QStringLiteral("zh_CN")}) {
        AppTranslations::setCurrentTag(tag);
        for (Brightness b : {Brightness::light, Brightness::dark}) {
            SCOPED_TRACE((tag + (b == Brightness::dark ? QStringLiteral(" dark") : QStringLiteral(" light")))
                             .toStdString());
            // The palette is chosen before the widgets are built and before the colours are looked
            // up, so the painting and the expectations use the same one.
            test::usePalette(b);
            const KorvaColors& c = KorvaColors::of();
            // Declared before the page, so the clock is in place when the widgets are created and
            // outlives them.
            test::ManualClock clock;
            test::Page page;
            auto* column = new QVBoxLayout(&page);
            column->setContentsMargins(12, 12, 12, 12);
            column->setSpacing(12);
            auto* hosted = new AiHostBanner(&page);
            AiHostState on;
            on.statusKnown = on.available = on.enabled = on.canToggle = true;
            hosted->setState(on);
            column->addWidget(hosted);
            auto* failed = new AiHostBanner(&page);
            AiHostState fail;
            fail.loadFailed = true;
            fail.available = true;
            fail.error = QStringLiteral("HTTP 502 <b>gateway</b>");
            failed->setState(fail);
            column->addWidget(failed);
            auto* strip = new MediaStrip(&painter, photo, missing, clip, voice);
            strip->setParent(&page);
            column->addWidget(strip);
            auto* preview = new TranslatePreviewBar(&page);
            preview->setState({QStringLiteral("你好"), QStringLiteral("Hello, how can I help you today?"),
                               false, QStringLiteral("zh-CN"), QStringLiteral("en")});
            column->addWidget(preview);
            auto* composer = new MessageInputBar(&page);
            composer->setInputText(QStringLiteral("Hello <b>there</b>"));
            composer->setTranslateMode(true);
            column->addWidget(composer);
            column->addStretch(1);
            // The strip's fixed 890 px plus the two margins of 12 make 914, so the strip fits
            // without being cut off.
            page.resize(914, 720);
            page.show();
            // Takes the widgets' transitions to their end, so the picture shows settled colours.
            clock.advance(400);

            const QImage img = savedPicture(&page, QStringLiteral("chat-media-") + tag);
            // Reads a pixel by a widget's own coordinates: the point is mapped to the page, whose
            // coordinates are those of the image.
            const auto at = [&](QWidget* w, QPoint p) { return img.pixel(w->mapTo(&page, p)); };
            // The banner's card and its accent dot.
            EXPECT_TRUE(near(at(hosted, QPoint(6, hosted->height() / 2)), c.primary.rgba(), 2));
            EXPECT_TRUE(
                near(img.pixel(hosted->mapTo(&page, hosted->dotRect().center())), c.accent.rgba(), 40));
            // The banner whose state failed to load has the same dot in the secondary text colour,
            // so the dot tells the two states apart.
            EXPECT_TRUE(near(img.pixel(failed->mapTo(&page, failed->dotRect().center())),
                             c.textSecondary.rgba(), 40));
            // The switch on the card: on, in the accent colour.
            QWidget* sw = hosted->hostSwitch();
            EXPECT_TRUE(near(at(sw, QPoint(6, sw->height() / 2)), c.accent.rgba(), 6));
            // The composer: the toggle on (primary), the send button enabled (accent).
            QWidget* toggle = composer->translateToggle();
            EXPECT_TRUE(
                near(at(toggle, QPoint(toggle->width() - 5, toggle->height() / 2)), c.primary.rgba(), 6));
            QWidget* send = composer->sendButton();
            // Sampled 4 px below the top edge, where the button's fill shows and not the symbol in
            // its middle.
            EXPECT_TRUE(near(at(send, QPoint(send->width() / 2, 4)), c.accent.rgba(), 6));
            // The preview bar: the use pill enabled in the accent colour.
            QWidget* use = preview->usePill();
            EXPECT_TRUE(near(at(use, QPoint(5, use->height() / 2)), c.accent.rgba(), 6));
            // The picture cropped: red on the left, blue on the right; the failed one muted
            // with the grey triangle.
            const QPoint o = strip->mapTo(&page, QPoint());
            const QRect image = MediaStrip::kImage.translated(o);
            // 600 x 300 filling a box of 200 x 200 is scaled to 400 x 200 and loses 100 px at each
            // side, so the colour border stays in the middle. The samples lie 30 px inside the
            // left and right edges.
            EXPECT_TRUE(near(img.pixel(image.left() + 30, image.center().y()), qRgb(255, 0, 0), 6));
            EXPECT_TRUE(near(img.pixel(image.right() - 30, image.center().y()), qRgb(0, 0, 255), 6));
            const QRect failedRect = MediaStrip::kFailed.translated(o);
            EXPECT_TRUE(near(img.pixel(failedRect.left() + 20, failedRect.top() + 20), c.muted.rgba(), 2));
            // The triangle's edges are smoothed, so its pixels are counted within a tolerance and
            // compared with a minimum, which does not depend on its exact outline.
            EXPECT_GT(test::countColor(img, c.textSecondary.rgba(),
                                       QRect(failedRect.center() - QPoint(20, 20), QSize(40, 40)), 30),
                      20);
            // The video frame (0x2060c0) fitted in the muted box, the white play triangle.
            const QRect video = MediaStrip::kVideo.translated(o);
            // The frame reaches the sides of the box but not its top: 12 px in from the left is
            // video, 4 px below the top is still the muted box. In a box 150 px high the frame can
            // therefore be at most about 142 px high.
            const QColor frame = QColor(img.pixel(video.left() + 12, video.center().y()));
            // Video compression and colour conversion shift the values a little, so each channel
            // may be off by 14.
            EXPECT_NEAR(frame.red(), 0x20, 14);
            EXPECT_NEAR(frame.blue(), 0xc0, 14);
            EXPECT_TRUE(near(img.pixel(video.center().x(), video.top() + 4), c.muted.rgba(), 2));
            EXPECT_GT(test::countColor(img, qRgb(255, 255, 255),
                                       QRect(video.center() - QPoint(8, 8), QSize(16, 16)), 20),
                      30);
            // The voice players: the wave in onPrimary on the own bubble, accent on the other.
            const QRect own = MediaStrip::kOwnAudio.translated(o);
            // Looks at the 24 x 24 square at the player's left end, centred on its height. The
            // same place is used on both bubbles, so the colour is what differs.
            EXPECT_GT(test::countColor(img, c.onPrimary.rgba(),
                                       QRect(own.left(), own.center().y() - 12, 24, 24), 30),
                      10);
            const QRect other = MediaStrip::kOtherAudio.translated(o);
            EXPECT_GT(test::countColor(img, c.accent.rgba(),
                                       QRect(other.left(), other.center().y() - 12, 24, 24), 30),
                      10);
        }
    }
}

// The viewer over a window: black, the picture fitted whole in the middle, the close button's
// light circle in the translucent bar.
TEST_F(MediaPictures, ImageViewerOverTheWindow) {
    ImageCache images;
    test::Page window;
    window.resize(800, 600);
    window.show();
    const QString photo = server.url(QStringLiteral("/photo.png"));
    auto* page = ImagePreviewPage::open(&window, photo, &images);
    ASSERT_TRUE(waitForPictures([&] { return page->status() == ImageCache::Status::ready; }));
    // No manual clock here: the slide runs in real time and has to be over before the picture is
    // taken.
    QTest::qWait(MediaPage::kSlideMs + 80);
    const QImage img = savedPicture(&window, QStringLiteral("chat-image-viewer"));
    // 600 x 300 fitted into 800 x 600: 800 x 400, from y 100 to 500.
    EXPECT_TRUE(near(img.pixel(200, 300), qRgb(255, 0, 0), 8));
    EXPECT_TRUE(near(img.pixel(600, 300), qRgb(0, 0, 255), 8));
    EXPECT_TRUE(near(img.pixel(400, 80), qRgb(0, 0, 0), 4));
    EXPECT_TRUE(near(img.pixel(400, 540), qRgb(0, 0, 0), 4));
    QWidget* close = page->closeButton();
    const QPoint c = close->mapTo(&window, close->rect().center());
    // A generous tolerance, since the light circle lies on a translucent bar and its edges are
    // smoothed; more than 10 near-white pixels in the 30 x 30 square are enough.
    EXPECT_GT(test::countColor(img, qRgb(255, 255, 255), QRect(c - QPoint(15, 15), QSize(30, 30)), 60), 10);
    // Deleted directly and not through its close button, so there is no closing animation to wait
    // for.
    delete page;
}
