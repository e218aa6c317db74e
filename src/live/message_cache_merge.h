#pragma once

// How the copies of a conversation's messages become one record each: the stored rows and
// the incoming messages in, what the file must hold afterwards and what the caller is shown
// out. Only values: no database, no event loop, so it runs on any thread.
//
// Every copy that shares an id or the client message id joins one record (newer values over
// older ones, null and empty never erasing, the delivery status never going back); records
// are ordered newest first, then by sort id (UTF-16 code units), then stored row first and
// new ones after; the conversation is cut to its newest messages. A message with no id and
// no client message id is shown but never stored.

#include "models/message_model.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace korva {

// The columns a message is stored under.
struct CachedColumns {
    std::optional<QString> clientMessageId;
    qint64 effectiveTimestamp = -1;
    QString sortId;
    QByteArray payload;

    bool operator==(const CachedColumns&) const = default;
    static CachedColumns of(const MessageModel& message);
};

// One stored message row, as read.
struct CachedRow {
    qint64 rowKey = 0;
    CachedColumns columns;
};

// One stored identity of a conversation, in storage order.
struct CachedIdentity {
    qint64 rowKey = 0;
    QString identity;
};

// A record kept after the merge, newest first.
struct MergedRecord {
    std::optional<qint64> rowKey; // none: a new row is inserted
    MessageModel message;
    CachedColumns columns;
    QStringList identities;
    bool persistable = true;       // false: shown, never written
    bool rowChanged = false;       // a stored row whose columns must be rewritten
    bool identitiesChanged = true; // its identity rows must be (re)written
};

struct MergePlan {
    std::vector<qint64> deletedRows;       // stored rows not kept (identities go with them)
    std::vector<qint64> strayIdentityRows; // identity rows of the conversation on no stored row
    std::vector<MergedRecord> kept;        // newest first, at most the cut
    QStringList skipped;                   // stored rows whose payload does not decode, and why
};

// The message from a stored payload; throws (JsonDecodeError or MessageCacheError) when the
// payload is not a message.
MessageModel decodeCachedPayload(const QByteArray& payload);

// The merge of incoming into the conversation's stored rows (in row key order) and identities.
MergePlan mergeCachedConversation(const std::vector<CachedRow>& rows,
                                  const std::vector<CachedIdentity>& identities,
                                  std::vector<MessageModel> incoming, int keep);

} // namespace korva
