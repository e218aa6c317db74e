/*
 * Plays one video in its own page, moving from initialising to either ready or failed. The
 * constructor sets the source; onStatus() starts the short delay, after which becomeReady()
 * settles the ratio, shows the picture and starts playback, while fail() swaps everything for the
 * error column. Sound is shared through the AudioCoordinator: a claim completes asynchronously, so
 * _claimGeneration tells which claim still counts, and _token is non-null only while one is held.
 * Player signals and the timer may arrive late, so the phase steps first test isClosing() and the
 * phase.
 */
#include "views/chat/full_screen_video_player.h"

#include "kit/korva_activity_spinner.h"
#include "kit/korva_text.h"
#include "utils/async.h"
#include "utils/logger.h"
#include "views/chat/media_glyphs.h"
#include "views/chat/media_url_policy.h"

#include <QAbstractButton>
#include <QAudioOutput>
#include <QHBoxLayout>
#include <QLabel>
#include <QMediaMetaData>
#include <QPainter>
#include <QSlider>
#include <QVideoSink>
#include <QVideoWidget>

namespace korva {

namespace {
const LogTag kFullScreenVideoLog{QStringLiteral("Chat"), &lcViewsChat};
} // namespace

namespace {

constexpr int kControlsHeight = 52;

// A white glyph button of the player's controls; the glyph follows a state.
class PlayerButton : public QAbstractButton {
public:
    // The paint function runs on each repaint and reads the current state itself, so after a state
    // change the owner only has to call update(). The 20 px glyph sits centred in the 40 px
    // button.
    PlayerButton(std::function<void(QPainter&, const QRectF&)> paint, QWidget* parent)
        : QAbstractButton(parent)
        , _paint(std::move(paint)) {
        setCursor(Qt::PointingHandCursor);
        setFixedSize(40, 40);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (underMouse() || isDown()) {
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(255, 255, 255, 40));
            p.drawEllipse(QRectF(rect()).adjusted(2, 2, -2, -2));
        }
        _paint(p, QRectF(10, 10, 20, 20));
    }

private:
    std::function<void(QPainter&, const QRectF&)> _paint;
};

// Backs the white glyphs and time text with black at about half opacity (alpha 128 of 255).
class ControlsBar : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), QColor(0, 0, 0, 128)); }
};

} // namespace

FullScreenVideoPlayer* FullScreenVideoPlayer::open(QWidget* context, const QString& url,
                                                   AudioCoordinator* coordinator) {
    // Without a context the page gets no window, and without a coordinator it uses the shared one,
    // so sound is arbitrated in either case.
    auto* page = new FullScreenVideoPlayer(context ? context->window() : nullptr, url,
                                           coordinator ? coordinator : &AudioCoordinator::instance());
    page->present();
    return page;
}

double FullScreenVideoPlayer::shownRatio(double reported) {
    // Zero, negative, NaN and infinite values all end at 16:9. NaN fails the first comparison, and
    // infinity needs the isfinite() test. bodyResized() divides by the result, so it must stay
    // above 0.
    return reported > 0 && std::isfinite(reported) ? reported : 16.0 / 9;
}

QString FullScreenVideoPlayer::clock(qint64 ms) {
    // Negative positions count as 0 and part seconds are dropped: 65900 ms is 65 s, shown as
    // "1:05". Minutes are not folded into hours, so 3725000 ms reads "62:05".
    const qint64 s = std::max<qint64>(0, ms) / 1000;
    return QStringLiteral("%1:%2").arg(s / 60).arg(s % 60, 2, 10, QLatin1Char('0'));
}

