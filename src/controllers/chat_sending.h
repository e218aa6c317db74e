#pragma once

// Sending in the open conversation: texts over the broker, uploaded pictures and videos over
// REST, resending, the quote, and the sent texts waiting for their server copies (failed
// when none comes in time). It reads the conversation, the composer and the history's
// look-ups through its port, changes the shown rows of the message list it is given, and
// announces its own state with its signals.

#include "controllers/chat_ports.h"
#include "controllers/message_list_model.h"
#include "controllers/message_utils.h"
#include "models/message_model.h"
#include "utils/ordered_json.h"
#include "utils/timer_source.h"
#include "utils/wait_guard.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <list>
#include <memory>
#include <optional>

namespace korva {

class ChatSending : public QObject {
    Q_OBJECT
public:
    enum class MediaKind { image, video };

    struct Port {
        const ChatConversation& conversation;
        MessageListModel& messages;
        std::shared_ptr<ChatApi> api;
        std::shared_ptr<ChatBroker> broker;
        ChatTiming timing;
        std::function<bool()> closed;
        std::function<bool()> canSend;
        // Holds while the conversation and the session are the same.
        std::function<WaitGuard()> guard;
        // Keeps the owner alive across a wait.
        std::function<std::shared_ptr<const void>()> keepAlive;
        // The agent: the REST user, the IM sender id and the full name a message carries.
        std::function<std::optional<QString>()> userId;
        std::function<std::optional<QString>()> senderId;
        std::function<std::optional<QString>()> senderFullName;
        // The composer's text; emptied (its translation too) once the text is sent.
        std::function<QString()> inputText;
        std::function<void()> clearComposer;
        std::function<void()> clearTranslation;
        // A new own row, shown as a live message is.
        std::function<void(const MessageModelPtr&)> show;
        std::function<void(const MessageModel&)> recordStatus;
        // Rows for the message cache.
        std::function<void(const QList<MessageModelPtr>&)> store;
        // The message failed: the conversation's list row is told.
        std::function<void(const MessageModelPtr&)> reportFailed;
        // The history's look-ups of the server for sends whose copies did not come.
        std::function<bool(const MessageModel&)> awaitsCatchUp;
        std::function<bool(qint64 at)> lookedUpSince;
        std::function<void()> lookUp;
    };

    explicit ChatSending(Port port)
        : _port(std::move(port)) {}

    // The id a quote of the message is sent with.
    static std::optional<QString> quotedIdOf(const MessageModel& message);
    // "image/png", "image/gif", "image/webp", "image/bmp", else "image/jpeg", by extension.
    static QString imageMimeType(const QString& fileName);

    const MessageModelPtr& quote() const { return _quoteMessage; }
    bool isSending() const { return _isSending; }
    int sentCount() const { return _sentCount; }

    void setQuote(const MessageModelPtr& message);
    void setSending(bool sending);
    // The composer's text, quoting the quote.
    void send();
    void resend(const MessageModelPtr& message);
    // Reads the picked file off the UI thread, uploads it and posts it.
    QCoro::Task<void> upload(QString filePath, MediaKind kind);
    QCoro::Task<void> sendImage(QString src, QString name, std::optional<qint64> height, QString mimeType,
                                std::optional<QString> previewUrl, std::optional<QString> uid,
                                std::optional<qint64> width);
    QCoro::Task<void> sendVideo(QString src, QString name, std::optional<QString> previewUrl,
                                std::optional<QString> uid);

    // Whether the incoming message is the server's copy (or a bare status) of a text sent
    // from here; it is then applied to the temporary row.
    bool confirm(const MessageModelPtr& incoming);
    // Fails the sends whose delivery limit ran out once the server has been asked for them.
    void expire();
    void jumpToNewestLater();
    // The controller closes: no limit runs out and no jump comes any more.
    void stopTimers();
    // The conversation goes: no send waits for its server copy any more.
    void forget() { _pendingSends.clear(); }

Q_SIGNALS:
    void sendingChanged();
    void quoteChanged();
    void sentCountChanged();
    void jumpToNewestRequested();

private:
    // A message handed to the broker whose server copy has not come yet.
    struct PendingSend {
        MessageModelPtr message;
        // Runs out after the delivery limit; due from then on.
        std::shared_ptr<TimerSource::Timer> limit;
        bool due = false;
        qint64 dueAt = 0; // when the limit ran out
        MessageUtils::SentMessage sent;
        OptInt serverStatus; // reported by the server before its copy came
    };

    // Posts an uploaded picture or video ("image" / "video") with its metadata over REST.
    QCoro::Task<void> _postMedia(QString kind, OrderedJson metadata, QString failureText);
    void _removeTempMessage(const QString& id);
    void _markMessageFailed(const QString& id);
    void _reportFailed(const MessageModelPtr& message);
    void _trackPendingSend(const MessageModelPtr& message, QString text, QString kind);
    MessageModelPtr _buildTempMessage(const QString& text, const QString& type,
                                      std::shared_ptr<msg::Metadata> metadata) const;
    // The sent messages still waiting for their server copies, oldest first (for
    // MessageUtils::pairSentMessages); the same order as _pendingSends.
    QList<MessageUtils::SentMessage> _pendingSendKeys();
    // The server's message for the pending send: a copy takes the temporary row's place, a
    // bare status update only names it.
    void _applyServerCopy(qsizetype pendingIndex, const MessageModelPtr& copy);

    Port _port;
    MessageModelPtr _quoteMessage;
    bool _isSending = false;
    int _sentCount = 0;
    QList<PendingSend> _pendingSends;
    // Each jump back to the newest still to come.
    std::list<std::unique_ptr<TimerSource::Timer>> _jumpTimers;
};

} // namespace korva
