#pragma once

// The message area of the open conversation: a spinner while the first load runs with
// nothing to show, the error placeholder with "Retry" when a load failed with nothing to
// show, "No messages yet" for an empty conversation, else the message list (also while
// loading or after an error, when messages are there). It shows what it is given and hands
// the agent's actions back as intents; it never loads or changes messages itself.

#include "views/chat/chat_rows_model.h"
#include "views/chat/message_bubble_facts.h"
#include "views/chat/message_context_menu.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QStackedLayout;

namespace korva {

class BubbleMedia;
class KorvaActivitySpinner;
class KorvaEmptyState;
class MessageListView;

class ChatBody : public QWidget {
    Q_OBJECT
    Q_PROPERTY(bool loading READ isLoading WRITE setLoading NOTIFY stateChanged)
    Q_PROPERTY(bool loadingMore READ isLoadingMore WRITE setLoadingMore NOTIFY stateChanged)
    Q_PROPERTY(bool emptyConversation READ isEmptyConversation WRITE setEmptyConversation NOTIFY stateChanged)
public:
    enum class Area { spinner, error, noMessages, list };
    Q_ENUM(Area)

    explicit ChatBody(QWidget* parent = nullptr);
    ~ChatBody() override;

    // The message list model (flat) and how to reach a source row's message.
    void setMessages(QAbstractItemModel* model, ChatRowsModel::MessageAt messageAt,
                     ChatRowsModel::SourceOrder order = ChatRowsModel::SourceOrder::newestFirst);
    void setViewer(const BubbleViewer& viewer);
    // Finds quoted messages (the controller's id index); without one the body's own index.
    void setQuoteFinder(std::function<MessageModelPtr(const QString&)> finder);
    // Whether the menu offers "Translate" for a message.
    void setTranslateOffered(std::function<bool(const MessageModel&)> offered);
    // Fills the media areas; not owned.
    void setMedia(BubbleMedia* media);

    bool isLoading() const { return _loading; }
    void setLoading(bool loading);
    const std::optional<QString>& loadError() const { return _loadError; }
    void setLoadError(std::optional<QString> error);
    bool isEmptyConversation() const { return _empty; }
    void setEmptyConversation(bool empty);
    bool isLoadingMore() const;
    void setLoadingMore(bool loadingMore);

    Area area() const { return _area; }
    MessageListView* listView() const { return _list; }
    ChatRowsModel* rows() const { return _rows; }
    KorvaEmptyState* errorState() const { return _error; }
    QLabel* noMessagesLabel() const { return _noMessages; }
    // The menu currently open, if any.
    MessageContextMenu* openMenu() const { return _menu; }

public Q_SLOTS:
    void scrollToNewest();
    bool scrollToMessage(const QString& id);
    // Opens the message menu of a message at a global position.
    void openMessageMenu(const korva::MessageModelPtr& message, QPoint globalPos);

Q_SIGNALS:
    void stateChanged();
    void retryRequested();
    void loadOlderRequested();
    void resendRequested(const korva::MessageModelPtr& message);
    void quoteRequested(const korva::MessageModelPtr& message);
    void translateRequested(const korva::MessageModelPtr& message);
    void translateToRequested(const korva::MessageModelPtr& message, const QString& code);
    void scrollToMessageRequested(const QString& id);
    void messageCopied(const QString& text);

protected:
    void changeEvent(QEvent* event) override;

private:
    void updateArea();

    ChatRowsModel* _rows;
    MessageListView* _list;
    QStackedLayout* _stack;
    KorvaActivitySpinner* _spinner;
    QWidget* _errorPage;
    KorvaEmptyState* _error = nullptr;
    QLabel* _noMessages;
    QPointer<BubbleMedia> _media;
    std::function<bool(const MessageModel&)> _translateOffered;
    QPointer<MessageContextMenu> _menu;
    bool _loading = false;
    std::optional<QString> _loadError;
    bool _empty = false;
    Area _area = Area::list;
};

} // namespace korva
