#include "views/chat/video_frame_service.h"

#include "live/media_backend_warm_up.h"
#include "utils/logger.h"
#include "views/chat/media_url_policy.h"

#include <QBuffer>
#include <QImage>
#include <QMediaMetaData>
#include <QMediaPlayer>
#include <QTimer>
#include <QVideoFrame>
#include <QVideoSink>

#include <cmath>

namespace korva {

namespace {
const LogTag kVideoFrameLog{QStringLiteral("Chat"), &lcViewsChat};
// How long a paused player stays open after its frame was taken (see Extraction::end).
constexpr std::chrono::milliseconds kCloseAfter{400};
constexpr std::chrono::milliseconds kBackendPoll{50};
} // namespace

// One opening of one video: the player and its sink live exactly as long as the extraction.
class VideoFrameService::Extraction : public QObject {
public:
    Extraction(VideoFrameService* service, QString url, std::chrono::milliseconds limit)
        : QObject(service)
        , _service(service)
        , _url(std::move(url)) {
        _player.setVideoSink(&_sink);
        connect(&_player, &QMediaPlayer::mediaStatusChanged, this, [this](QMediaPlayer::MediaStatus s) {
            if (s == QMediaPlayer::LoadedMedia && !_seeking) {
                _seeking = true;
                readMetaData();
                _player.setPosition(kFrameAtMs);
                _player.play();
            } else if (s == QMediaPlayer::InvalidMedia) {
                end({}, QStringLiteral("invalid media"));
            } else if (s == QMediaPlayer::EndOfMedia && !_done && !_taking) {
                // A clip shorter than the seek point: its last frame is the one.
                if (_lastFrame.isValid())
                    takeFrame(_lastFrame, QStringLiteral("no frame"));
                else
                    end({}, QStringLiteral("no frame"));
            }
        });
        connect(&_player, &QMediaPlayer::errorOccurred, this,
                [this](QMediaPlayer::Error, const QString& text) {
                    _streamError = text;
                    if (_done || _taking)
                        return; // the frame already chosen is being made into the picture
                    // A stream that breaks after a frame came still shows that frame.
                    if (_lastFrame.isValid())
                        takeFrame(_lastFrame, text);
                    else
                        end({}, text);
                });
        connect(&_sink, &QVideoSink::videoFrameChanged, this, [this](const QVideoFrame& f) {
            if (_done || _taking || !f.isValid())
                return;
            // Only kept here: the player waits for this handler, and one slower than its 300 ms
            // ends the stream ("Internal data stream error"). A first conversion to a picture
            // can take that long under X, which ended every video whose first frame comes
            // before the seek point (those with a sound track). It is converted next turn.
            _lastFrame = f;
            if (f.startTime() >= kFrameAtMs * 1000 || f.startTime() < 0) {
                _taking = true;
                QTimer::singleShot(0, this, [this] { takeFrame(_lastFrame); });
            }
        });
        _timer.setSingleShot(true);
        connect(&_timer, &QTimer::timeout, this, [this] { end({}, QStringLiteral("timed out")); });
        _timer.start(limit);
        _player.setSource(MediaUrlPolicy::toAllowedUrl(_url));
    }

private:
    void readMetaData() {
        const QSize size = _player.metaData().value(QMediaMetaData::Resolution).toSize();
        if (size.isValid() && size.height() > 0 && size.width() > 0)
            _ratio = double(size.width()) / size.height();
        if (_player.duration() > 0)
            _duration = _player.duration();
    }

    void takeFrame(const QVideoFrame& frame, const QString& errorWithout = {}) {
        if (_done)
            return;
        const QImage image = frame.toImage();
        if (image.isNull()) {
            _taking = false;
            const QString error = !_streamError.isEmpty() ? _streamError : errorWithout;
            if (!error.isEmpty())
                end({}, error);
            return; // a frame without a picture: the next one may have one
        }
        if (!_ratio && image.height() > 0)
            _ratio = double(image.width()) / image.height();
        const int height = maxHeightFor(_ratio);
        _height = height;
        QImage scaled = image;
        if (image.width() > kMaxWidth || image.height() > height)
            scaled = image.scaled(QSize(kMaxWidth, height), Qt::KeepAspectRatio, Qt::SmoothTransformation);
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        if (!scaled.save(&buffer, "PNG", 80))
            png.clear();
        end(png, png.isEmpty() ? QStringLiteral("encoding failed") : QString());
    }

    void end(const QByteArray& png, const QString& error) {
        if (_done)
            return;
        _done = true;
        _timer.stop();
        // Paused, not stopped: a stop rewinds the stream and reads the video again. Deleting
        // the player (below) closes it.
        disconnect(&_player, nullptr, this, nullptr);
        _player.pause();
        disconnect(&_sink, nullptr, this, nullptr);
        if (_duration <= 0 && _player.duration() > 0)
            _duration = _player.duration();
        _service->finish(_url, png, _ratio, _duration > 0 ? std::optional<qint64>(_duration) : std::nullopt,
                         _height ? _height : maxHeightFor(_ratio), error);
        // Gone a little later (a timer, not a deferred delete, so it also goes while someone
        // only processes events), never inside the player's own signal. Not on the next turn:
        // a frame the player's thread is still handing over waits for this thread, and closing
        // the player meanwhile would wait for that thread in turn, until the hand-over gives up
        // after 300 ms.
        QTimer::singleShot(kCloseAfter, this, [this] { delete this; });
    }

