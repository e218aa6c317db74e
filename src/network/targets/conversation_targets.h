#pragma once

#include "network/api_target.h"

#include <QMap>

#include <optional>

namespace korva {

// GET /chatapi/api/didoduvu/{userId}/conversations?projectId, IM token.
class ConversationListTarget : public ApiTarget {
public:
    ConversationListTarget(const QString& userId, const QString& projectId);
};

// GET /chatapi/api/didoduvu/{userId}/conversations/archived?projectId, IM token.
class ArchivedConversationListTarget : public ApiTarget {
public:
    ArchivedConversationListTarget(const QString& userId, const QString& projectId);
};

// GET /chatapi/api/didoduvu/{userId}/conversations/favorites?projectId, IM token.
class FavoriteConversationListTarget : public ApiTarget {
public:
    FavoriteConversationListTarget(const QString& userId, const QString& projectId);
};

// PUT (mark) or DELETE (unmark) /chatapi/api/didoduvu/{userId}/conversations/{id}/favorite
// ?projectId, IM token, no body.
class ConversationFavoriteTarget : public ApiTarget {
public:
    ConversationFavoriteTarget(const QString& userId, const QString& projectId, const QString& conversationId,
                               bool favorite);
};

// GET /gateway-api/api/{projectId}/requests/{requestId}, login token.
class ConversationDetailTarget : public ApiTarget {
public:
    ConversationDetailTarget(const QString& projectId, const QString& requestId);
};

// GET /gateway-api/bsapi/conversations/{conversationId}/channel-info, login token.
class ConversationChannelInfoTarget : public ApiTarget {
public:
    explicit ConversationChannelInfoTarget(const QString& conversationId);
};

// GET (read) or PUT (write, the update map as body) /gateway-api/bsapi/contacts/by-lead/{leadId}
// with "projectId" only when given, login token.
class ContactByLeadTarget : public ApiTarget {
public:
    explicit ContactByLeadTarget(const QString& leadId, std::optional<QString> projectId = std::nullopt,
                                 std::optional<QMap<QString, QString>> update = std::nullopt);
    const std::optional<QMap<QString, QString>>& update() const { return _update; }

private:
    std::optional<QMap<QString, QString>> _update;
};

// POST /gateway-api/bsapi/contacts/message-window-check-single {"wabaPhone","phone"}, login token.
class MessageWindowCheckSingleTarget : public ApiTarget {
public:
    MessageWindowCheckSingleTarget(const QString& wabaPhone, const QString& phone);
};

// POST /gateway-api/bsapi/google/translate/text {"id","text","target","source"?}, login token.
class TranslateTarget : public ApiTarget {
public:
    TranslateTarget(const QString& id, const QString& text, const QString& target,
                    std::optional<QString> source = std::nullopt);
};

// POST multipart /gateway-api/api/newFiles/upload: "file", "userId", "platform"; login token.
class UploadImageTarget : public ApiTarget {
public:
    UploadImageTarget(const QByteArray& bytes, const QString& fileName, const QString& userId,
                      const QString& platform);
};

// GET ?projectId (read) or PUT {"projectId","leadId","enabled","requestId","agentIds"} (write)
// /gateway-api/bsapi/translation-settings/ai-chatbot-full-managed, login token.
class AiChatbotFullManagedTarget : public ApiTarget {
public:
    explicit AiChatbotFullManagedTarget(const QString& projectId,
                                        std::optional<QString> leadId = std::nullopt,
                                        std::optional<bool> enabled = std::nullopt,
                                        std::optional<QString> requestId = std::nullopt,
                                        QStringList agentIds = {});
};

} // namespace korva
