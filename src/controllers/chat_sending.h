#pragma once

// Sending from the chat controller's open conversation: texts over the broker, uploaded
// pictures and videos over REST, resending, the quote, and the sent texts waiting for their
// server copies (failed when none comes in time). A part of ChatController, which shows it
// through its properties and signals.

#include "controllers/message_utils.h"
#include "models/message_model.h"
#include "utils/ordered_json.h"
#include "utils/timer_source.h"

#include <QCoroTask>
#include <QList>
#include <QString>

#include <list>
#include <memory>
#include <optional>

namespace korva {

class ChatController;

class ChatSending {
public:
    enum class MediaKind { image, video };

    explicit ChatSending(ChatController& chat)
        : _chat(chat) {}
    ChatSending(const ChatSending&) = delete;
    ChatSending& operator=(const ChatSending&) = delete;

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
    // The message is failed: the conversation's list row is told.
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

    ChatController& _chat;
    MessageModelPtr _quoteMessage;
    bool _isSending = false;
    int _sentCount = 0;
    QList<PendingSend> _pendingSends;
    // Each jump back to the newest still to come.
    std::list<std::unique_ptr<TimerSource::Timer>> _jumpTimers;
};

} // namespace korva
