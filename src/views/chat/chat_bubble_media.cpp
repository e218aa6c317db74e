/*
 * Puts the bubbles' media contract onto one ChatMediaPainter that this object holds by value.
 * Painting and clicks are routed by media area to the painter's matching method, while quote
 * thumbnails and opening by kind pass straight through. Questions about sound go to the audio
 * controller the painter points at, which may already be gone, so they are guarded here. The
 * painter's wish to repaint travels back out as this object's own signal.
 */
#include "views/chat/chat_bubble_media.h"

#include "views/chat/quote_audio_controller.h"

namespace korva {

ChatBubbleMedia::ChatBubbleMedia(QuoteAudioController* audio, QObject* parent)
    : BubbleMedia(parent)
    , _painter(audio) {
    connect(&_painter, &ChatMediaPainter::repaintNeeded, this, &BubbleMedia::repaintNeeded);
}

void ChatBubbleMedia::paintContent(QPainter& painter, const QRectF& rect, MediaArea area, const MessageModel&,
                                   const QString& url, bool own, const QString& playerKey) {
    switch (area) {
    case MediaArea::image:
        _painter.paintImage(painter, rect, url);
        return;
    case MediaArea::video:
        _painter.paintVideo(painter, rect, url);
        return;
    case MediaArea::audio:
        _painter.paintAudio(painter, rect, url, own, playerKey);
        return;
    }
}

bool ChatBubbleMedia::activateContent(MediaArea area, const MessageModel&, const QString& url,
                                      const QString& playerKey, QPointF, QWidget* view) {
    switch (area) {
    case MediaArea::image:
        return _painter.activateImage(url, view);
    case MediaArea::video:
        return _painter.activateVideo(url, view);
    case MediaArea::audio:
        return _painter.activateAudio(url, playerKey);
    }
    // Reached when the area is none of the three cases, which counts as a click not taken. Without
    // a default label, a compiler can still warn when a new area is left out.
    return false;
}

QPixmap ChatBubbleMedia::quoteThumbnail(const QString& kind, const QString& url, QSize size) {
    return _painter.quoteThumbnail(kind, url, size);
}

void ChatBubbleMedia::openMedia(const QString& kind, const QString& url, QWidget* view) {
    _painter.openMedia(kind, url, view);
}

bool ChatBubbleMedia::isAudioPlaying(const QString& playerKey) const {
    return _painter.audio() && _painter.audio()->isPlaying(playerKey);
}

std::optional<qint64> ChatBubbleMedia::cachedAudioDuration(const QString& url) const {
    // Without an audio controller the answer is the same as for a duration not known yet, so
    // callers need one path for both.
    return _painter.audio() ? _painter.audio()->cachedDuration(url) : std::nullopt;
}

void ChatBubbleMedia::loadAudioDuration(const QString& url) {
    if (_painter.audio())
        _painter.audio()->ensureDuration(url);
}

void ChatBubbleMedia::toggleAudio(const QString& url, const QString& playerKey) {
    // No guard is needed here, since activateAudio() checks the controller itself and its result
    // is dropped.
    _painter.activateAudio(url, playerKey);
}

} // namespace korva