FullScreenVideoPlayer::FullScreenVideoPlayer(QWidget* window, QString url, AudioCoordinator* coordinator)
    : MediaPage(window)
    , _url(std::move(url))
    , _coordinator(coordinator)
    , _player(std::make_unique<QMediaPlayer>())
    , _audio(std::make_unique<QAudioOutput>()) {
    setObjectName(QStringLiteral("video_player_page"));
    setCloseGlyphSize(24);
    _video = new QVideoWidget(body());
    _video->hide();
    _player->setAudioOutput(_audio.get());
    _player->setVideoOutput(_video);
    _player->setLoops(1);

    _spinner = new KorvaActivitySpinner(10, Qt::white, body());
    _error = makeMediaErrorColumn(QStringLiteral("video_load_failed"), body());
    _error->hide();

    _controls = new ControlsBar(body());
    _controls->hide();
    auto* row = new QHBoxLayout(_controls);
    row->setContentsMargins(12, 6, 12, 6);
    row->setSpacing(8);
    _playButton = new PlayerButton(
        [this](QPainter& p, const QRectF& r) {
            if (_player && _player->playbackState() == QMediaPlayer::PlayingState)
                glyphs::pause(p, r, Qt::white);
            else
                glyphs::playTriangle(p, r, Qt::white);
        },
        _controls);
    _playButton->setAccessibleName(QStringLiteral("Play"));
    connect(_playButton, &QAbstractButton::clicked, this, &FullScreenVideoPlayer::togglePlayback);
    row->addWidget(_playButton);
    _seek = new QSlider(Qt::Horizontal, _controls);
    _seek->setAccessibleName(QStringLiteral("Position"));
    // sliderMoved fires only for a drag by the user, not for setValue(), so the position updates
    // from refreshControls() do not come back here as seeks.
    connect(_seek, &QSlider::sliderMoved, this, [this](int ms) { _player->setPosition(ms); });
    row->addWidget(_seek, 1);
    _time = new QLabel(_controls);
    _time->setTextFormat(Qt::PlainText);
    _time->setFont(text::font(13));
    QPalette pal = _time->palette();
    pal.setColor(QPalette::WindowText, Qt::white);
    _time->setPalette(pal);
    row->addWidget(_time);
    _muteButton = new PlayerButton(
        [this](QPainter& p, const QRectF& r) {
            glyphs::speaker(p, r, Qt::white, _audio && _audio->isMuted());
        },
        _controls);
    _muteButton->setAccessibleName(QStringLiteral("Mute"));
    connect(_muteButton, &QAbstractButton::clicked, this, [this] {
        _audio->setMuted(!_audio->isMuted());
        _muteButton->update();
    });
    row->addWidget(_muteButton);

    connect(_player.get(), &QMediaPlayer::mediaStatusChanged, this, &FullScreenVideoPlayer::onStatus);
    connect(_player.get(), &QMediaPlayer::errorOccurred, this,
            [this](QMediaPlayer::Error, const QString& text) { onError(text); });
    connect(_player.get(), &QMediaPlayer::positionChanged, this, &FullScreenVideoPlayer::refreshControls);
    connect(_player.get(), &QMediaPlayer::durationChanged, this, &FullScreenVideoPlayer::refreshControls);
    // However playback leaves the playing state (pause, end of the video, stop), the audio claim
    // is given up here. Playing again claims it anew through startPlaying().
    connect(_player.get(), &QMediaPlayer::playbackStateChanged, this,
            [this](QMediaPlayer::PlaybackState state) {
                if (state != QMediaPlayer::PlayingState)
                    dropAudio();
                refreshControls();
            });
    _startDelay.setSingleShot(true);
    _startDelay.setInterval(kStartDelayMs);
    connect(&_startDelay, &QTimer::timeout, this, &FullScreenVideoPlayer::becomeReady);

    const QUrl source = MediaUrlPolicy::toAllowedUrl(_url);
    // A refused address fails from the event loop rather than inside the constructor, so open()
    // has presented the page by then. With this as the context, the call is dropped if the page is
    // destroyed first.
    if (source.isEmpty())
        QTimer::singleShot(0, this, [this] { fail(QStringLiteral("not a web address")); });
    else
        _player->setSource(source);
    bodyResized();
}

