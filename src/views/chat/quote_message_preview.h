#pragma once

// The quote above the composer: the message the next send will quote, in short, with a
// cross that drops it. Pictures and videos show as a thumbnail that opens the viewer, other
// kinds with an address as a compact player on the chat body's audio state.

#include "views/chat/quote_description.h"

#include <QPointer>
#include <QWidget>

namespace korva {

class BubbleMedia;

class QuoteMessagePreview : public QWidget {
    Q_OBJECT
public:
    explicit QuoteMessagePreview(QWidget* parent = nullptr);

    // None hides the preview (it then takes no space).
    void setQuote(const MessageModelPtr& quoted);
    MessageModelPtr quote() const { return _quoted; }
    const std::optional<QuoteDescription>& description() const { return _description; }
    void setMedia(BubbleMedia* media);

    QRectF closeRect() const;
    QRectF bodyRect() const;
    QRectF thumbRect() const;  // media quotes
    QRectF playerRect() const; // audio quotes

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

Q_SIGNALS:
    void closeRequested();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    double bodyHeight() const;
    double labelWidth() const;

    MessageModelPtr _quoted;
    std::optional<QuoteDescription> _description;
    QPointer<BubbleMedia> _media;
    bool _pressed = false;
};

} // namespace korva
