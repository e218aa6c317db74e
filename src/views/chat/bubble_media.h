#pragma once

// The media areas of the bubbles: the bubble layout sizes them (the one source of sizes),
// and a BubbleMedia fills them: pictures, video frames, voice players, quote thumbnails and
// the compact players of quoted audio. The media widgets provide the real one; the default
// paints the muted ground with a glyph, so the body works (and is tested) on its own.

#include "views/chat/message_bubble_facts.h"

#include <QObject>
#include <QPixmap>
#include <QRectF>
#include <QString>

#include <optional>

class QPainter;
class QWidget;

namespace korva {

class BubbleMedia : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Paints the content of a media bubble into its rect (the bubble's own corners are
    // already clipped). playerKey is the audio player's key (the message's own id).
    virtual void paintContent(QPainter& painter, const QRectF& rect, MediaArea area,
                              const MessageModel& message, const QString& url, bool own,
                              const QString& playerKey);
    // A click (left button, released) in the content rect; true when it was taken. The view
    // is the list's viewport, for pages and sheets that open over the window.
    virtual bool activateContent(MediaArea area, const MessageModel& message, const QString& url,
                                 const QString& playerKey, QPointF posInRect, QWidget* view);
    // A 36 x 36 thumbnail for a quote ("image" or "video"); a null pixmap while there is none.
    virtual QPixmap quoteThumbnail(const QString& kind, const QString& url, QSize size);
    // Opens the viewer of a quoted picture or video (the URL is already allowed).
    virtual void openMedia(const QString& kind, const QString& url, QWidget* view);

    // The shared audio state of the chat body, for the compact players of quotes.
    virtual bool isAudioPlaying(const QString& playerKey) const;
    virtual std::optional<qint64> cachedAudioDuration(const QString& url) const;
    // Reads the duration once; a probe already running for the URL is joined, never repeated.
    virtual void loadAudioDuration(const QString& url);
    virtual void toggleAudio(const QString& url, const QString& playerKey);

Q_SIGNALS:
    // Something painted changed (a picture arrived, a player started): the view repaints.
    void repaintNeeded();
    // Something sized changed; the body drops its layouts and lays out again.
    void relayoutNeeded();
};

} // namespace korva
