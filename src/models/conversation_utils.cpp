/*
 * Keeps a list of conversation rows up to date and works out which project a row or message
 * belongs to. completeConversation derives conversWith, the value upsertConversation searches by,
 * so it has to be set before a row is put into the list. The merges change the listed object in
 * place, and everyone who shares its pointer sees the new values. The project rules read an
 * explicit project id first and fall back to the one inside a support-group id. No state is kept
 * between calls.
 */
#include "models/conversation_utils.h"

#include "utils/json_decode_error.h"
#include "utils/json_reader.h"

#include <algorithm>

namespace korva {

namespace {

using L1 = QLatin1String;

// Hand-written rather than regular expressions: they run for every row of a fetched list and
// every live message, where a match cost more than the rest of the row's checks.
constexpr qsizetype kObjectIdLength = 24;
const QLatin1String kTicketPrefix("support-group-");

bool isHexDigit(QChar c) {
    const char16_t u = c.unicode();
    return (u >= u'0' && u <= u'9') || (u >= u'a' && u <= u'f') || (u >= u'A' && u <= u'F');
}

// True for an empty view as well, so both callers check the length themselves.
bool hexRun(QStringView text) {
    return std::all_of(text.begin(), text.end(), isHexDigit);
}

[[noreturn]] void wrongType(const QString& key, const char* expected) {
    throw JsonDecodeError(QStringLiteral("ContactsModel.") + key, QString::fromLatin1(expected));
}

// Null or undefined clears the field, while any other wrong type throws. The boolean and integer
// readers below follow the same pattern.
OptText snapshotText(const QString& key, const QJsonValue& v) {
    if (v.isString())
        return v.toString();
    if (v.isNull() || v.isUndefined())
        return std::nullopt;
    wrongType(key, "a text");
}

OptBool snapshotBool(const QString& key, const QJsonValue& v) {
    if (v.isBool())
        return v.toBool();
    if (v.isNull() || v.isUndefined())
        return std::nullopt;
    wrongType(key, "a boolean");
}

OptInt snapshotInteger(const QString& key, const QJsonValue& v) {
    if (v.isNull() || v.isUndefined())
        return std::nullopt;
    if (auto n = jsonIntegral(v))
        return n;
    wrongType(key, "an integer");
}

bool nonEmpty(const OptText& text) {
    return text && !text->isEmpty();
}

} // namespace

// A linear scan that skips null rows and rows without conversWith, so an empty id finds only a row
// whose conversWith is present and empty.
qsizetype ConversationUtils::searchIndexByConversationWith(const QList<ContactsModelPtr>& rows,
                                                           const QString& id) {
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const auto& row = rows.at(i);
        if (row && row->conversWith && *row->conversWith == id)
            return i;
    }
    return -1;
}

void ConversationUtils::sortConversations(QList<ContactsModelPtr>& rows) {
    std::stable_sort(rows.begin(), rows.end(), [](const ContactsModelPtr& a, const ContactsModelPtr& b) {
        // A missing flag counts as false and a missing time as 0. A row handed to a human at time
        // 1000 thus stands before one at 5000 that was not. Both pointers are dereferenced, so the
        // list must hold no null row.
        const bool humanA = a->transferredToHuman.value_or(false);
        const bool humanB = b->transferredToHuman.value_or(false);
        if (humanA != humanB)
            return humanA;
        return a->timestamp.value_or(0) > b->timestamp.value_or(0);
    });
}

