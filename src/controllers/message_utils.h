#pragma once

#include "models/message_model.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace korva {

// Ordering and matching helpers of the chat engine.
class MessageUtils {
public:
    MessageUtils() = delete;

    // Newest first by timestamp, a missing one counting as 0 (so it follows every positive
    // and precedes every negative timestamp); only the timestamp counts, not the creation
    // time. Equal timestamps keep their order.
    static void reverseSortMessages(QList<MessageModelPtr>& messages);

    // Whether a newer run of history (the newest server page) leaves no gap above an older
    // one (the cached messages): they share a message, or the newer run reaches back to the
    // older run's newest time. An empty side, or one without times, leaves no gap.
    static bool joinsOlderRun(const QList<MessageModelPtr>& newer, const QList<MessageModelPtr>& older);

    // A message the agent sent whose server copy has not come yet.
    struct SentMessage {
        QStringList serverIds; // ids the server has given back for it (a status update)
        QString text;          // as published
        QString kind;          // the kind published ("text", "image", "video", "audio")
    };
    // Pairs sent messages (oldest first) with their server copies among the candidates (in
    // any order): first a candidate known by one of a sent message's server ids; then, as
    // the last resort, a candidate from ownSenderId with content whose normalised text and
    // kind are those published, to the oldest unpaired sent message, the oldest candidate
    // first. Each candidate pairs once. For each sent message: the index of its candidate,
    // or -1.
    static QList<qsizetype> pairSentMessages(const QList<SentMessage>& sent,
                                             const QList<MessageModelPtr>& candidates,
                                             const QString& ownSenderId);
    // Whether a message shows anything (text or media): a bare status update does not.
    static bool hasContent(const MessageModel& message);
    // Text as the server may have reshaped it: compatibility-normalised, trimmed, inner
    // white space collapsed.
    static QString normalisedText(const QString& text);
    // The status a shown message keeps when another one comes for it: failed beats pending;
    // otherwise delivery progress never goes back.
    static OptInt progressedStatus(const OptInt& shown, const OptInt& incoming);
    // Takes what a later copy of a shown message may change (a status that moved on, a new
    // delivery record); whether anything changed.
    static bool applyUpdate(MessageModel& known, const MessageModel& incoming);
};

} // namespace korva