FullScreenVideoPlayer::~FullScreenVideoPlayer() {
    // Inside a destructor the call resolves to this class's release(), and it has to happen here,
    // while the player, token and widgets still exist.
    if (!isClosing())
        release();
}

void FullScreenVideoPlayer::onStatus(QMediaPlayer::MediaStatus status) {
    if (isClosing() || _phase != Phase::initialising)
        return;
    // Loading may report LoadedMedia and then BufferedMedia; _loaded keeps the second report from
    // restarting the delay.
    if ((status == QMediaPlayer::LoadedMedia || status == QMediaPlayer::BufferedMedia) && !_loaded) {
        _loaded = true;
        _startDelay.start();
    } else if (status == QMediaPlayer::InvalidMedia) {
        fail(_player->errorString().isEmpty() ? QStringLiteral("invalid media") : _player->errorString());
    }
}

void FullScreenVideoPlayer::onError(const QString& error) {
    if (isClosing() || _phase == Phase::failed)
        return;
    // Before the picture is shown an error ends in the error column. Once ready it is only logged,
    // and the picture and controls stay.
    if (_phase == Phase::initialising) {
        fail(error);
        return;
    }
    Logger::e(kFullScreenVideoLog, QStringLiteral("视频播放失败"), error);
}

void FullScreenVideoPlayer::fail(const QString& error) {
    // Bad media can be reported both as a status and as an error; the first report wins and the
    // second returns here.
    if (isClosing() || _phase == Phase::failed)
        return;
    Logger::e(kFullScreenVideoLog, QStringLiteral("视频初始化失败"), error);
    Logger::e(kFullScreenVideoLog, QStringLiteral("错误堆栈"), QStringLiteral("(no stack trace)"));
    // The timer is stopped and the phase set before the player is touched, so signals sent by
    // stop() find the page already failed.
    _startDelay.stop();
    _phase = Phase::failed;
    _player->stop();
    _spinner->hide();
    _video->hide();
    _controls->hide();
    _error->show();
    bodyResized();
}

void FullScreenVideoPlayer::becomeReady() {
    if (isClosing() || _phase != Phase::initialising)
        return;
    // The ratio comes from the metadata's resolution, or else from the size of the frames at the
    // video sink. If neither is known, 0 is passed on and shownRatio() turns it into 16:9.
    double reported = 0;
    const QSize size = _player->metaData().value(QMediaMetaData::Resolution).toSize();
    if (size.isValid() && size.height() > 0)
        reported = double(size.width()) / size.height();
    if (reported <= 0 && _player->videoSink()) {
        const QSize sink = _player->videoSink()->videoSize();
        if (sink.isValid() && sink.height() > 0)
            reported = double(sink.width()) / sink.height();
    }
    _ratio = shownRatio(reported);
    _phase = Phase::ready;
    _spinner->hide();
    _video->show();
    _controls->show();
    bodyResized();
    startPlaying();
}

void FullScreenVideoPlayer::startPlaying() {
    if (isClosing() || _phase != Phase::ready)
        return;
    // play() comes before the claim because claim() hands its token back unless the player is in
    // the playing state when registration completes.
    _player->play();
    claimAudio();
}

void FullScreenVideoPlayer::togglePlayback() {
    if (_phase != Phase::ready)
        return;
    if (_player->playbackState() == QMediaPlayer::PlayingState) {
        _player->pause();
        dropAudio();
    } else {
        startPlaying();
    }
}

void FullScreenVideoPlayer::claimAudio() {
    // A held token is kept. Otherwise the generation moves on, which voids an earlier claim still
    // waiting, and the new claim is tied to the new round.
    if (!_token.isNull())
        return;
    _claimGeneration.advance();
    spawn(claim(this, WaitGuard::of(this).round(_claimGeneration), _coordinator));
}

