/*
 * Reads and changes conversations and their contacts over three kinds of request. The list and
 * favourite calls use the client directly. The detail and contact calls go through
 * requestWithLogin, which turns some HTTP failures into business exceptions, and the small queries
 * go through queryData, which also checks the envelope and names the operation in its errors. The
 * public methods just pass their arguments and a shared reference to the client to free
 * coroutines. Conversation entries lose media links that are not web links before they are
 * returned.
 */
#include "business/conversation_service.h"

#include "business/conversation_query_network_exception.h"
#include "business/response_shapes.h"
#include "core/business_exception.h"
#include "network/api_provider.h"
#include "network/targets.h"
#include "utils/json_integer.h"
#include "utils/unicode_trim.h"

#include <QSet>

#include <climits>

namespace korva {

namespace {

// Judges by the trimmed text, so a text of spaces counts as blank, but the text itself is not
// changed.
bool isBlank(const QString& text) {
    return unicodeTrim(text).isEmpty();
}

bool isNonBlankText(const QJsonValue& v) {
    return v.isString() && !isBlank(v.toString());
}

// Reports an answer of the wrong shape as server error 500, whatever its real HTTP status. It does
// not return, so code after a failed test may rely on the tested shape.
[[noreturn]] void failServer(const QString& message) {
    throw ServerException(500, message);
}

void dropUnsafeMediaLink(ContactsModel& entry) {
    if (entry.metadata && entry.metadata->src && !business::isWebUrl(*entry.metadata->src))
        entry.metadata->src.reset();
}

QList<ContactsModelPtr> withSafeMediaLinks(QList<ContactsModelPtr> entries) {
    for (const ContactsModelPtr& e : entries)
        dropUnsafeMediaLink(*e);
    return entries;
}

// The login road: HTTP 401/403/404 failures become the matching business exceptions.
QCoro::Task<ApiResponse> requestWithLogin(std::shared_ptr<ApiProvider> api, ApiTarget target) {
    std::optional<ApiResponse> response;
    std::optional<int> refusedStatus;
    try {
        response = co_await api->request(std::move(target));
    } catch (const NetworkException& e) {
        const std::optional<int> status = e.statusCode();
        // Failures without a status, and those with another status such as 500, stay network
        // exceptions.
        if (!status || (*status != 401 && *status != 403 && *status != 404))
            throw;
        refusedStatus = status;
    }
    // response is empty in this case, so the throw here also keeps the lines below from reading
    // it.
    if (refusedStatus)
        BusinessException::throwFromCode(*refusedStatus);
    // Covers a response that the client returned without throwing: a 302, for example, becomes a
    // business exception made from that code.
    if (response->statusCode() < 200 || response->statusCode() > 299)
        BusinessException::throwFromCode(response->statusCode());
    co_return *response;
}

// The query road: gives the envelope's "data" object.
QCoro::Task<QJsonObject> queryData(std::shared_ptr<ApiProvider> api, ApiTarget target, QString operation) {
    // A failure of the request is replaced by one that names the operation, and thrown after the
    // handlers: 401 and 403 become business exceptions, other network failures keep their type,
    // key and status, and business failures keep their code.
    std::optional<ApiResponse> response;
    std::exception_ptr failure;
    try {
        response = co_await api->requestQuery(std::move(target));
    } catch (const NetworkException& e) {
        const std::optional<int> status = e.statusCode();
        if (status && (*status == 401 || *status == 403))
            failure =
                BusinessException::fromCode(*status, operation + QStringLiteral(": query not authorized"));
        else
            failure = std::make_exception_ptr(
                ConversationQueryNetworkException(operation, e.type(), e.key(), e.statusCode()));
    } catch (const BusinessException& e) {
        failure =
            BusinessException::fromCode(e.code(), operation + QStringLiteral(": business query failed"));
    } catch (...) {
        // Something that is neither a network nor a business failure becomes a server error 500;
        // its own text is not passed on.
        failure = std::make_exception_ptr(ServerException(
            500, QStringLiteral("error_server"), operation + QStringLiteral(": unexpected query failure")));
    }
    if (failure)
        std::rethrow_exception(failure);

    const int status = response->statusCode();
    if (status < 200 || status > 299)
        BusinessException::throwFromCode(status, operation + QStringLiteral(": HTTP query failed"));
    // status is a boolean in this envelope and must be present, so a body without it fails even
    // when it has data.
    if (!response->isObject() || !response->object().value(QLatin1String("status")).isBool())
        failServer(operation + QStringLiteral(": invalid Result.status schema"));
    const QJsonObject envelope = response->object();
    const QJsonValue code = envelope.value(QLatin1String("code"));
    const std::optional<qint64> integerCode = jsonInteger(code);
    // code may be missing or null, but if it is present it must be an integer.
    if (!business::isAbsent(code) && !integerCode)
        failServer(operation + QStringLiteral(": invalid Result.code schema"));
    if (integerCode && *integerCode != 200) {
        // A code outside the range of int becomes 500 and is not cut down: 4294967496, cast to
        // int, would be 200 and read as success.
        const int refusal = *integerCode >= INT_MIN && *integerCode <= INT_MAX ? int(*integerCode) : 500;
        BusinessException::throwFromCode(refusal, operation + QStringLiteral(": business query failed"));
    }
    const QJsonValue data = envelope.value(QLatin1String("data"));
    // Checked last, so a refusal that comes with a code of its own is reported by that code. A
    // false status with code 200, or with no code, ends here as a 500.
    if (!envelope.value(QLatin1String("status")).toBool() || !data.isObject())
        failServer(operation + QStringLiteral(": unsuccessful Result or invalid data schema"));
    co_return data.toObject();
}

// A missing, null or text value; anything else fails naming the operation and the key.
std::optional<QString> optionalString(const QJsonObject& data, const QString& key, const QString& operation) {
    const QJsonValue v = data.value(key);
    if (business::isAbsent(v))
        return std::nullopt;
    if (!v.isString())
        failServer(operation + QStringLiteral(": invalid ") + key + QStringLiteral(" schema"));
    // An empty text is valid and is returned as it is, distinct from a missing value.
    return v.toString();
}

// ---- chat paths ----

QCoro::Task<QList<ContactsModelPtr>> conversationsWith(std::shared_ptr<ApiProvider> api, QString projectId,
                                                       QString userId) {
    ApiResponse response = co_await api->request(ConversationListTarget(userId, projectId));
    response.checkBusinessCode();
    // Read now, because the response is moved into the builder below and must not be asked
    // afterwards.
    const bool large = response.isLarge();
    // Not an empty list: the caller would replace its cached list with it. The decoded answer is
    // let go of where the rows are built, row by row as they are made: freeing a large one takes
    // tens of milliseconds, and holding it whole beside its rows doubles the memory.
    auto build = [response = std::move(response)]() mutable {
        QJsonObject body = business::requireObjectBody(response);
        // body keeps its own reference to the decoded data, so the response can be cleared first.
        // While both held it, taking rows out of body would not free them.
        response = ApiResponse();
        return withSafeMediaLinks(ContactsModel::takeListFromResult(std::move(body)));
    };
    // Moved, not copied: a copy left in this frame would hold the whole answer until the await
    // ends.
    QList<ContactsModelPtr> entries = co_await business::buildModels(large, std::move(build));
    co_return entries;
}

QCoro::Task<QList<ContactsModelPtr>> archivedWith(std::shared_ptr<ApiProvider> api, QString projectId,
                                                  QString userId) {
    if (isBlank(userId) || isBlank(projectId))
        throw BadRequestException(QStringLiteral("getArchivedConversations: missing userId or projectId"));
    const ApiResponse response = co_await api->request(ArchivedConversationListTarget(userId, projectId));
    response.checkBusinessCode();
    if (!response.isObject())
        failServer(QStringLiteral("getArchivedConversations: invalid response envelope schema"));
    // A missing result is an error, not an empty list; an empty array is the answer for no
    // archived conversations.
    const QJsonValue result = response.object().value(QLatin1String("result"));
    if (!result.isArray())
        failServer(QStringLiteral("getArchivedConversations: missing or invalid result schema"));
    const auto build = [rows = result.toArray()] {
        QList<ContactsModelPtr> entries;
        entries.reserve(rows.size());
        for (const QJsonValue& item : rows) {
            if (!item.isObject())
                failServer(QStringLiteral("getArchivedConversations: invalid conversation item schema"));
            const QJsonObject object = item.toObject();
            // One row without a usable recipient and sender fails the whole list, so a partial
            // list is not taken for the full one.
            if (!isNonBlankText(object.value(QLatin1String("recipient"))) ||
                !isNonBlankText(object.value(QLatin1String("sender"))))
                failServer(QStringLiteral("getArchivedConversations: missing conversation identity schema"));
            entries.append(ContactsModel::fromJson(object));
        }
        return withSafeMediaLinks(std::move(entries));
    };
    QList<ContactsModelPtr> entries = co_await business::buildModels(response, build);
    co_return entries;
}

QCoro::Task<QList<ContactsModelPtr>> favoritesWith(std::shared_ptr<ApiProvider> api, QString projectId,
                                                   QString userId) {
    const ApiResponse response = co_await api->request(FavoriteConversationListTarget(userId, projectId));
    response.checkBusinessCode();
    const QJsonObject body = response.object();
    const QJsonValue result = body.value(QLatin1String("result"));
    // Compared with a JSON true, so 1 or the text "true" does not pass as success.
    if (!response.isObject() || body.value(QLatin1String("success")) != QJsonValue(true) || !result.isArray())
        business::failShape();
    const auto build = [rows = result.toArray(), projectId, userId] {
        QList<ContactsModelPtr> entries;
        entries.reserve(rows.size());
        for (const QJsonValue& item : rows) {
            if (!item.isObject())
                business::failShape();
            ContactsModelPtr entry = ContactsModel::fromJson(item.toObject());
            // Only the agent's own favourites of this project.
            const bool owned = entry->requestId().has_value() &&
                               (!entry->timelineOf || *entry->timelineOf == userId) &&
                               (!entry->attributes || !entry->attributes->projectId ||
                                *entry->attributes->projectId == projectId);
            // A row must have a request id; timelineOf and projectId are compared when present,
            // and pass when missing. For user "u1", a row with timelineOf "u2" fails the whole
            // list and is not skipped.
            if (!owned)
                business::failShape();
            // Set here because being in this list is what makes the entry a favourite, whatever
            // the row says.
            entry->favorited = true;
            entries.append(entry);
        }
        return withSafeMediaLinks(std::move(entries));
    };
    QList<ContactsModelPtr> entries = co_await business::buildModels(response, build);
    co_return entries;
}

QCoro::Task<void> setFavoriteWith(std::shared_ptr<ApiProvider> api, QString conversationId, bool favorite,
                                  QString projectId, QString userId) {
    // The target takes user, project, then conversation, unlike this function's own order. The ids
    // are all QString, so a swap would compile.
    const ApiResponse response =
        co_await api->request(ConversationFavoriteTarget(userId, projectId, conversationId, favorite));
    response.checkBusinessCode();
    // Passing the business code check is not enough: the body must also carry success as true, or
    // the change counts as failed.
    if (!response.isObject() || response.object().value(QLatin1String("success")) != QJsonValue(true))
        business::failShape();
}

// ---- gateway ----

QCoro::Task<ContactsModelPtr> detailWith(std::shared_ptr<ApiProvider> api, QString projectId,
                                         QString requestId) {
    const ApiResponse response =
        co_await requestWithLogin(api, ConversationDetailTarget(projectId, requestId));
    response.checkBusinessCode();
    // Here status must be an integer, unlike the boolean that the contact calls expect.
    if (!response.isObject() || !jsonInteger(response.object().value(QLatin1String("status"))))
        business::failShape();
    ContactsModelPtr entry = ContactsModel::fromRequest(response.object());
    const OptText entryRequestId = entry->requestId();
    // An answer about another request or another project is refused; an answer that leaves these
    // ids out is accepted.
    if (entryRequestId && *entryRequestId != requestId)
        business::failShape();
    if (entry->attributes && entry->attributes->projectId && *entry->attributes->projectId != projectId)
        business::failShape();
    // These fields are set to the request id that was asked for, so the entry is addressed by it
    // whatever the answer gave.
    entry->conversWith = requestId;
    entry->key = requestId;
    entry->recipient = requestId;
    dropUnsafeMediaLink(*entry);
    co_return entry;
}

QCoro::Task<ContactDetailsModel> contactWith(std::shared_ptr<ApiProvider> api, QString leadId,
                                             std::optional<QString> projectId) {
    const ApiResponse response = co_await requestWithLogin(api, ContactByLeadTarget(leadId, projectId));
    response.checkBusinessCode();
    const QJsonObject body = response.object();
    const QJsonValue data = body.value(QLatin1String("data"));
    if (!response.isObject() || body.value(QLatin1String("status")) != QJsonValue(true) || !data.isObject())
        business::failShape();
    co_return ContactDetailsModel::fromJson(data.toObject());
}

QCoro::Task<void> updateContactWith(std::shared_ptr<ApiProvider> api, QMap<QString, QString> fields,
                                    QString leadId, std::optional<QString> projectId) {
    static const QSet<QString> editable{QStringLiteral("name"), QStringLiteral("phone"),
                                        QStringLiteral("email"), QStringLiteral("company"),
                                        QStringLiteral("address")};
    // Refuses a blank lead, an empty map or an unknown key before anything is sent. Keys must
    // match exactly, so "Name" is refused; the values are not examined.
    bool valid = !isBlank(leadId) && !fields.isEmpty();
    for (auto it = fields.cbegin(); valid && it != fields.cend(); ++it)
        valid = editable.contains(it.key());
    if (!valid)
        throw BadRequestException();
    // The same target as in contactWith, but with the fields as a third argument, which carry the
    // change.
    const ApiResponse response =
        co_await requestWithLogin(api, ContactByLeadTarget(leadId, projectId, fields));
    response.checkBusinessCode();
    if (!response.isObject() || response.object().value(QLatin1String("status")) != QJsonValue(true))
        business::failShape();
}

// ---- query road ----

QCoro::Task<QString> contactPhoneWith(std::shared_ptr<ApiProvider> api, QString leadId,
                                      std::optional<QString> projectId) {
    const QString op = QStringLiteral("getContactPhoneByLead");
    if (isBlank(leadId))
        throw BadRequestException(op + QStringLiteral(": missing leadId"));
    const QJsonObject data = co_await queryData(api, ContactByLeadTarget(leadId, projectId), op);
    const QJsonValue phone = data.value(QLatin1String("phone"));
    if (!isNonBlankText(phone))
        failServer(op + QStringLiteral(": missing or invalid customer phone"));
    // Returned exactly as received, with any spaces around it; the blank test does not alter it.
    co_return phone.toString();
}

QCoro::Task<ConversationChannelInfo> channelInfoWith(std::shared_ptr<ApiProvider> api,
                                                     QString conversationId) {
    const QString op = QStringLiteral("getChannelInfo");
    if (isBlank(conversationId))
        throw BadRequestException(op + QStringLiteral(": missing conversationId"));
    const QJsonObject data = co_await queryData(api, ConversationChannelInfoTarget(conversationId), op);
    const QJsonValue channel = data.value(QLatin1String("channel"));
    if (!channel.isString())
        failServer(op + QStringLiteral(": missing or invalid channel schema"));
    ConversationChannelInfo info;
    info.channel = channel.toString();
    info.wabaPhone = optionalString(data, QStringLiteral("wabaPhone"), op);
    co_return info;
}

QCoro::Task<MessageWindowCheckResult> windowCheckWith(std::shared_ptr<ApiProvider> api, QString phone,
                                                      QString wabaPhone) {
    const QString op = QStringLiteral("checkMessageWindowSingle");
    if (isBlank(wabaPhone) || isBlank(phone))
        throw BadRequestException(op + QStringLiteral(": missing sending or customer phone"));
    // The sending phone comes first in the target but last in this function's parameters, and both
    // are QString, so a mix-up would compile.
    const QJsonObject data = co_await queryData(api, MessageWindowCheckSingleTarget(wabaPhone, phone), op);
    const QJsonValue timedOut = data.value(QLatin1String("timedOut"));
    const QJsonValue closed = data.value(QLatin1String("conversationClosed"));
    if (!timedOut.isBool() || !closed.isBool())
        failServer(op + QStringLiteral(": invalid timedOut/conversationClosed schema"));
    // The returned values are dropped; the calls are made for their check. A missing reason
    // passes, but a number in it fails the whole query.
    for (const char* key : {"conversationId", "lastUserMessageTime", "reason"})
        optionalString(data, QString::fromLatin1(key), op);
    co_return MessageWindowCheckResult{timedOut.toBool(), closed.toBool()};
}

} // namespace

// The methods below copy this pointer into their coroutines, so a call in flight keeps the client
// alive after the service is gone.
ConversationService::ConversationService(std::shared_ptr<ApiProvider> api)
    : _api(std::move(api)) {}

// The ids are moved into the coroutine's own by-value parameters, so they outlive the caller's
// variables while the request is pending.
QCoro::Task<QList<ContactsModelPtr>> ConversationService::getConversations(QString projectId,
                                                                           QString userId) {
    return conversationsWith(_api, std::move(projectId), std::move(userId));
}

QCoro::Task<QList<ContactsModelPtr>> ConversationService::getArchivedConversations(QString projectId,
                                                                                   QString userId) {
    return archivedWith(_api, std::move(projectId), std::move(userId));
}

QCoro::Task<QList<ContactsModelPtr>> ConversationService::getFavoriteConversations(QString projectId,
                                                                                   QString userId) {
    return favoritesWith(_api, std::move(projectId), std::move(userId));
}

QCoro::Task<void> ConversationService::setConversationFavorite(QString conversationId, bool favorite,
                                                               QString projectId, QString userId) {
    return setFavoriteWith(_api, std::move(conversationId), favorite, std::move(projectId),
                           std::move(userId));
}

QCoro::Task<ContactsModelPtr> ConversationService::getConversationDetail(QString projectId,
                                                                         QString requestId) {
    return detailWith(_api, std::move(projectId), std::move(requestId));
}

QCoro::Task<ContactDetailsModel> ConversationService::getContactByLead(QString leadId,
                                                                       std::optional<QString> projectId) {
    return contactWith(_api, std::move(leadId), std::move(projectId));
}

// Gives no contact back; a caller that needs the stored values reads them with getContactByLead.
QCoro::Task<void> ConversationService::updateContactByLead(QMap<QString, QString> fields, QString leadId,
                                                           std::optional<QString> projectId) {
    return updateContactWith(_api, std::move(fields), std::move(leadId), std::move(projectId));
}

QCoro::Task<QString> ConversationService::getContactPhoneByLead(QString leadId,
                                                                std::optional<QString> projectId) {
    return contactPhoneWith(_api, std::move(leadId), std::move(projectId));
}

// wabaPhone in the result is unset when the answer has none, so test it before passing it to
// checkMessageWindowSingle, which refuses a blank one.
QCoro::Task<ConversationChannelInfo> ConversationService::getChannelInfo(QString conversationId) {
    return channelInfoWith(_api, std::move(conversationId));
}

QCoro::Task<MessageWindowCheckResult> ConversationService::checkMessageWindowSingle(QString phone,
                                                                                    QString wabaPhone) {
    return windowCheckWith(_api, std::move(phone), std::move(wabaPhone));
}

} // namespace korva
