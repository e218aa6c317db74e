#pragma once

// The open conversation's body and composer area: the message area above, below it the
// translation preview bar and the composer with its quote preview, or, while the chat pane
// hands one over, its replacement panel. The composer then stays built and keeps its state
// (typed text, quote, preview) but is hidden: no space, no input, no focus, no animation.
// Bound to the conversation through ChatViewPort; the media side fills the bubbles.

#include <QPointer>
#include <QWidget>

class QVBoxLayout;

namespace korva {

class BubbleMedia;
class ChatBody;
class ChatViewPort;
class QuoteMessagePreview;

class ChatView : public QWidget {
    Q_OBJECT
public:
    explicit ChatView(QWidget* parent = nullptr);
    ~ChatView() override;

    // Shows the conversation and hands the intents to it; not owned (null unbinds).
    void bind(ChatViewPort* port);
    ChatViewPort* port() const { return _port; }

    // The composer widgets (owned from then on); they receive the quote preview themselves.
    void setComposer(QWidget* composer);
    void setTranslatePreview(QWidget* bar);
    // The media side for the bubbles and the quote preview; not owned.
    void setMedia(BubbleMedia* media);

    // The chat pane's replacement of the composer (not owned; null gives the composer back).
    void setComposerOverride(QWidget* panel);
    QWidget* composerOverride() const { return _override; }
    bool isComposerShown() const;

    ChatBody* body() const { return _body; }
    QuoteMessagePreview* quotePreview() const { return _quote; }
    QWidget* composer() const { return _composer; }
    QWidget* composerArea() const { return _composerArea; }

private:
    void applyState();

    ChatBody* _body;
    QuoteMessagePreview* _quote;
    QWidget* _composerArea;
    QVBoxLayout* _composerLayout;
    QVBoxLayout* _layout;
    QPointer<QWidget> _composer;
    QPointer<QWidget> _preview;
    QPointer<QWidget> _override;
    QPointer<ChatViewPort> _port;
    QList<QMetaObject::Connection> _bound;
};

} // namespace korva