QCoro::Task<void> FullScreenVideoPlayer::claim(FullScreenVideoPlayer* page, WaitGuard current,
                                               AudioCoordinator* coordinator) {
    // The coordinator may call this after the page is gone, so the callback carries a guard, and
    // pauseFromCoordinator() tests it before touching the page.
    AudioCoordinator::StopCallback stop = [page, alive = WaitGuard::of(page)] {
        return pauseFromCoordinator(page, alive);
    };
    auto registering = coordinator->registerPlayer(std::move(stop));
    const AudioToken token = co_await std::move(registering);
    // Closed, paused or claimed again meanwhile: this claim is void.
    if (!current || page->isClosing() || page->_player->playbackState() != QMediaPlayer::PlayingState) {
        // The guard is tested first because the page may no longer exist. The token is still
        // returned then, through the coordinator passed in as a parameter, so no registration is
        // left behind.
        coordinator->unregister(token);
        co_return;
    }
    page->_token = token;
}

QCoro::Task<void> FullScreenVideoPlayer::pauseFromCoordinator(FullScreenVideoPlayer* page, WaitGuard alive) {
    if (alive) {
        // The token is cleared before pause(), since the state change calls dropAudio(), which
        // would otherwise unregister a claim the coordinator is just stopping. Advancing the
        // generation also voids a claim still waiting.
        page->_token = AudioToken();
        page->_claimGeneration.advance();
        page->_player->pause();
    }
    co_return;
}

void FullScreenVideoPlayer::dropAudio() {
    // The generation advances even when no token is held: a registration may be under way, and
    // claim() then returns its token on arrival.
    _claimGeneration.advance();
    if (_token.isNull())
        return;
    _coordinator->unregister(_token);
    _token = AudioToken();
}

void FullScreenVideoPlayer::release() {
    // Stopping the delay first keeps becomeReady() from starting playback during teardown. The
    // empty source makes the player let go of the media.
    _startDelay.stop();
    dropAudio();
    if (_player) {
        _player->stop();
        _player->setSource(QUrl());
    }
}

void FullScreenVideoPlayer::refreshControls() {
    if (!_player)
        return;
    const qint64 duration = _player->duration();
    const qint64 position = _player->position();
    // While the user holds the handle, range and value are left alone, or playback would pull it
    // away. The range is set before the value because a slider clamps its value to the range.
    if (!_seek->isSliderDown()) {
        _seek->setRange(0, int(std::max<qint64>(0, duration)));
        _seek->setValue(int(position));
    }
    _time->setText(clock(position) + QStringLiteral(" / ") + clock(duration));
    const bool playing = _player->playbackState() == QMediaPlayer::PlayingState;
    _playButton->setAccessibleName(playing ? QStringLiteral("Pause") : QStringLiteral("Play"));
    _playButton->update();
}

void FullScreenVideoPlayer::bodyResized() {
    // The constructor makes these widgets one after another, so layout waits until all four exist.
    if (!_video || !_controls || !_spinner || !_error)
        return;
    const QRect area = body()->rect();
    _controls->setGeometry(0, area.height() - kControlsHeight, area.width(), kControlsHeight);
    const QRect space = area.adjusted(0, kBarHeight, 0, -kControlsHeight);
    // The picture fills the width first and falls back to the height if too tall. At ratio 2 in a
    // space of 1000x400, the width gives 1000x500, which is over 400, so it becomes 800x400.
    QSize shown(space.width(), int(space.width() / _ratio));
    if (shown.height() > space.height())
        shown = QSize(int(space.height() * _ratio), space.height());
    _video->setGeometry(QRect(
        QPoint(space.center().x() - shown.width() / 2, space.center().y() - shown.height() / 2), shown));
    _spinner->adjustSize();
    _spinner->move(area.center() - QPoint(_spinner->width() / 2, _spinner->height() / 2));
    _error->adjustSize();
    _error->move(area.center() - QPoint(_error->width() / 2, _error->height() / 2));
}

} // namespace korva
