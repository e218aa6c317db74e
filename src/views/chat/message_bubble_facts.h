#pragma once

// What a message bubble decides from its message before anything is laid out: who sent it,
// whether it failed, which content it shows, its dates and keys. Pure functions, so that
// the layout, the painting, the menu and the tests read the same answers.

#include "models/message_model.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

namespace korva {

// Who looks at the conversation: decides own against other and the names shown.
struct BubbleViewer {
    std::optional<QString> imUserId;       // the stored "im_user_id"
    std::optional<QString> agentFirstName; // the stored user's first name (own avatar)
    std::optional<QString> contactName;    // the open conversation's recipient_fullname

    bool operator==(const BubbleViewer&) const = default;
};

// The delivery mark after the time of an own message.
enum class SentStatusMark { none, failed, clock, greyTicks, blueTicks };

// The content areas of media bubbles, which the media side paints.
enum class MediaArea { image, video, audio };

// What fills the bubble.
enum class BubbleContent { text, image, imageFailed, audio, audioFailed, video, videoFailed };

struct MessageBubbleFacts {
    bool own = false;
    bool failed = false; // own and failed only
    bool showSenderLabel = false;
    bool aiSender = false;
    std::optional<QString> name;
    QString kind;     // the resolved type
    QString quotedId; // empty: no quote
    QString ownId;    // _id, else message_id, else ""
    QString mediaUrl; // metadata.src, else text (images and videos)
    BubbleContent content = BubbleContent::text;

    static MessageBubbleFacts of(const MessageModel& message, const BubbleViewer& viewer);
};

namespace bubble {

// Status below 0, or a delivery record marked "failed" (whoever sent it).
bool isFailedMessage(const MessageModel& message);
// The mark of an own message (the caller decides ownership).
SentStatusMark statusMark(const MessageModel& message);
// Only http and https URLs with a host are fetched, shown or played.
bool isAllowedMediaUrl(const QString& url);

// The local date of the timestamp as "2025-03-05"; none without a usable timestamp.
std::optional<QString> dateFromMessage(const MessageModel& message);
// The local time of the timestamp as "HH:mm"; none under the same conditions.
std::optional<QString> sendTime(const MessageModel& message);
// The key of a row: message_id, else _id, else "idx_" and the row's index.
QString itemKey(const MessageModel& message, int index);

// The language code the date pill follows: that of the current UI tag, "zh" without one.
QString uiLanguageCode();
// The pill's text for a date text: "" for none (no pill), today/yesterday, the localised
// month form, or the text unchanged when it does not parse.
QString datePillText(const std::optional<QString>& date, const QDateTime& now, const QString& languageCode);

// The failed row's chip text: the delivery record's status_error, else "send_failed".
QString sendErrorText(const MessageModel& message);

} // namespace bubble

} // namespace korva
