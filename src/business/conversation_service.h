#pragma once

#include "models/contacts_model.h"
#include "models/conversation_channel_info.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>

#include <memory>
#include <optional>

namespace korva {

class ApiProvider;

// REST operations on conversations and the customers behind them. Three roads: the chat
// paths (IM token), the gateway (login token) with its status conversions, and the query
// road with its strict envelope {"status": bool, "code": int|null, "data": object}.
class ConversationService {
public:
    explicit ConversationService(std::shared_ptr<ApiProvider> api);

    // Chat paths.
    QCoro::Task<QList<ContactsModelPtr>> getConversations(QString projectId, QString userId);
    QCoro::Task<QList<ContactsModelPtr>> getArchivedConversations(QString projectId, QString userId);
    // Every entry comes back with "favorited" set.
    QCoro::Task<QList<ContactsModelPtr>> getFavoriteConversations(QString projectId, QString userId);
    // PUT to mark, DELETE to unmark.
    QCoro::Task<void> setConversationFavorite(QString conversationId, bool favorite, QString projectId,
                                              QString userId);

    // Gateway.
    // The support request as a conversation row whose conversWith, key and recipient are the
    // request id.
    QCoro::Task<ContactsModelPtr> getConversationDetail(QString projectId, QString requestId);
    QCoro::Task<ContactDetailsModel> getContactByLead(QString leadId, std::optional<QString> projectId);
    // Keys limited to name, phone, email, company and address.
    QCoro::Task<void> updateContactByLead(QMap<QString, QString> fields, QString leadId,
                                          std::optional<QString> projectId);

    // Query road.
    // The customer's phone, untrimmed and never blank.
    QCoro::Task<QString> getContactPhoneByLead(QString leadId, std::optional<QString> projectId);
    QCoro::Task<ConversationChannelInfo> getChannelInfo(QString conversationId);
    QCoro::Task<MessageWindowCheckResult> checkMessageWindowSingle(QString phone, QString wabaPhone);

private:
    std::shared_ptr<ApiProvider> _api;
};

} // namespace korva
