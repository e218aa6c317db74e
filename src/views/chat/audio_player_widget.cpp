/*
 * Shows one audio clip as a small player: painting and the reaction to a click are both handed to
 * a ChatMediaPainter, using the same url and key. The painter's repaintNeeded signal triggers the
 * next paint.
 */
#include "views/chat/audio_player_widget.h"

#include "utils/layout_scale.h"
#include "views/chat/chat_media_painter.h"
#include "views/chat/quote_audio_controller.h"

#include <QMouseEvent>
#include <QPainter>

namespace korva {

AudioPlayerWidget::AudioPlayerWidget(QuoteAudioController* audio, QString url, bool own, QString playerKey,
                                     QWidget* parent)
    : QWidget(parent)
    , _audio(audio)
    , _painter(new ChatMediaPainter(audio, nullptr, nullptr, this))
    , _url(std::move(url))
    , _own(own)
    , _key(std::move(playerKey)) {
    setCursor(Qt::PointingHandCursor);
    setMaximumWidth(int(LayoutScale::instance().w(ChatMediaPainter::kAudioMaxWidth)));
    connect(_painter, &ChatMediaPainter::repaintNeeded, this, qOverload<>(&QWidget::update));
}

AudioPlayerWidget::~AudioPlayerWidget() = default;

// The 60 and the 8 in the height are added unscaled; the width is capped at the scaled
// kAudioMaxWidth.
QSize AudioPlayerWidget::sizeHint() const {
    const LayoutScale& s = LayoutScale::instance();
    return {int(std::min(s.w(ChatMediaPainter::kAudioMaxWidth), s.sp(24) + s.w(8) + 60)), int(s.sp(24) + 8)};
}

void AudioPlayerWidget::paintEvent(QPaintEvent*) {
    QPainter p(this);
    _painter->paintAudio(p, QRectF(rect()), _url, _own, _key);
}

void AudioPlayerWidget::mousePressEvent(QMouseEvent* event) {
    // Accepted so that the press stays here and the matching release arrives too.
    event->accept();
}

void AudioPlayerWidget::mouseReleaseEvent(QMouseEvent* event) {
    // Dragging off before letting go cancels the click.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        _painter->activateAudio(_url, _key);
    event->accept();
}

} // namespace korva
