/*
 * Draws bubble media from whatever its services hold at that moment and stores no pictures, frames
 * or durations itself. A paint looks its content up and draws it or a placeholder; when a service
 * reports a change, repaintNeeded() goes out and the next paint finds the new content. Repeated
 * painting is therefore the normal way forward, and lookups and requests are made again each time.
 * The one state kept here is the spinner timer, which paints start and which stops itself. Clicks
 * on pictures and videos pass the URL policy before a page opens.
 */
#include "views/chat/chat_media_painter.h"

#include "kit/korva_activity_spinner.h"
#include "kit/korva_text.h"
#include "theme/korva_colors.h"
#include "utils/layout_scale.h"
#include "views/chat/full_screen_video_player.h"
#include "views/chat/image_cache.h"
#include "views/chat/image_preview_page.h"
#include "views/chat/media_glyphs.h"
#include "views/chat/media_url_policy.h"
#include "views/chat/quote_audio_controller.h"
#include "views/chat/video_frame_service.h"

#include <QDateTime>
#include <QPaintDevice>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace korva {

namespace {

double deviceRatio(QPainter& painter) {
    return painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
}

// Turns a layout size into the pixels really needed: 200 by 150 at a ratio of 1.5 asks for 300 by
// 225. The floor of 1 keeps an empty or tiny rect from asking for a zero size.
QSize devicePixels(QPainter& painter, const QSizeF& size) {
    const double dpr = deviceRatio(painter);
    return QSize(std::max(1, int(std::lround(size.width() * dpr))),
                 std::max(1, int(std::lround(size.height() * dpr))));
}

} // namespace

// Changes are not filtered by URL, so a change to one item asks for a repaint whichever item it
// was. Audio may be null: voice players then show the wave glyph with "..." and clicks on them are
// not taken.
ChatMediaPainter::ChatMediaPainter(QuoteAudioController* audio, ImageCache* images, VideoFrameService* videos,
                                   QObject* parent)
    : QObject(parent)
    , _audio(audio)
    , _images(images ? images : &ImageCache::instance())
    , _videos(videos ? videos : &VideoFrameService::instance()) {
    connect(_images, &ImageCache::changed, this, &ChatMediaPainter::repaintNeeded);
    connect(_videos, &VideoFrameService::changed, this, &ChatMediaPainter::repaintNeeded);
    if (_audio)
        connect(_audio, &QuoteAudioController::changed, this, &ChatMediaPainter::repaintNeeded);
    // The spinners turn while some paint still draws one.
    _spin.setInterval(40);
    // Each tick asks for a repaint, and a spinner drawn by it sets the flag again. If no spinner
    // was drawn between two ticks, because the picture arrived or scrolled out of view, the timer
    // stops. The flag is cleared before the emit, so a paint that runs during the emit counts for
    // the next tick.
    connect(&_spin, &QTimer::timeout, this, [this] {
        if (!_spunSinceTick) {
            _spin.stop();
            return;
        }
        _spunSinceTick = false;
        Q_EMIT repaintNeeded();
    });
}

void ChatMediaPainter::spinnerPainted() {
    _spunSinceTick = true;
    // A running timer is left alone: start() would begin its interval again, and frequent paints
    // could then put off the tick without end.
    if (!_spin.isActive())
        _spin.start();
}

double ChatMediaPainter::spinnerPhase() const {
    // The phase comes from the clock, one turn a second: 250 ms into a second gives 0.25. Spinners
    // painted together thus turn in step, and no angle has to be stored per bubble.
    return double(QDateTime::currentMSecsSinceEpoch() % 1000) / 1000.0;
}

