#pragma once

// The bubbles' media filled by the real media widgets: pictures, video frames and voice
// players painted by ChatMediaPainter over the chat body's audio state.

#include "views/chat/bubble_media.h"
#include "views/chat/chat_media_painter.h"

namespace korva {

class ChatBubbleMedia : public BubbleMedia {
    Q_OBJECT
public:
    explicit ChatBubbleMedia(QuoteAudioController* audio, QObject* parent = nullptr);

    ChatMediaPainter& painter() { return _painter; }

    void paintContent(QPainter& painter, const QRectF& rect, MediaArea area, const MessageModel& message,
                      const QString& url, bool own, const QString& playerKey) override;
    bool activateContent(MediaArea area, const MessageModel& message, const QString& url,
                         const QString& playerKey, QPointF posInRect, QWidget* view) override;
    QPixmap quoteThumbnail(const QString& kind, const QString& url, QSize size) override;
    void openMedia(const QString& kind, const QString& url, QWidget* view) override;
    bool isAudioPlaying(const QString& playerKey) const override;
    std::optional<qint64> cachedAudioDuration(const QString& url) const override;
    void loadAudioDuration(const QString& url) override;
    void toggleAudio(const QString& url, const QString& playerKey) override;

private:
    ChatMediaPainter _painter;
};

} // namespace korva
