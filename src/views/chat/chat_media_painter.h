#pragma once

// What fills the media rects of the painted bubbles: the picture (spinner while it arrives,
// warning triangle when it fails), the video frame with its play circle and duration badge,
// and the voice player (play or stop glyph and the duration). It paints from the picture
// cache, the video frames and the chat body's audio state, asks them for what is missing,
// and says repaintNeeded() when any of it arrives. Clicks open the viewer or the player
// page, or play the audio. Only http and https URLs are shown or played.

#include <QObject>
#include <QPixmap>
#include <QPointer>
#include <QRectF>
#include <QString>
#include <QTimer>

#include <optional>

class QPainter;
class QWidget;

namespace korva {

class ImageCache;
class QuoteAudioController;
class VideoFrameService;

class ChatMediaPainter : public QObject {
    Q_OBJECT
public:
    // Design sizes of the contents.
    static constexpr double kImageSide = 200;
    static constexpr double kImageRadius = 12;
    static constexpr double kVideoWidth = 200;
    static constexpr double kVideoHeight = 150;
    static constexpr double kVideoRadius = 8;
    static constexpr double kAudioMaxWidth = 250;

    // Null services take the process-wide ones; audio is the chat body's state (not owned).
    ChatMediaPainter(QuoteAudioController* audio, ImageCache* images = nullptr,
                     VideoFrameService* videos = nullptr, QObject* parent = nullptr);

    QuoteAudioController* audio() const { return _audio; }

    void paintImage(QPainter& painter, const QRectF& rect, const QString& url);
    void paintVideo(QPainter& painter, const QRectF& rect, const QString& url);
    void paintAudio(QPainter& painter, const QRectF& rect, const QString& url, bool own,
                    const QString& playerKey);

    // A click on a content: the viewer, the player page, or play/stop. True when taken.
    bool activateImage(const QString& url, QWidget* context);
    bool activateVideo(const QString& url, QWidget* context);
    bool activateAudio(const QString& url, const QString& playerKey);

    // The picture of a quote's thumb (image or video frame); null while there is none.
    QPixmap quoteThumbnail(const QString& kind, const QString& url, QSize size);
    void openMedia(const QString& kind, const QString& url, QWidget* context);

    // The video badge: "0:00" under 1 ms, else minutes (uncapped) and two-digit seconds.
    static QString formatVideoDuration(std::optional<qint64> ms);

    // Whether the last paints drew a spinner that still turns.
    bool isSpinning() const { return _spin.isActive(); }

Q_SIGNALS:
    void repaintNeeded();

private:
    void spinnerPainted();
    double spinnerPhase() const;

    QPointer<QuoteAudioController> _audio;
    ImageCache* _images;
    VideoFrameService* _videos;
    QTimer _spin;
    bool _spunSinceTick = false;
};

} // namespace korva
