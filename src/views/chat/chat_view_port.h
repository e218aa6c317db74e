#pragma once

// What the chat view needs of the open conversation, and the intents it hands back: a
// narrow face of the chat controller, so the view binds to it without knowing its inside
// (and tests drive the view with a small fake).

#include "views/chat/message_bubble_facts.h"

#include <QAbstractItemModel>
#include <QObject>

#include <optional>

namespace korva {

class ChatViewPort : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // The messages, newest first, and the message of a row of that model.
    virtual QAbstractItemModel* messageModel() = 0;
    virtual MessageModelPtr messageAt(int row) const = 0;
    // The message an id names (the controller's id index), for quotes.
    virtual MessageModelPtr findMessage(const QString& id) const = 0;

    virtual bool isLoading() const = 0;
    virtual std::optional<QString> loadError() const = 0;
    virtual bool isEmptyConversation() const = 0;
    virtual bool isLoadingMore() const = 0;
    virtual MessageModelPtr quoteMessage() const = 0;
    virtual BubbleViewer viewer() const = 0;
    virtual bool shouldShowTranslateMenu(const MessageModel& message) const = 0;
    // Whether a message may go out now (the reply window, set by the chat pane).
    virtual bool maySend() const = 0;

    virtual void retryLoad() = 0;
    virtual void loadOlder() = 0;
    virtual void resend(const MessageModelPtr& message) = 0;
    virtual void setQuote(const MessageModelPtr& message) = 0;
    virtual void clearQuote() = 0;
    virtual void focusComposer() = 0;
    virtual void translate(const MessageModelPtr& message) = 0;
    virtual void translateTo(const MessageModelPtr& message, const QString& code) = 0;
    virtual void scrollToMessage(const QString& id) = 0;

Q_SIGNALS:
    // Loading, error, empty conversation or loading-more changed.
    void stateChanged();
    void quoteChanged();
    void viewerChanged();
    void jumpToNewestRequested();
    // Bring a row of the message model (newest first) into view: alignment 0 against the
    // newest edge, 1 against the far one, over durationMs.
    void scrollToRowRequested(int row, qreal alignment, int durationMs);
};

} // namespace korva
