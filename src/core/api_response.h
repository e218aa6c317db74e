#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <optional>
#include <stdexcept>
#include <variant>

namespace korva {

// A malformed answer detected while reading the envelope. Deliberately none of the typed
// exceptions: callers treat it like any other unexpected error. Its text names the key and
// the expected type, never the value.
struct ResponseFormatError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The largest answer body the client takes: far above the largest real answer other than a
// conversation list (a history page, a project list), far below what would strain memory.
inline constexpr qint64 kMaxAnswerBytes = 32 * 1024 * 1024;
// The largest conversation-list answer: a list comes whole, never paged, and a large account's
// (100,000 conversations, some 36 MiB) passes the ordinary cap. Decoded on a worker.
inline constexpr qint64 kMaxListAnswerBytes = 256 * 1024 * 1024;

// The body of an answer: absent, decoded JSON, or text (an answer that was not JSON).
using ResponseBody = std::variant<std::monostate, QJsonValue, QString>;

// What the HTTP client hands to the services: the HTTP status and the decoded body.
class ApiResponse {
public:
    ApiResponse() = default;
    ApiResponse(int statusCode, ResponseBody data, bool chatPath = false, qint64 bodyBytes = 0)
        : _statusCode(statusCode)
        , _data(std::move(data))
        , _chatPath(chatPath)
        , _bodyBytes(bodyBytes) {}

    // The HTTP status; 0 when the client reported none.
    int statusCode() const { return _statusCode; }
    const ResponseBody& data() const { return _data; }

    bool hasBody() const { return !std::holds_alternative<std::monostate>(_data); }
    bool isJson() const { return std::holds_alternative<QJsonValue>(_data); }
    bool isObject() const { return isJson() && std::get<QJsonValue>(_data).isObject(); }
    bool isArray() const { return isJson() && std::get<QJsonValue>(_data).isArray(); }
    // The JSON body, undefined when the body is absent or text.
    QJsonValue json() const {
        return isJson() ? std::get<QJsonValue>(_data) : QJsonValue(QJsonValue::Undefined);
    }
    QJsonObject object() const { return json().toObject(); }
    QJsonArray array() const { return json().toArray(); }
    std::optional<QString> text() const {
        if (const auto* t = std::get_if<QString>(&_data))
            return *t;
        return std::nullopt;
    }

    // True when the answer came from a chat path (a target carrying the IM token).
    bool isChatPath() const { return _chatPath; }
    // How many bytes the body had on the wire (0 when unknown).
    qint64 bodyBytes() const { return _bodyBytes; }
    // Large enough that decoding it, or building its models, belongs on a worker thread.
    bool isLarge() const { return _bodyBytes >= kLargeBodyBytes; }
    static constexpr qint64 kLargeBodyBytes = 256 * 1024;

    // Integer "code", else boolean "success", else boolean "status" (true 200, false 500),
    // else the HTTP status. Values of another type are passed over.
    int businessCode() const;
    // "msg" unless absent or null, else "message"; absent when the body is not an object.
    // Throws ResponseFormatError when the chosen key holds something other than text.
    std::optional<QString> businessErrorMessage() const;
    // Accepts exactly 200; otherwise throws the typed refusal of the business code.
    // On a chat path code 3014 is reported as a ServerException: the IM token is the chat
    // server's matter and never ends the agent's session.
    void checkBusinessCode() const;

    // The integer "code" of an object body (the session rules read only this form).
    std::optional<int> bodyCode() const;

private:
    int _statusCode = 0;
    ResponseBody _data;
    bool _chatPath = false;
    qint64 _bodyBytes = 0;
};

} // namespace korva
