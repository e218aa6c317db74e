/*
 * Turns conversation, contact, translation, upload and chatbot calls into requests: each
 * constructor hands kind, method, body and token choice to ApiTarget, then adds the path piece by
 * piece and, where needed, a query. The /chatapi paths use the IM token, the /gateway-api paths
 * ApiTarget's default token settings. Where one class both reads and writes, an optional argument
 * decides: absent gives a GET with no body, present a PUT with one. That choice is made in the
 * base initialiser, so bodies with conditions are built by lambdas called on the spot.
 */
#include "network/targets/conversation_targets.h"

namespace korva {

namespace {
// Shared by the constructors that put the project in the query; ConversationDetailTarget puts it
// in the path instead.
QueryParameters projectQuery(const QString& projectId) {
    return QueryParameters{{QStringLiteral("projectId"), projectId}};
}
} // namespace

// False and true switch from the login token to the IM token; the archived, favourites and
// favourite-mark requests do the same.
ConversationListTarget::ConversationListTarget(const QString& userId, const QString& projectId)
    : ApiTarget(TargetKind::conversationList, HttpMethod::get, PlainTask{}, false, true) {
    appendLiteral(QStringLiteral("/chatapi/api/didoduvu/"));
    appendSegment(userId);
    appendLiteral(QStringLiteral("/conversations"));
    setQuery(projectQuery(projectId));
}

ArchivedConversationListTarget::ArchivedConversationListTarget(const QString& userId,
                                                               const QString& projectId)
    : ApiTarget(TargetKind::archivedConversationList, HttpMethod::get, PlainTask{}, false, true) {
    appendLiteral(QStringLiteral("/chatapi/api/didoduvu/"));
    appendSegment(userId);
    appendLiteral(QStringLiteral("/conversations/archived"));
    setQuery(projectQuery(projectId));
}

FavoriteConversationListTarget::FavoriteConversationListTarget(const QString& userId,
                                                               const QString& projectId)
    : ApiTarget(TargetKind::favoriteConversationList, HttpMethod::get, PlainTask{}, false, true) {
    appendLiteral(QStringLiteral("/chatapi/api/didoduvu/"));
    appendSegment(userId);
    appendLiteral(QStringLiteral("/conversations/favorites"));
    setQuery(projectQuery(projectId));
}

// The method alone carries the new state: favorite true sends PUT and false sends DELETE to the
// same URL, so no body is needed.
ConversationFavoriteTarget::ConversationFavoriteTarget(const QString& userId, const QString& projectId,
                                                       const QString& conversationId, bool favorite)
    : ApiTarget(TargetKind::conversationFavorite, favorite ? HttpMethod::put : HttpMethod::delete_,
                PlainTask{}, false, true) {
    appendLiteral(QStringLiteral("/chatapi/api/didoduvu/"));
    appendSegment(userId);
    appendLiteral(QStringLiteral("/conversations/"));
    appendSegment(conversationId);
    appendLiteral(QStringLiteral("/favorite"));
    setQuery(projectQuery(projectId));
}

ConversationDetailTarget::ConversationDetailTarget(const QString& projectId, const QString& requestId)
    : ApiTarget(TargetKind::conversationDetail, HttpMethod::get) {
    appendLiteral(QStringLiteral("/gateway-api/api/"));
    appendSegment(projectId);
    appendLiteral(QStringLiteral("/requests/"));
    appendSegment(requestId);
}

ConversationChannelInfoTarget::ConversationChannelInfoTarget(const QString& conversationId)
    : ApiTarget(TargetKind::conversationChannelInfo, HttpMethod::get) {
    appendLiteral(QStringLiteral("/gateway-api/bsapi/conversations/"));
    appendSegment(conversationId);
    appendLiteral(QStringLiteral("/channel-info"));
}

// An update that is present but empty still means a write: it sends PUT with an empty object,
// while nullopt sends GET. The lambda reads the update parameter before _update takes it over,
// since the base is initialised before members.
ContactByLeadTarget::ContactByLeadTarget(const QString& leadId, std::optional<QString> projectId,
                                         std::optional<QMap<QString, QString>> update)
    : ApiTarget(TargetKind::contactByLead, update ? HttpMethod::put : HttpMethod::get,
                [&]() -> ApiTask {
                    if (!update)
                        return PlainTask{};
                    OrderedJson body = OrderedJson::object();
                    // QMap iterates in ascending key order, so the fields are inserted sorted,
                    // whatever order the caller filled the map in.
                    for (auto it = update->cbegin(); it != update->cend(); ++it)
                        body.insert(it.key(), it.value());
                    return DataTask{body};
                }())
    , _update(std::move(update)) {
    appendLiteral(QStringLiteral("/gateway-api/bsapi/contacts/by-lead/"));
    appendSegment(leadId);
    if (projectId)
        setQuery(projectQuery(*projectId));
    // Asks the member because the parameter has been moved from by now.
    setHasUpdate(_update.has_value());
}

MessageWindowCheckSingleTarget::MessageWindowCheckSingleTarget(const QString& wabaPhone, const QString& phone)
    : ApiTarget(TargetKind::messageWindowCheckSingle, HttpMethod::post,
                DataTask{OrderedJson::object(
                    {{QStringLiteral("wabaPhone"), wabaPhone}, {QStringLiteral("phone"), phone}})}) {
    appendLiteral(QStringLiteral("/gateway-api/bsapi/contacts/message-window-check-single"));
}

TranslateTarget::TranslateTarget(const QString& id, const QString& text, const QString& target,
                                 std::optional<QString> source)
    : ApiTarget(TargetKind::translate, HttpMethod::post, [&]() -> ApiTask {
        OrderedJson body = OrderedJson::object(
            {{QStringLiteral("id"), id}, {QStringLiteral("text"), text}, {QStringLiteral("target"), target}});
        // An empty source counts as none: both "" and nullopt leave the key out, while "en" adds
        // it as the fourth field.
        if (source && !source->isEmpty())
            body.insert(QStringLiteral("source"), *source);
        return DataTask{body};
    }()) {
    appendLiteral(QStringLiteral("/gateway-api/bsapi/google/translate/text"));
}

// userId and platform travel as form fields beside the file, so the path has no variable part.
UploadImageTarget::UploadImageTarget(const QByteArray& bytes, const QString& fileName, const QString& userId,
                                     const QString& platform)
    : ApiTarget(TargetKind::uploadImage, HttpMethod::post,
                UploadTask{bytes,
                           fileName,
                           {{QStringLiteral("userId"), userId}, {QStringLiteral("platform"), platform}}}) {
    appendLiteral(QStringLiteral("/gateway-api/api/newFiles/upload"));
}

// Whether enabled is given picks the method, not its value: false is still a PUT that writes
// false, and nullopt is a GET. In a read, leadId, requestId and agentIds are ignored.
AiChatbotFullManagedTarget::AiChatbotFullManagedTarget(const QString& projectId,
                                                       std::optional<QString> leadId,
                                                       std::optional<bool> enabled,
                                                       std::optional<QString> requestId, QStringList agentIds)
    : ApiTarget(TargetKind::aiChatbotFullManaged, enabled ? HttpMethod::put : HttpMethod::get,
                [&]() -> ApiTask {
                    if (!enabled)
                        return PlainTask{};
                    return DataTask{OrderedJson::object({{QStringLiteral("projectId"), projectId},
                                                         {QStringLiteral("leadId"), leadId},
                                                         {QStringLiteral("enabled"), *enabled},
                                                         {QStringLiteral("requestId"), requestId},
                                                         {QStringLiteral("agentIds"), agentIds}})};
                }()) {
    appendLiteral(QStringLiteral("/gateway-api/bsapi/translation-settings/ai-chatbot-full-managed"));
    // A write already names the project in its body.
    if (!enabled)
        setQuery(projectQuery(projectId));
}

} // namespace korva
