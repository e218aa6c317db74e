// The full-window media pages against a loopback server: the image viewer's states and zoom
// bounds, and the video player's start, failure, closing while loading, and its sound as the
// one playing audio of the application.
#include "kit/widget_test_support.h"

#include "kit/fake_media_server.h"
#include "kit/korva_activity_spinner.h"
#include "support/fake_audio_player.h"
#include "theme/korva_colors.h"
#include "views/chat/full_screen_video_player.h"
#include "views/chat/image_preview_page.h"
#include "views/chat/quote_audio_controller.h"

#include <QAbstractButton>
#include <QBuffer>
#include <QDeadlineTimer>
#include <QFile>
#include <QPointer>
#include <QShortcut>
#include <QTest>

using namespace korva;
using test::FakeMediaServer;
using test::MediaFile;

namespace {

// Runs the event loop in slices of up to 10 ms until the condition holds or the time is up;
// server, cache and player need that loop to make progress. The condition is asked once more at
// the end, so one that came true in the last slice still counts, and false means a timeout.
bool waitForPages(const std::function<bool()>& done, int ms = 15000) {
    QDeadlineTimer deadline(ms);
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return done();
}

// Encodes a single-coloured picture in memory, so the expected pixels are known without a file on
// disk.
QByteArray pngOf(QSize size, QColor color) {
    QImage image(size, QImage::Format_ARGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// A file that cannot be opened gives an empty array and no failure here; the test would notice it
// later, when the served video does not load.
QByteArray pagesFixture(const QString& name) {
    QFile file(QStringLiteral(KORVA_TEST_SCRIPTS_DIR "/../tests/views/chat/data/") + name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The server is declared before the window and so destroyed after it, which keeps it there for as
// long as a page could still be asking it for something. The window is 800 x 600, which the wheel
// positions and the fitted scale below rely on.
class MediaPages : public test::WidgetTest {
protected:
    void SetUp() override {
        WidgetTest::SetUp();
        ASSERT_TRUE(server.start());
        window.resize(800, 600);
        window.show();
    }
    void TearDown() override {
        // Pages are children of the window. Those closed by a test have deleted themselves
        // already; this removes what a failed assertion or an unclosed page left behind.
        // findChildren() returns its own list, so deleting while walking it is fine.
        for (auto* page : window.findChildren<MediaPage*>())
            delete page;
        WidgetTest::TearDown();
    }
    FakeMediaServer server{false};
    test::Page window;
};

} // namespace

TEST(ImageZoom, ClampedBetweenHalfAndFourTimes) {
    EXPECT_DOUBLE_EQ(ImageZoomView::clampZoom(0.1), 0.5);
    EXPECT_DOUBLE_EQ(ImageZoomView::clampZoom(0.5), 0.5);
    EXPECT_DOUBLE_EQ(ImageZoomView::clampZoom(2.5), 2.5);
    EXPECT_DOUBLE_EQ(ImageZoomView::clampZoom(9), 4.0);
    // NaN compares false with both bounds, so it would slip through plain comparisons; it gets the
    // neutral zoom of 1.
    EXPECT_DOUBLE_EQ(ImageZoomView::clampZoom(std::numeric_limits<double>::quiet_NaN()), 1.0);
}

// The viewer shows a wide picture whole, wheels stop at the zoom bounds, and closing works.
TEST_F(MediaPages, ViewerFitsZoomsWithinBoundsAndCloses) {
    ImageCache cache;
    server.put(QStringLiteral("/wide.png"), pngOf({1600, 400}, Qt::darkCyan));
    // A page deletes itself after closing, and the QPointer then turns null. That is how these
    // tests see that closing has finished.
    QPointer<ImagePreviewPage> page =
        ImagePreviewPage::open(&window, server.url(QStringLiteral("/wide.png")), &cache);
    // No events have been handled since open(), so the answer cannot have arrived yet.
    EXPECT_EQ(page->status(), ImageCache::Status::loading);
    EXPECT_TRUE(page->spinner()->isVisible());
    ASSERT_TRUE(waitForPages([&] { return page->status() == ImageCache::Status::ready; }));
    // The slide runs in real time here, so the test waits for its length and a little more.
    QTest::qWait(MediaPage::kSlideMs + 50);
    EXPECT_FALSE(page->spinner()->isVisible());
    ImageZoomView* view = page->view();
    // Fitted whole: the full width of the picture fits the page.
    EXPECT_NEAR(view->displayScale() * 1600, view->viewport()->width(), 2);
    const double fitted = view->displayScale();
    // 120 is one notch of a common wheel. Twenty notches are more than the way to the upper bound
    // takes, so the last ones have to be absorbed by the clamp.
    for (int i = 0; i < 20; ++i) {
        QWheelEvent in(QPointF(400, 300), view->mapToGlobal(QPointF(400, 300)), {}, QPoint(0, 120),
                       Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(view->viewport(), &in);
    }
    EXPECT_DOUBLE_EQ(view->zoom(), 4.0);
    // Zoom multiplies the fitted scale and does not replace it: fitted at 0.5, a zoom of 4 shows
    // the picture at 2.
    EXPECT_NEAR(view->displayScale(), fitted * 4, 1e-9);
    // The way back is longer, from 4 down to 0.5, a factor of 8 against the factor of 4 on the way
    // in, hence more notches.
    for (int i = 0; i < 30; ++i) {
        QWheelEvent out(QPointF(400, 300), view->mapToGlobal(QPointF(400, 300)), {}, QPoint(0, -120),
                        Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(view->viewport(), &out);
    }
    EXPECT_DOUBLE_EQ(view->zoom(), 0.5);
    QTest::mouseClick(static_cast<QAbstractButton*>(page->closeButton()), Qt::LeftButton);
    ASSERT_TRUE(waitForPages([&] { return page.isNull(); }, 3000));
}

// Escape closes the viewer, with the focus on the page or on its picture, in every state, and
// only the viewer: the window's own Escape beneath it does not fire.
TEST_F(MediaPages, EscapeClosesTheViewerAndNothingBeneathIt) {
    ImageCache cache;
    server.put(QStringLiteral("/square.png"), pngOf({300, 300}, Qt::darkCyan));
    MediaFile slow;
    // The request stays open, which holds the page in its loading state for as long as the case
    // needs it.
    slow.neverAnswer = true;
    server.put(QStringLiteral("/slow.png"), slow);
    int windowEscapes = 0;
    auto* windowEscape = new QShortcut(QKeySequence(Qt::Key_Escape), &window);
    // A window shortcut reacts wherever the focus is within its window, so an Escape that the
    // viewer let through would be counted.
    windowEscape->setContext(Qt::WindowShortcut);
    QObject::connect(windowEscape, &QShortcut::activated, [&] { ++windowEscapes; });
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

    struct Case {
        const char* what;
        QString path;
        bool focusOnPicture;
    };
    // The cases share one cache, so the second opening of the square picture may be ready at once;
    // the wait below accepts that as well.
    for (const Case& c : {Case{"the page", QStringLiteral("/square.png"), false},
                          Case{"the picture", QStringLiteral("/square.png"), true},
                          Case{"while loading", QStringLiteral("/slow.png"), false}}) {
        SCOPED_TRACE(c.what);
        QPointer<ImagePreviewPage> page = ImagePreviewPage::open(&window, server.url(c.path), &cache);
        const bool picture = c.path == QLatin1String("/square.png");
        if (picture) {
            ASSERT_TRUE(waitForPages([&] { return page->status() == ImageCache::Status::ready; }));
        }
        QTest::qWait(MediaPage::kSlideMs + 50);
        if (c.focusOnPicture)
            page->view()->setFocus(Qt::MouseFocusReason);
        // The key is sent to the widget that really has the focus, after checking that this is the
        // page or something inside it.
        QWidget* focused = QApplication::focusWidget();
        ASSERT_TRUE(focused == page || page->isAncestorOf(focused));
        // The picture is centred, so the window's middle shows its colour once loaded. While
        // loading, the check is merely that the window's background no longer shows there.
        const QPoint middle = window.rect().center();
        const QRgb shown = window.grab().toImage().convertToFormat(QImage::Format_ARGB32).pixel(middle);
        EXPECT_FALSE(test::near(shown, KorvaColors::of().background.rgba(), 8))
            << "the viewer covers the window";
        if (picture) {
            EXPECT_TRUE(test::near(shown, QColor(Qt::darkCyan).rgba(), 8)) << std::hex << shown;
        }

        QTest::keyClick(focused, Qt::Key_Escape);
        ASSERT_TRUE(waitForPages([&] { return page.isNull(); }, 3000));
        EXPECT_EQ(windowEscapes, 0);
        const QRgb after = window.grab().toImage().convertToFormat(QImage::Format_ARGB32).pixel(middle);
        EXPECT_TRUE(test::near(after, KorvaColors::of().background.rgba(), 8)) << std::hex << after;
    }
    // With no viewer over it, the window's Escape is the window's again.
    QTest::keyClick(&window, Qt::Key_Escape);
    // Exactly one: the shortcut does work, so the zeros in the loop were the viewer's doing.
    EXPECT_EQ(windowEscapes, 1);
}

// While loading the spinner turns; a missing picture shows the error column; both close.
TEST_F(MediaPages, ViewerErrorAndCloseWhileLoading) {
    ImageCache cache;
    MediaFile slow;
    slow.neverAnswer = true;
    server.put(QStringLiteral("/slow.png"), slow);
    QPointer<ImagePreviewPage> loading =
        ImagePreviewPage::open(&window, server.url(QStringLiteral("/slow.png")), &cache);
    QTest::qWait(50);
    EXPECT_TRUE(loading->spinner()->isVisible());
    EXPECT_FALSE(loading->errorColumn()->isVisible());
    // The request is still unanswered here, so closing cannot depend on the load coming to an end.
    QTest::mouseClick(static_cast<QAbstractButton*>(loading->closeButton()), Qt::LeftButton);
    ASSERT_TRUE(waitForPages([&] { return loading.isNull(); }, 3000));

    // Nothing was put under this path, so the load has to end as failed.
    QPointer<ImagePreviewPage> missing =
        ImagePreviewPage::open(&window, server.url(QStringLiteral("/none.png")), &cache);
    ASSERT_TRUE(waitForPages([&] { return missing->status() == ImageCache::Status::failed; }));
    EXPECT_TRUE(missing->errorColumn()->isVisible());
    EXPECT_FALSE(missing->spinner()->isVisible());
    QPointer<ImagePreviewPage> local =
        ImagePreviewPage::open(&window, QStringLiteral("file:///etc/hostname"), &cache);
    // Checked right after open() with no events handled: an address that is no web address is
    // refused at once, without a loading phase.
    EXPECT_EQ(local->status(), ImageCache::Status::failed);
    // The page opened last lies above this one. The click is delivered straight to the button, so
    // that does not matter, and TearDown() removes the other page.
    QTest::mouseClick(static_cast<QAbstractButton*>(missing->closeButton()), Qt::LeftButton);
    ASSERT_TRUE(waitForPages([&] { return missing.isNull(); }, 3000));
}

// A ratio that is zero or negative falls back to 16:9, while a portrait video keeps its 9 / 16 =
// 0.5625. The clock takes milliseconds and does not roll over into hours: 4,503,000 ms are 4503 s,
// which is 75 minutes and 3 seconds.
TEST(VideoPlayerPage, RatioAndClock) {
    EXPECT_NEAR(FullScreenVideoPlayer::shownRatio(0), 16.0 / 9, 1e-12);
    EXPECT_NEAR(FullScreenVideoPlayer::shownRatio(-1), 16.0 / 9, 1e-12);
    EXPECT_DOUBLE_EQ(FullScreenVideoPlayer::shownRatio(0.5625), 0.5625);
    EXPECT_EQ(FullScreenVideoPlayer::clock(0), QStringLiteral("0:00"));
    EXPECT_EQ(FullScreenVideoPlayer::clock(4'503'000), QStringLiteral("75:03"));
}

// The page spins while the player loads, then plays at once at the video's ratio; it holds
// the application's one audio slot while it plays, and a voice message started meanwhile
// pauses it. Closing it releases the slot.
TEST_F(MediaPages, PlayerStartsAndSharesTheOneAudioSlot) {
    AudioCoordinator coordinator;
    server.put(QStringLiteral("/long.mp4"), pagesFixture(QStringLiteral("long.mp4")));
    QPointer<FullScreenVideoPlayer> page =
        FullScreenVideoPlayer::open(&window, server.url(QStringLiteral("/long.mp4")), &coordinator);
    EXPECT_EQ(page->phase(), FullScreenVideoPlayer::Phase::initialising);
    EXPECT_TRUE(page->spinner()->isVisible());
    // Waits for the end of initialising and not for ready, so that a failed load is reported by
    // the next assertion at once and not by a timeout.
    ASSERT_TRUE(waitForPages([&] { return page->phase() != FullScreenVideoPlayer::Phase::initialising; }));
    ASSERT_EQ(page->phase(), FullScreenVideoPlayer::Phase::ready);
    EXPECT_NEAR(page->aspectRatio(), 16.0 / 9, 0.01);
    EXPECT_TRUE(page->controls()->isVisible());
    // Nothing pressed play: the page starts by itself and takes the slot when it does.
    ASSERT_TRUE(waitForPages([&] { return page->holdsAudio(); }, 5000));
    EXPECT_FALSE(coordinator.current().isNull());

    // A voice message in a chat body takes the slot: the video pauses.
    QuoteAudioController audio([] { return std::make_unique<test::FakeAudioPlayer>(); }, {}, &coordinator);
    audio.toggle(QStringLiteral("https://cdn.example.com/a.ogg"), QStringLiteral("m1"));
    // Starting is asynchronous, so both conditions are needed: the message counts as playing and
    // is no longer busy.
    ASSERT_TRUE(waitForPages(
        [&] { return audio.isPlaying(QStringLiteral("m1")) && !audio.isBusy(QStringLiteral("m1")); }));
    EXPECT_FALSE(page->holdsAudio());
    // Losing the slot is not enough; the player itself must have stopped producing sound.
    EXPECT_NE(page->player()->playbackState(), QMediaPlayer::PlayingState);
    // Playing the video again stops the voice message.
    page->togglePlayback();
    ASSERT_TRUE(waitForPages([&] { return page->holdsAudio(); }, 5000));
    EXPECT_FALSE(audio.isPlaying(QStringLiteral("m1")));

    QTest::mouseClick(static_cast<QAbstractButton*>(page->closeButton()), Qt::LeftButton);
    // Checked before the wait, while the page may still be sliding out: the slot is released on
    // closing and not on destruction.
    EXPECT_TRUE(coordinator.current().isNull());
    ASSERT_TRUE(waitForPages([&] { return page.isNull(); }, 3000));
}

// Closed while the player still loads: nothing plays afterwards, the slot stays free.
TEST_F(MediaPages, PlayerClosedWhileLoadingLeavesNothingPlaying) {
    AudioCoordinator coordinator;
    MediaFile slow;
    slow.neverAnswer = true;
    server.put(QStringLiteral("/slow.mp4"), slow);
    QPointer<FullScreenVideoPlayer> page =
        FullScreenVideoPlayer::open(&window, server.url(QStringLiteral("/slow.mp4")), &coordinator);
    // The pointer is used for the two checks right after dismiss(), before events are handled
    // again. Once the page has been deleted it must not be touched.
    QMediaPlayer* player = page->player();
    QTest::qWait(100);
    page->dismiss();
    EXPECT_EQ(player->playbackState(), QMediaPlayer::StoppedState);
    // With the source cleared, an answer that arrives late has nothing left to start.
    EXPECT_TRUE(player->source().isEmpty());
    ASSERT_TRUE(waitForPages([&] { return page.isNull(); }, 3000));
    EXPECT_TRUE(coordinator.current().isNull());
}

// A URL that delivers no video, or is no web address, shows the error and can be closed.
TEST_F(MediaPages, PlayerFailureShowsTheError) {
    AudioCoordinator coordinator;
    for (const QString& url :
         {server.url(QStringLiteral("/missing.mp4")), QStringLiteral("file:///etc/hostname")}) {
        SCOPED_TRACE(url.toStdString());
        QPointer<FullScreenVideoPlayer> page = FullScreenVideoPlayer::open(&window, url, &coordinator);
        // Covers both ways to fail: the web address fails after an answer from the server, and the
        // file address may have failed by the time open() returns.
        ASSERT_TRUE(waitForPages([&] { return page->phase() == FullScreenVideoPlayer::Phase::failed; }));
        EXPECT_TRUE(page->errorColumn()->isVisible());
        EXPECT_FALSE(page->spinner()->isVisible());
        EXPECT_TRUE(coordinator.current().isNull());
        QTest::mouseClick(static_cast<QAbstractButton*>(page->closeButton()), Qt::LeftButton);
        ASSERT_TRUE(waitForPages([&] { return page.isNull(); }, 3000));
    }
    // The file path did not reach the server as a request either.
    EXPECT_EQ(server.count("GET", QStringLiteral("/etc/hostname")), 0);
}