void ChatMediaPainter::paintImage(QPainter& painter, const QRectF& rect, const QString& url) {
    const KorvaColors& c = KorvaColors::of();
    const double radius = LayoutScale::instance().r(kImageRadius);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    clip.addRoundedRect(rect, radius, radius);
    painter.fillPath(clip, c.muted);
    const QSize want = devicePixels(painter, rect.size());
    // The picture is asked for before the status, and both with the same URL, size and mode, so
    // that the two answers concern the same request. No picture and no failure is taken as still
    // loading.
    const QPixmap picture = _images->pixmap(url, want, ImageCache::Mode::crop);
    if (!picture.isNull()) {
        painter.setClipPath(clip);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawPixmap(rect, picture, QRectF(picture.rect()));
    } else if (_images->status(url, want, ImageCache::Mode::crop) == ImageCache::Status::failed) {
        glyphs::warningTriangle(painter, QRectF(rect.center() - QPointF(20, 20), QSizeF(40, 40)),
                                c.textSecondary);
    } else {
        paintActivitySpinner(painter, rect.center(), 10, c.textSecondary, spinnerPhase());
        spinnerPainted();
    }
    painter.restore();
}

void ChatMediaPainter::paintVideo(QPainter& painter, const QRectF& rect, const QString& url) {
    const KorvaColors& c = KorvaColors::of();
    const double radius = LayoutScale::instance().r(kVideoRadius);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    clip.addRoundedRect(rect, radius, radius);
    painter.fillPath(clip, c.muted);
    // Requested before the lookup and again on each paint; the service's change signal brings the
    // paint that shows the frame.
    _videos->request(url);
    const QPixmap frame = _videos->frame(url);
    if (!frame.isNull()) {
        painter.setClipPath(clip);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        // The frame's size in layout units, as its pixels may be denser: 400 by 300 at a ratio of
        // 2 is shown as 200 by 150. Frames are shrunk but not enlarged: in a 200 by 150 rect, 1600
        // by 900 at a ratio of 1 becomes 200 by 112.5, and a smaller one stays centred on the
        // muted ground.
        QSizeF shown = QSizeF(frame.size()) / frame.devicePixelRatioF();
        if (shown.width() > rect.width() || shown.height() > rect.height())
            shown = shown.scaled(rect.size(), Qt::KeepAspectRatio);
        painter.drawPixmap(QRectF(rect.center() - QPointF(shown.width() / 2, shown.height() / 2), shown),
                           frame, QRectF(frame.rect()));
        // The circle and badge are drawn without the rounded clip, just as they are when there is
        // no frame.
        painter.setClipping(false);
    } else if (_videos->status(url) == VideoFrameService::Status::failed) {
        glyphs::videoCamera(painter, QRectF(rect.center() - QPointF(10, 10), QSizeF(20, 20)),
                            c.textSecondary);
    }
    // The play circle over the centre.
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 0, 0, 153));
    painter.drawEllipse(rect.center(), 24, 24);
    // The box runs from 12 left to 16 right of the centre, so the triangle sits 2 to the right,
    // which makes it look centred in the circle.
    glyphs::playTriangle(painter, QRectF(rect.center() - QPointF(12, 14), QSizeF(28, 28)), Qt::white);
    // The duration badge, 8 from the right and bottom edges.
    const QString badge = formatVideoDuration(_videos->duration(url));
    const QFont font = text::font(12, 500);
    const QFontMetricsF fm(font);
    // Leaves 6 at each side of the text and 2 above and below. With text 30 wide the box is 42, so
    // in a rect whose right edge is 200 it spans 150 to 192. An unknown duration still gets a
    // badge, reading "0:00".
    const QSizeF box(fm.horizontalAdvance(badge) + 12, fm.height() + 4);
    const QRectF badgeRect(rect.right() - 8 - box.width(), rect.bottom() - 8 - box.height(), box.width(),
                           box.height());
    painter.setBrush(QColor(0, 0, 0, 153));
    painter.drawRoundedRect(badgeRect, 4, 4);
    painter.setPen(Qt::white);
    painter.setFont(font);
    painter.drawText(badgeRect, Qt::AlignCenter, badge);
    painter.restore();
}

