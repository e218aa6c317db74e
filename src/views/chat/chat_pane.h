#pragma once

// The right-hand pane of the main window (and of the "/chat" page): the open conversation's
// header, the chat view the chat widgets build, and at the bottom the composer or the status
// panel the reply-window check decides on. Without a conversation: an empty state.
//
// The pane knows the chat view and the composer only as widgets: the chat widgets mount them
// with setChatView() and setComposer(). While a status panel stands the composer stays built
// (its text, quote and preview survive) but is hidden and disabled, so no key, shortcut or
// retry inside it can send; sendAllowed() tells a sender the same.

#include "controllers/chat_pane_controller.h"

#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QStackedWidget;
class QVBoxLayout;

namespace korva {

class KorvaAvatar;
class PaneButton;
class PaneText;
class WindowStatusPanelView;

class ChatPane : public QWidget {
    Q_OBJECT
    Q_PROPERTY(bool sendAllowed READ sendAllowed NOTIFY sendAllowedChanged)
public:
    explicit ChatPane(std::shared_ptr<ChatPaneEngine> engine, std::shared_ptr<ReplyWindowQueries> queries,
                      QWidget* parent = nullptr);
    ~ChatPane() override;

    // The pane's arguments: the selected row (shared with the lists, merged into in place) and
    // the project id. The first call starts the pane; later ones are new selections.
    void setConversation(ContactsModelPtr conversation, std::optional<QString> projectId);
    // The contact-details button calls it; without one the button does nothing.
    void setEditContactHandler(std::function<void()> handler);

    // The message list and banner; the pane takes ownership.
    void setChatView(QWidget* view);
    // For a chat view that holds the composer itself: the pane hands it the status panel to
    // stand in the composer's place (null: the composer comes back) instead of placing the
    // panel below the view. Set before the view, with the view it belongs to.
    void setChatView(QWidget* view, std::function<void(QWidget* panel)> composerOverride);
    // The composer; the pane takes ownership and shows it only while no panel stands.
    void setComposer(QWidget* composer);
    // The AI-hosting banner below the header; the pane takes ownership.
    void setBanner(QWidget* banner);
    QWidget* chatView() const { return _chatView; }
    QWidget* composer() const { return _composer; }

    // Fields of the chat engine the header and the load-failure panel follow.
    void setAiHostStatus(bool known, bool enabled);
    void setLoadError(std::optional<QString> error);

    bool sendAllowed() const { return _sendAllowed; }
    ChatPaneController* state() const { return _state; }
    WindowStatusPanelView* statusPanel() const { return _statusPanel; }
    WindowStatusPanelView* loadFailurePanel() const { return _loadFailure; }
    bool showsEmptyState() const;

Q_SIGNALS:
    void sendAllowedChanged(bool allowed);

protected:
    void changeEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void _renderHeader();
    void _renderBottom();
    void _renderLoadFailure();
    void _renderTexts();
    // The status panel back in the pane's own column (from a view that held it).
    void _takePanelBack();

    ChatPaneController* _state;
    bool _started = false;
    std::function<void()> _editContact;
    std::optional<QString> _loadError;
    bool _aiKnown = false;
    bool _aiEnabled = false;
    bool _sendAllowed = false;

    QStackedWidget* _pages;
    QWidget* _conversationPage = nullptr;
    QVBoxLayout* _bottomColumn = nullptr;
    // Empty state.
    QLabel* _emptyTitle;
    QLabel* _emptyDetail;
    // Conversation.
    QWidget* _header;
    KorvaAvatar* _avatar;
    PaneText* _title;
    QWidget* _aiDot;
    QLabel* _noLeadTag;
    PaneButton* _refresh;
    PaneButton* _editButton;
    WindowStatusPanelView* _loadFailure;
    QVBoxLayout* _viewSlot;
    QWidget* _chatView = nullptr;
    QWidget* _banner = nullptr;
    WindowStatusPanelView* _statusPanel;
    QVBoxLayout* _composerSlot;
    QWidget* _composer = nullptr;
    std::function<void(QWidget*)> _override;
    bool _overrideHanded = false;
};

} // namespace korva
