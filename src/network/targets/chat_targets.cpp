/*
 * Spells out two message requests by adding fixed text and ids in path order: ids p1 and r2 give
 * /gateway-api/api/p1/requests/r2/messages for sending.
 */
#include "network/targets/chat_targets.h"

namespace korva {

ChatSendMessageTarget::ChatSendMessageTarget(const QString& projectId, const QString& requestId,
                                             const OrderedJson& message)
    : ApiTarget(TargetKind::chatSendMessage, HttpMethod::post, DataTask{message}) {
    appendLiteral(QStringLiteral("/gateway-api/api/"));
    appendSegment(projectId);
    appendLiteral(QStringLiteral("/requests/"));
    appendSegment(requestId);
    appendLiteral(QStringLiteral("/messages"));
}

// The last two arguments turn the login token off and the IM token on.
ChatGetMessagesTarget::ChatGetMessagesTarget(const QString& userId, const QString& conversationId,
                                             std::optional<qint64> timestamp)
    : ApiTarget(TargetKind::chatGetMessages, HttpMethod::get, PlainTask{}, false, /*useImToken=*/true) {
    appendLiteral(QStringLiteral("/chatapi/api/didoduvu/"));
    appendSegment(userId);
    appendLiteral(QStringLiteral("/conversations/"));
    appendSegment(conversationId);
    appendLiteral(QStringLiteral("/messages"));
    // Presence decides, not value: 0 is sent as timestamp=0, and only nullopt leaves the query
    // out.
    if (timestamp)
        setQuery(QueryParameters{{QStringLiteral("timestamp"), QString::number(*timestamp)}});
}

} // namespace korva