void ChatMediaPainter::paintAudio(QPainter& painter, const QRectF& rect, const QString& url, bool own,
                                  const QString& playerKey) {
    const KorvaColors& c = KorvaColors::of();
    const LayoutScale& scale = LayoutScale::instance();
    const bool playing = _audio && _audio->isPlaying(playerKey);
    std::optional<qint64> duration;
    // A missing duration is asked for on each paint until it is cached; the audio controller's
    // change signal then brings the repaint that shows it.
    if (_audio) {
        duration = _audio->cachedDuration(url);
        if (!duration)
            _audio->ensureDuration(url);
    }
    const double glyph = scale.sp(24);
    const QRectF g(rect.left(), rect.center().y() - glyph / 2, glyph, glyph);
    painter.save();
    const QColor glyphColor = own ? c.onPrimary : c.accent;
    if (playing)
        glyphs::stopSquare(painter, g, glyphColor);
    else
        glyphs::soundWave(painter, g, glyphColor);
    // A cached duration below 1 reads "..." like an unknown one, but is not asked for again, since
    // a value is present.
    const QString label =
        duration && *duration >= 1 ? QuoteAudioController::formatDuration(*duration) : QStringLiteral("...");
    painter.setPen(own ? c.onPrimary : c.primary);
    painter.setFont(text::font(scale.sp(14), 500));
    const double textLeft = g.right() + scale.w(8);
    // The width is held at zero or more, as in a very narrow rect the glyph and gap may already
    // pass the right edge.
    painter.drawText(QRectF(textLeft, rect.top(), std::max(0.0, rect.right() - textLeft), rect.height()),
                     Qt::AlignVCenter | Qt::AlignLeft, label);
    painter.restore();
}

// False means the URL was refused and no page was opened, so the caller can treat the click as not
// taken.
bool ChatMediaPainter::activateImage(const QString& url, QWidget* context) {
    if (!MediaUrlPolicy::isAllowed(url))
        return false;
    ImagePreviewPage::open(context, url, _images);
    return true;
}

bool ChatMediaPainter::activateVideo(const QString& url, QWidget* context) {
    if (!MediaUrlPolicy::isAllowed(url))
        return false;
    FullScreenVideoPlayer::open(context, url);
    return true;
}

// True says that the toggle was passed on, not that sound is playing: the same call also stops a
// running player.
bool ChatMediaPainter::activateAudio(const QString& url, const QString& playerKey) {
    if (!_audio)
        return false;
    _audio->toggle(url, playerKey);
    return true;
}

// Kinds other than "video" are treated as pictures. No painter is at hand to give the pixel ratio,
// so pictures are asked for at double size, 80 by 80 for a 40 by 40 thumb. Video frames come in
// their own size, so the caller must scale what it gets.
QPixmap ChatMediaPainter::quoteThumbnail(const QString& kind, const QString& url, QSize size) {
    if (kind == QLatin1String("video")) {
        _videos->request(url);
        return _videos->frame(url);
    }
    return _images->pixmap(url, size * 2, ImageCache::Mode::crop);
}

// The result is dropped, so a refused URL simply opens nothing.
void ChatMediaPainter::openMedia(const QString& kind, const QString& url, QWidget* context) {
    if (kind == QLatin1String("video"))
        activateVideo(url, context);
    else
        activateImage(url, context);
}

QString ChatMediaPainter::formatVideoDuration(std::optional<qint64> ms) {
    if (!ms || *ms < 1)
        return QStringLiteral("0:00");
    // Whole seconds, rounded down: 65400 ms gives 65 and reads "1:05", 999 ms gives 0 and reads
    // "0:00". Minutes run past the hour, so 3725000 ms reads "62:05".
    const qint64 s = *ms / 1000;
    return QStringLiteral("%1:%2").arg(s / 60).arg(s % 60, 2, 10, QLatin1Char('0'));
}

} // namespace korva