void ConversationUtils::updateConversationWithSnapshot(ContactsModel& row, const QJsonObject& snapshot) {
    const OptBool keptAiFlag = row.autoEnableAiChatbot;
    // The flag comes back however the merge ends.
    struct Restore {
        ContactsModel& row;
        OptBool flag;
        ~Restore() { row.autoEnableAiChatbot = flag; }
    } restore{row, keptAiFlag};

    // Keys not named in this chain are ignored, conversWith and _id among them, so a snapshot
    // cannot turn a row into another conversation.
    for (auto it = snapshot.constBegin(); it != snapshot.constEnd(); ++it) {
        const QString key = it.key();
        const QJsonValue v = it.value();
        if (key == L1("is_new")) {
            row.isNew = snapshotBool(key, v);
        } else if (key == L1("text")) {
            row.text = snapshotText(key, v);
            // The preview follows the text even when that is null: both then become none.
            row.lastMessageText = row.text;
        } else if (key == L1("recipient")) {
            row.recipient = snapshotText(key, v);
        } else if (key == L1("recipient_fullname")) {
            row.recipientFullname = snapshotText(key, v);
        } else if (key == L1("sender")) {
            row.sender = snapshotText(key, v);
        } else if (key == L1("sender_fullname")) {
            row.senderFullname = snapshotText(key, v);
        } else if (key == L1("attributes")) {
            // A value that is not an object keeps the old attributes instead of throwing. An
            // object replaces them with a new instance, so a copy of the row that shares the old
            // one does not change.
            if (v.isObject())
                row.attributes = std::make_shared<conv::Attributes>(conv::Attributes::fromJson(v.toObject()));
        } else if (key == L1("timestamp")) {
            // A time of the wrong type does not throw. An integer or a numeric text such as "
            // 1700000000000 " is taken, a text that does not parse or overflows clears the time,
            // and other forms keep the old one.
            if (auto n = jsonIntegral(v)) {
                row.timestamp = n;
            } else if (v.isString()) {
                bool ok = false;
                const qint64 parsed = v.toString().trimmed().toLongLong(&ok, 10);
                row.timestamp = ok ? OptInt(parsed) : std::nullopt;
            }
        } else if (key == L1("status")) {
            row.status = snapshotInteger(key, v);
        } else if (key == L1("type")) {
            row.type = snapshotText(key, v);
        } else if (key == L1("transferred_to_human")) {
            row.transferredToHuman = snapshotBool(key, v);
        }
    }
}

void ConversationUtils::updateConversationWithRow(ContactsModel& row, const ContactsModel& fresh) {
    // A missing value is written as null, which the snapshot reads as none: the fields follow
    // the fresh row, except the time (a null time keeps the old one) and the attributes
    // (written only when present).
    row.isNew = fresh.isNew;
    row.text = fresh.text;
    // Taken from fresh.text and not from fresh.lastMessageText, just as the "text" key of a
    // snapshot sets both fields.
    row.lastMessageText = fresh.text;
    row.recipient = fresh.recipient;
    row.recipientFullname = fresh.recipientFullname;
    row.sender = fresh.sender;
    row.senderFullname = fresh.senderFullname;
    // Copied into a new instance, so later changes to one row's attributes do not show in the
    // other.
    if (fresh.attributes)
        row.attributes = std::make_shared<conv::Attributes>(*fresh.attributes);
    if (fresh.timestamp)
        row.timestamp = fresh.timestamp;
    row.status = fresh.status;
    row.type = fresh.type;
    row.transferredToHuman = fresh.transferredToHuman;
}

ContactsModel& ConversationUtils::completeConversation(ContactsModel& row,
                                                       const std::optional<QString>& imUserId) {
    // The literal text "undefined" counts as a missing name, and the id takes its place. This
    // comes before the checks below, so the names may be replaced even when the call throws.
    if (row.senderFullname && *row.senderFullname == L1("undefined"))
        row.senderFullname = row.sender;
    if (row.recipientFullname && *row.recipientFullname == L1("undefined"))
        row.recipientFullname = row.recipient;

    if (!row.sender)
        throw IncompleteConversationError("conversation row without a sender");
    // The conversation is named after the other side: for the user u1, a row from u1 to c7 and a
    // row from c7 to u1 both give c7. In a group the recipient is the group itself, whoever sent
    // the message.
    const bool own = imUserId && *row.sender == *imUserId;
    if (own || isGroup(row)) {
        if (!row.recipient)
            throw IncompleteConversationError("conversation row without a recipient");
        row.conversWith = row.recipient;
    } else {
        row.conversWith = row.sender;
    }

    if (!row.lastMessageText || row.lastMessageText->isEmpty())
        row.lastMessageText = row.text;
    return row;
}

bool ConversationUtils::isGroup(const ContactsModel& row) {
    // A missing recipient means no group. The second prefix lacks the final hyphen, so it admits
    // more ids than kTicketPrefix does.
    const QString recipient = row.recipient.value_or(QString());
    return recipient.startsWith(L1("group-")) || recipient.startsWith(L1("support-group"));
}

QString ConversationUtils::setStatusConversation(const QString& senderId,
                                                 const std::optional<QString>& openConversationKey,
                                                 const std::optional<QString>& imUserId) {
    if ((imUserId && senderId == *imUserId) || openConversationKey)
        return QStringLiteral("0");
    return QStringLiteral("1");
}