    VideoFrameService* _service;
    QString _url;
    QMediaPlayer _player;
    QVideoSink _sink;
    QTimer _timer;
    QVideoFrame _lastFrame;
    std::optional<double> _ratio;
    qint64 _duration = 0;
    int _height = 0;
    bool _seeking = false;
    bool _done = false;
    bool _taking = false; // a frame was chosen and waits for its conversion
    QString _streamError; // the player's, once it reported one
};

VideoFrameService::VideoFrameService(QObject* parent)
    : VideoFrameService(Options{}, parent) {}

VideoFrameService::VideoFrameService(Options options, QObject* parent)
    : QObject(parent)
    , _options(options) {
    _decoded.setMaxCost(64 * 1024 * 1024);
}

VideoFrameService::~VideoFrameService() = default;

VideoFrameService& VideoFrameService::instance() {
    static VideoFrameService* service = new VideoFrameService(); // lives with the process
    return *service;
}

int VideoFrameService::maxHeightFor(std::optional<double> ratio) {
    if (!ratio || !(*ratio > 0))
        return kDefaultHeight;
    return int(std::lround(kMaxWidth / *ratio));
}

void VideoFrameService::request(const QString& url) {
    if (_thumbnails.contains(url) || _pending.contains(url) || _queue.contains(url))
        return;
    if (!MediaUrlPolicy::isAllowed(url)) {
        _thumbnails.insert(url, std::nullopt);
        _ratios.insert(url, std::nullopt);
        return;
    }
    _queue.append(url);
    pump();
}

void VideoFrameService::pump() {
    // A player made while GStreamer's warm-up rebuilds its registry would wait for it on the UI
    // thread (a first start: seconds); the queue waits instead.
    if (!_queue.isEmpty() && MediaBackendWarmUp::isRunning()) {
        if (!_waitingForBackend) {
            _waitingForBackend = true;
            QTimer::singleShot(kBackendPoll, this, [this] {
                _waitingForBackend = false;
                pump();
            });
        }
        return;
    }
    while (_running < kMaxRunning && !_queue.isEmpty()) {
        const QString url = _queue.takeFirst();
        ++_running;
        ++_started;
        _pending.insert(url, new Extraction(this, url, _options.timeLimit));
    }
}

void VideoFrameService::finish(const QString& url, const QByteArray& png, std::optional<double> ratio,
                               std::optional<qint64> duration, int height, const QString& error) {
    _pending.remove(url);
    --_running;
    if (!error.isEmpty())
        Logger::e(kVideoFrameLog, QStringLiteral("[VideoThumbnail] 提取缩略图失败"), error);
    _thumbnails.insert(url, png.isEmpty() ? std::nullopt : std::optional<QByteArray>(png));
    _ratios.insert(url, ratio);
    _heights.insert(url, height);
    if (duration)
        _durations.insert(url, *duration);
    // The next one starts on a later turn, never inside the finishing player's signal.
    QTimer::singleShot(0, this, [this] { pump(); });
    Q_EMIT changed(url);
}

VideoFrameService::Status VideoFrameService::status(const QString& url) const {
    const auto found = _thumbnails.constFind(url);
    if (found == _thumbnails.constEnd())
        return MediaUrlPolicy::isAllowed(url) ? Status::loading : Status::failed;
    return found->has_value() ? Status::ready : Status::failed;
}

QByteArray VideoFrameService::frameBytes(const QString& url) const {
    const auto found = _thumbnails.constFind(url);
    return found != _thumbnails.constEnd() && found->has_value() ? **found : QByteArray();
}

QPixmap VideoFrameService::frame(const QString& url) {
    if (QPixmap* p = _decoded.object(url))
        return *p;
    const QByteArray bytes = frameBytes(url);
    if (bytes.isEmpty())
        return {};
    QPixmap pixmap;
    if (!pixmap.loadFromData(bytes, "PNG"))
        return {};
    _decoded.insert(url, new QPixmap(pixmap),
                    std::max<qint64>(1, qint64(pixmap.width()) * pixmap.height() * 4));
    return pixmap;
}

std::optional<double> VideoFrameService::aspectRatio(const QString& url) const {
    return _ratios.value(url, std::nullopt);
}

std::optional<qint64> VideoFrameService::duration(const QString& url) const {
    const auto found = _durations.constFind(url);
    return found == _durations.constEnd() ? std::nullopt : std::optional<qint64>(*found);
}

std::optional<int> VideoFrameService::requestedHeight(const QString& url) const {
    const auto found = _heights.constFind(url);
    return found == _heights.constEnd() ? std::nullopt : std::optional<int>(*found);
}

} // namespace korva
