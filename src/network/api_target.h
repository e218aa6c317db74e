#pragma once

#include "utils/ordered_json.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QPair>
#include <QString>

#include <optional>
#include <variant>

namespace korva {

enum class HttpMethod { get, post, put, delete_ };

// "GET", "POST", "PUT", "DELETE": the method on the wire.
QByteArray httpMethodValue(HttpMethod method);
// "HttpMethod.get" and so on.
QString httpMethodText(HttpMethod method);

// No body.
struct PlainTask {
    bool operator==(const PlainTask&) const = default;
};
// A JSON object body, keys in the order given.
struct DataTask {
    OrderedJson body = OrderedJson::object();
    bool operator==(const DataTask&) const = default;
};
// A multipart form: the file in the field "file", then the further text fields in order.
struct UploadTask {
    QByteArray bytes;
    QString fileName;
    QList<QPair<QString, QString>> fields;
    bool operator==(const UploadTask&) const = default;
};
using ApiTask = std::variant<PlainTask, DataTask, UploadTask>;

using QueryParameters = QList<QPair<QString, QString>>;

// Which request a target is; the HTTP client's rules depend on a few of them.
enum class TargetKind {
    authLogin,
    authLogout,
    authExchangeImToken,
    projectList,
    chatSendMessage,
    chatGetMessages,
    conversationList,
    archivedConversationList,
    favoriteConversationList,
    conversationFavorite,
    conversationDetail,
    conversationChannelInfo,
    contactByLead,
    messageWindowCheckSingle,
    translate,
    uploadImage,
    aiChatbotFullManaged,
};

// One REST request: an immutable value built for one call. The concrete targets
// (AuthLoginTarget, ChatGetMessagesTarget, ...) only fill it in their constructors.
class ApiTarget {
public:
    TargetKind kind() const { return _kind; }
    // Below the base URL, parameters inserted and percent-encoded as path segments.
    const QString& path() const { return _path; }
    HttpMethod method() const { return _method; }
    const ApiTask& task() const { return _task; }
    // Absent: no query string at all.
    const std::optional<QueryParameters>& queryParameters() const { return _query; }
    bool requiresAuth() const { return _requiresAuth; }
    bool useImToken() const { return _useImToken; }

    // Set when a path parameter was refused (empty, "." or "..", or a control character);
    // the HTTP client then fails the call before sending anything.
    const std::optional<QString>& pathError() const { return _pathError; }

    // ContactByLeadTarget: true for the write form.
    bool hasUpdate() const { return _hasUpdate; }

    // The answer is a whole conversation list (active, archived or favourites): it may pass
    // the ordinary answer cap and has a larger one of its own.
    bool answersWholeList() const {
        return _kind == TargetKind::conversationList || _kind == TargetKind::archivedConversationList ||
               _kind == TargetKind::favoriteConversationList;
    }

protected:
    ApiTarget(TargetKind kind, HttpMethod method, ApiTask task = PlainTask{}, bool requiresAuth = true,
              bool useImToken = false);

    // Appends literal text to the path.
    void appendLiteral(const QString& text) { _path += text; }
    // Appends one path parameter as a single percent-encoded segment.
    void appendSegment(const QString& value);
    void setQuery(std::optional<QueryParameters> query) { _query = std::move(query); }
    void setHasUpdate(bool on) { _hasUpdate = on; }

private:
    TargetKind _kind;
    HttpMethod _method;
    ApiTask _task;
    bool _requiresAuth;
    bool _useImToken;
    QString _path;
    std::optional<QueryParameters> _query;
    std::optional<QString> _pathError;
    bool _hasUpdate = false;
};

// Percent-encodes a value as one path segment: every octet of its UTF-8 form except letters,
// digits and - _ . ! ~ * ' ( ).
QString encodePathSegment(const QString& value);
// Why a value cannot be a path segment, or none when it can.
std::optional<QString> pathSegmentProblem(const QString& value);

} // namespace korva