bool ConversationProjectIds::isObjectId(const std::optional<QString>& text) {
    if (!text)
        return false;
    // As "^[0-9a-fA-F]{24}$" matched: a final line feed is allowed.
    QStringView id(*text);
    if (id.size() == kObjectIdLength + 1 && id.back() == u'\n')
        id.chop(1);
    return id.size() == kObjectIdLength && hexRun(id);
}

std::optional<QString>
ConversationProjectIds::extractTicketProjectId(const std::optional<QString>& conversationId) {
    if (!conversationId || conversationId->isEmpty())
        return std::nullopt;
    // "support-group-<24 hex digits>-..."
    const QStringView id(*conversationId);
    // The prefix has 14 characters, so the digits fill indexes 14 to 37 and the hyphen stands at
    // 38, which makes 39 the shortest length. The length is tested first because at() needs a
    // valid index.
    const qsizetype start = kTicketPrefix.size();
    if (id.size() < start + kObjectIdLength + 1 || !id.startsWith(kTicketPrefix) ||
        id.at(start + kObjectIdLength) != u'-' || !hexRun(id.mid(start, kObjectIdLength)))
        return std::nullopt;
    return conversationId->mid(start, kObjectIdLength);
}

std::optional<QString>
ConversationProjectIds::resolveConversationProjectId(const ContactsModel& row,
                                                     const std::optional<QString>& currentProjectId) {
    // An empty project id counts as missing here, whereas messageProjectId returns it.
    if (row.attributes && nonEmpty(row.attributes->projectId))
        return row.attributes->projectId;
    // A current project that is not an object id can never equal the 24 digits of a ticket id, so
    // the ids are not tried. Without a current project they are.
    if (currentProjectId && !isObjectId(currentProjectId))
        return std::nullopt;
    // Each step tests presence only. An id that is present but is no ticket id ends the search
    // with none, even if a later field holds one.
    OptText id = row.requestId();
    if (!id)
        id = row.conversWith;
    if (!id)
        id = row.recipient;
    if (!id)
        id = row.key;
    return extractTicketProjectId(id);
}

bool ConversationProjectIds::isInternalOrOrphan(const ContactsModel& row) {
    const QString id = row.conversWith ? *row.conversWith : row.recipient.value_or(QString());
    if (id == L1("__probe_nonexistent__"))
        return true;
    // Either sign of a project outranks the name test below, but not the probe id above.
    if ((row.attributes && nonEmpty(row.attributes->projectId)) || id.startsWith(L1("support-group-")))
        return false;
    const QString name = row.senderFullname.value_or(QString()).trimmed();
    return name == L1("ZEM Workstation") || name == L1("ZEM Test");
}

bool ConversationProjectIds::belongsToProject(const ContactsModel& row,
                                              const std::optional<QString>& projectId) {
    if (isInternalOrOrphan(row))
        return false;
    const auto resolved = resolveConversationProjectId(row, projectId);
    // A row is left out only when both ids are known and differ, so a missing or empty projectId
    // keeps it in.
    if (nonEmpty(resolved) && nonEmpty(projectId))
        return *resolved == *projectId;
    return true;
}

std::optional<QString>
ConversationProjectIds::messageProjectId(const MessageModel& message,
                                         const std::optional<QString>& currentProjectId) {
    if (message.attributes && message.attributes->projectId)
        return message.attributes->projectId;
    if (!isObjectId(currentProjectId))
        return std::nullopt;
    // conversWith is used only when there is no recipient, not when the recipient turns out to be
    // no ticket id.
    return extractTicketProjectId(message.recipient ? message.recipient : message.conversWith);
}

bool ConversationProjectIds::isMessageOfOtherProject(const MessageModel& message,
                                                     const std::optional<QString>& currentProjectId) {
    const auto project = messageProjectId(message, currentProjectId);
    // The optionals are compared whole: without a current project, any message that has a project
    // counts as another project's.
    return project && project != currentProjectId;
}

ContactsModelPtr ConversationUtils::upsertConversation(QList<ContactsModelPtr>& rows,
                                                       const ContactsModelPtr& row) {
    const qsizetype index = searchIndexByConversationWith(rows, row->conversWith.value_or(QString()));
    ContactsModelPtr kept = row;
    if (index < 0) {
        // Prepending before the stable sort places a new row ahead of those with the same flag and
        // time.
        rows.prepend(row);
    } else {
        // The pointer is taken before the sort, after which the index may name another row. Here
        // the list keeps its own object, and the row passed in is not added.
        kept = rows.at(index);
        updateConversationWithRow(*kept, *row);
    }
    sortConversations(rows);
    return kept;
}

} // namespace korva
