#pragma once

// The texts of a conversation row, as pure functions of the row and the moment.

#include "models/contacts_model.h"

#include <QString>

#include <optional>

namespace korva {

// "" without a timestamp; HH:mm under a day; "yesterday" at one day; M/D from seven days;
// else the weekday. Days are whole 24-hour periods cut toward zero, not calendar days.
QString formatConversationTime(std::optional<qint64> timestampMs, qint64 nowMs);

// "Me: " when the agent sent the last message, then the media label or the last text, each
// of its line breaks read as a space.
QString conversationPreview(const ContactsModel& row, const std::optional<QString>& imUserId);

// Whether the row's name, phone or last text contains the trimmed needle in any case.
// An empty needle keeps every row.
bool conversationMatches(const ContactsModel& row, const QString& trimmedNeedle);

// "" below 1, the number up to 99, "99+" from 100.
QString unreadBadgeText(qint64 count);

// The same object, or both with a recipient and the recipients equal: rows without a
// recipient never count as one another.
bool isSameConversation(const ContactsModel* row, const ContactsModel* selected);

} // namespace korva
