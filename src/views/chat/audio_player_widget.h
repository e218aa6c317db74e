#pragma once

// A voice player as a widget, for places outside the painted list (the composer's quote
// preview): the same glyph and duration as the bubbles paint, on the chat body's audio state
// under its own key. A tap plays or stops. It shows no position.

#include <QPointer>
#include <QWidget>

namespace korva {

class ChatMediaPainter;
class QuoteAudioController;

class AudioPlayerWidget : public QWidget {
    Q_OBJECT
public:
    AudioPlayerWidget(QuoteAudioController* audio, QString url, bool own, QString playerKey,
                      QWidget* parent = nullptr);
    ~AudioPlayerWidget() override;

    QString url() const { return _url; }
    QString playerKey() const { return _key; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QPointer<QuoteAudioController> _audio;
    ChatMediaPainter* _painter;
    QString _url;
    bool _own;
    QString _key;
};

} // namespace korva
