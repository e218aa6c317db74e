#pragma once

// Stateless operations on conversation rows and on project ids, shared by the conversation
// hub, the conversation-list store and the chat engine.

#include "models/contacts_model.h"
#include "models/message_model.h"

#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>
#include <stdexcept>

namespace korva {

// A row lacks the sender, or the recipient it needs to name its conversation.
class IncompleteConversationError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class ConversationUtils {
public:
    ConversationUtils() = delete;

    // Index of the first row whose "conversWith" equals the id exactly; -1 when none.
    static qsizetype searchIndexByConversationWith(const QList<ContactsModelPtr>& rows, const QString& id);
    // Stable: rows handed to a human first, then newest first; ties keep their order.
    static void sortConversations(QList<ContactsModelPtr>& rows);
    // Applies a server snapshot (or another row's JSON form) key by key, in the object's
    // order. The AI-hosting flag is never changed. A value of the wrong JSON type throws
    // JsonDecodeError at that key; the keys before it stay applied.
    static void updateConversationWithSnapshot(ContactsModel& row, const QJsonObject& snapshot);
    // The same as applying the fresh row's JSON form as a snapshot, field by field: what a
    // list answer merges into a row already shown, without a JSON trip per row.
    static void updateConversationWithRow(ContactsModel& row, const ContactsModel& fresh);
    // Puts the row at the top, or updates the row of its conversation with it, then sorts;
    // returns the row the list now holds for that conversation.
    static ContactsModelPtr upsertConversation(QList<ContactsModelPtr>& rows, const ContactsModelPtr& row);
    // Fills "conversWith" and the missing display fields; throws IncompleteConversationError
    // when the sender (or the recipient it needs) is missing.
    static ContactsModel& completeConversation(ContactsModel& row, const std::optional<QString>& imUserId);
    static bool isGroup(const ContactsModel& row);
    // "0" when the sender is the agent or any conversation is open, else "1".
    static QString setStatusConversation(const QString& senderId,
                                         const std::optional<QString>& openConversationKey,
                                         const std::optional<QString>& imUserId);
};

// Project-id rules for rows and conversation ids.
class ConversationProjectIds {
public:
    ConversationProjectIds() = delete;

    // 24 hexadecimal digits, either case.
    static bool isObjectId(const std::optional<QString>& text);
    // The project of a "support-group-<project>-..." id; none otherwise.
    static std::optional<QString> extractTicketProjectId(const std::optional<QString>& conversationId);
    static std::optional<QString>
    resolveConversationProjectId(const ContactsModel& row, const std::optional<QString>& currentProjectId);
    // Back-end probe rows and the back end's internal accounts, which the lists hide.
    static bool isInternalOrOrphan(const ContactsModel& row);
    // A row whose project cannot be told counts as a member.
    static bool belongsToProject(const ContactsModel& row, const std::optional<QString>& projectId);
    // A message's project: its attributes' "projectId" whenever present (empty included), else,
    // while the current project is an object id, the ticket project of its conversation.
    static std::optional<QString> messageProjectId(const MessageModel& message,
                                                   const std::optional<QString>& currentProjectId);
    // A project was found for the message and it is not the current one.
    static bool isMessageOfOtherProject(const MessageModel& message,
                                        const std::optional<QString>& currentProjectId);
};

} // namespace korva
