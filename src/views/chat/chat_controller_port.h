#pragma once

// The chat view's port over the open conversation's chat controller, and the whole chat
// view put together on it: body, translation preview bar, composer with its quote preview,
// and the media filling of the bubbles over one audio state owned by the view.

#include "views/chat/chat_view_port.h"

#include <QPointer>

namespace korva {

class ChatController;
class ChatView;

class ChatControllerPort : public ChatViewPort {
    Q_OBJECT
public:
    explicit ChatControllerPort(ChatController* controller, QObject* parent = nullptr);
    // The stored user's first name, for the agent's own avatar (the caller reads it).
    void setAgentFirstName(std::optional<QString> firstName);

    QAbstractItemModel* messageModel() override;
    MessageModelPtr messageAt(int row) const override;
    MessageModelPtr findMessage(const QString& id) const override;
    bool isLoading() const override;
    std::optional<QString> loadError() const override;
    bool isEmptyConversation() const override;
    bool isLoadingMore() const override;
    MessageModelPtr quoteMessage() const override;
    BubbleViewer viewer() const override;
    bool shouldShowTranslateMenu(const MessageModel& message) const override;
    bool maySend() const override;
    void retryLoad() override;
    void loadOlder() override;
    void resend(const MessageModelPtr& message) override;
    void setQuote(const MessageModelPtr& message) override;
    void clearQuote() override;
    void focusComposer() override;
    void translate(const MessageModelPtr& message) override;
    void translateTo(const MessageModelPtr& message, const QString& code) override;
    void scrollToMessage(const QString& id) override;

private:
    QPointer<ChatController> _c;
    std::optional<QString> _agentFirstName;
};

// A chat view on the controller with the composer, the preview bar and the media widgets.
ChatView* createChatView(ChatController* controller, std::optional<QString> agentFirstName = std::nullopt,
                         QWidget* parent = nullptr);

} // namespace korva
