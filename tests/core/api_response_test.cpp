/*
 * Pins down how a server answer or a transport failure turns into a typed error. The envelope
 * tests follow a body through ApiResponse in stages: business code, error text, then the exception
 * checkBusinessCode() throws. The two mapping tests walk tables of codes and client error kinds,
 * so a new code or kind needs a row there. The last test covers the JSON helpers: key order when
 * writing and whole-number detection when reading.
 */
#include "core/api_response.h"
#include "core/business_exception.h"
#include "core/network_exception.h"
#include "utils/json_integer.h"
#include "utils/ordered_json.h"

#include "l10n/app_translations.h"
#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

#include <typeinfo>

using namespace korva;

namespace {
// An array is kept as an array; taking doc.object() of it would give an empty object. Text that
// isn't valid JSON ends up as an empty object too, so cases with no body or plain text build
// ApiResponse directly.
ApiResponse answer(const char* json, int status = 200, bool chatPath = false) {
    const QJsonDocument doc = QJsonDocument::fromJson(json);
    return ApiResponse(status, doc.isArray() ? QJsonValue(doc.array()) : QJsonValue(doc.object()), chatPath);
}

// The exception a check throws, captured with its dynamic type.
std::exception_ptr failureOf(const std::function<void()>& f) {
    // Catching everything and returning current_exception() keeps the thrown object's own class.
    // Null means nothing was thrown.
    try {
        f();
    } catch (...) {
        return std::current_exception();
    }
    return nullptr;
}
} // namespace

// Integer "code" first, then boolean "success", then boolean "status", then the HTTP status;
// values of another type are passed over.
TEST(ApiResponseEnvelope, BusinessCode) {
    // Columns are body, HTTP status and expected code. Text "200" is no integer, so the second row
    // takes success=true and gives 200 despite HTTP 500. A success of false outranks a status of
    // true and gives 500. 3014.0 counts as the integer 3014, while 1.5, an array body and
    // 9007199254740993, too large for an int, fall through to the HTTP status.
    const QList<std::tuple<const char*, int, int>> cases = {
        {R"({"code":200,"success":false})", 200, 200},
        {R"({"code":"200","success":true})", 500, 200},
        {R"({"code":"500"})", 200, 200},
        {R"({"status":false})", 200, 500},
        {R"({"status":1})", 200, 200},
        {R"({"success":false,"status":true})", 200, 500},
        {R"({"code":3014.0})", 200, 3014},
        {R"({"code":1.5})", 201, 201},
        {R"([{"code":1}])", 204, 204},
        {R"({"code":9007199254740993})", 200, 200},
    };
    for (const auto& [body, status, expected] : cases)
        EXPECT_EQ(answer(body, status).businessCode(), expected) << body;
    EXPECT_EQ(ApiResponse(204, std::monostate{}).businessCode(), 204);
    EXPECT_EQ(ApiResponse(200, QStringLiteral("<html>")).businessCode(), 200);
}

// "msg" unless absent or null, else "message"; a non-text value is a malformed answer.
TEST(ApiResponseEnvelope, ErrorMessage) {
    // Null counts as absent here, whereas the number 5 below throws: a `msg` of the wrong type
    // does not hand over to `message`.
    EXPECT_EQ(answer(R"({"msg":null,"message":"x"})").businessErrorMessage(), QStringLiteral("x"));
    EXPECT_EQ(answer(R"({"msg":"a","message":"b"})").businessErrorMessage(), QStringLiteral("a"));
    EXPECT_FALSE(answer(R"({"code":1})").businessErrorMessage().has_value());
    EXPECT_FALSE(answer(R"(["msg"])").businessErrorMessage().has_value());
    EXPECT_THROW(answer(R"({"msg":5})").businessErrorMessage(), ResponseFormatError);
    EXPECT_THROW(answer(R"({"message":{"t":"x"}})").businessErrorMessage(), ResponseFormatError);
}

// checkBusinessCode accepts exactly 200 and throws the class of the code, with the server's text.
TEST(ApiResponseEnvelope, CheckBusinessCode) {
    EXPECT_NO_THROW(answer(R"({"code":200})").checkBusinessCode());
    EXPECT_NO_THROW(answer(R"({"success":true})", 500).checkBusinessCode());
    try {
        // 204 is a success in HTTP but not 200, so it throws, and the class is the general
        // ServerException. ADD_FAILURE is reached only if nothing is thrown.
        ApiResponse(204, std::monostate{}).checkBusinessCode();
        ADD_FAILURE();
    } catch (const ServerException& e) {
        EXPECT_EQ(e.code(), 204);
    }
    try {
        answer(R"({"code":404,"message":"gone"})").checkBusinessCode();
        ADD_FAILURE();
    } catch (const NotFoundException& e) {
        EXPECT_EQ(e.message(), QStringLiteral("gone"));
    }
    // 3014 ends the session on a gateway path only; 3015 and 301 keep their classes everywhere.
    EXPECT_THROW(answer(R"({"code":3014})").checkBusinessCode(), TokenExpiredException);
    EXPECT_THROW(answer(R"({"code":3014})", 200, true).checkBusinessCode(), ServerException);
    // The EXPECT_THROW before it shows that this call does throw, so the captured pointer isn't
    // null and the check is about a real exception.
    EXPECT_FALSE(BusinessException::endsSession(
        failureOf([] { answer(R"({"code":3014})", 200, true).checkBusinessCode(); })));
    EXPECT_THROW(answer(R"({"code":3015})", 200, true).checkBusinessCode(), TokenExpiredException);
    EXPECT_THROW(answer(R"({"code":301})", 200, true).checkBusinessCode(), DeviceConflictException);
}

// fromCode gives the subclass for the code, thrown with its own type.
TEST(BusinessExceptions, FromCode) {
    // resultCode differs from code where codes are folded together: 3014 and 3015 both come out as
    // 401. The type is a reference because std::type_info can't be copied.
    struct Case {
        int code;
        const std::type_info& type;
        int resultCode;
        const char* key;
    };
    const QList<Case> cases = {
        {301, typeid(DeviceConflictException), 301, "error_device_conflict"},
        {401, typeid(TokenExpiredException), 401, "error_token_expired"},
        {3014, typeid(TokenExpiredException), 401, "error_token_expired"},
        {3015, typeid(TokenExpiredException), 401, "error_token_expired"},
        {403, typeid(ForbiddenException), 403, "error_forbidden"},
        {404, typeid(NotFoundException), 404, "error_not_found"},
        {422, typeid(ServerException), 422, "error_server"},
        {500, typeid(ServerException), 500, "error_server"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        try {
            std::rethrow_exception(BusinessException::fromCode(c.code));
        } catch (const BusinessException& e) {
            // typeid on a reference to a polymorphic object gives its dynamic class, so a subclass
            // sliced to BusinessException would fail here even though the catch clause matches it.
            EXPECT_EQ(typeid(e), c.type);
            EXPECT_EQ(e.code(), c.resultCode);
            EXPECT_EQ(e.key(), QLatin1String(c.key));
            // With no server text, message() falls back to the translation of the key; the checks
            // after the loop show that a given text wins.
            EXPECT_FALSE(e.serverMessage().has_value());
            EXPECT_EQ(e.message(), AppTranslations::tr(QLatin1String(c.key)));
        }
    }
    EXPECT_EQ(ServerException(500, QStringLiteral("m")).message(), QStringLiteral("m"));
    EXPECT_EQ(ServerException(500, QStringLiteral("m")).toString(),
              QStringLiteral("BusinessException(500): m"));
    EXPECT_STREQ(ForbiddenException(QStringLiteral("no")).what(), "BusinessException(403): no");
    EXPECT_EQ(BadRequestException().code(), 400);
    EXPECT_EQ(BadRequestException().key(), QStringLiteral("error_bad_request"));
    EXPECT_EQ(AuthenticationException(3011).code(), 3011);
    EXPECT_EQ(AuthenticationException(3011).key(), QStringLiteral("invalid_credentials"));
}

// Client error kinds map to the five network failure types with their keys.
TEST(NetworkExceptions, FromClientError) {
    struct Case {
        ClientErrorKind kind;
        NetworkErrorType type;
        const char* key;
    };
    // The three timeouts share one type and key, and a bad certificate has no type of its own and
    // lands in unknown.
    const QList<Case> cases = {
        {ClientErrorKind::connectionTimeout, NetworkErrorType::timeout, "network_timeout"},
        {ClientErrorKind::sendTimeout, NetworkErrorType::timeout, "network_timeout"},
        {ClientErrorKind::receiveTimeout, NetworkErrorType::timeout, "network_timeout"},
        {ClientErrorKind::connectionError, NetworkErrorType::noConnection, "network_no_connection"},
        {ClientErrorKind::badResponse, NetworkErrorType::serverError, "network_server_error"},
        {ClientErrorKind::cancel, NetworkErrorType::cancelled, "network_cancelled"},
        {ClientErrorKind::badCertificate, NetworkErrorType::unknown, "network_unknown"},
        {ClientErrorKind::unknown, NetworkErrorType::unknown, "network_unknown"},
    };
    for (const auto& c : cases) {
        const NetworkException e =
            NetworkException::fromClientError(ClientError{c.kind, std::nullopt, "GET", QUrl()});
        EXPECT_EQ(e.type(), c.type);
        EXPECT_EQ(e.key(), QLatin1String(c.key));
        EXPECT_FALSE(e.statusCode().has_value()); // a bad response without an answer has no status
        ASSERT_TRUE(e.clientError().has_value());
    }
    // Here the client error carries an answer, so its 503 becomes the statusCode() that was empty
    // in the loop.
    const NetworkException bad = NetworkException::fromClientError(
        ClientError{ClientErrorKind::badResponse, ApiResponse(503, std::monostate{}), "GET", QUrl()});
    EXPECT_EQ(bad.statusCode(), 503);
    EXPECT_EQ(bad.toString(), QStringLiteral("NetworkException(NetworkErrorType.serverError): ") +
                                  AppTranslations::tr(QStringLiteral("network_server_error")));
    // An overall timeout has the same type as the client's timeouts but carries no client error,
    // which tells the two apart.
    EXPECT_EQ(NetworkException::overallTimeout().type(), NetworkErrorType::timeout);
    EXPECT_FALSE(NetworkException::overallTimeout().clientError().has_value());
    EXPECT_EQ(NetworkException::unknownFailure().key(), QStringLiteral("network_unknown"));
    EXPECT_EQ(clientErrorKindText(ClientErrorKind::badResponse),
              QStringLiteral("ClientErrorKind.badResponse"));
}

// Wire bodies keep their key order; integral numbers are told from fractions.
TEST(OrderedJson, KeyOrderAndIntegers) {
    const auto text = [](const char* s) { return QString::fromUtf8(s); };
    OrderedJson metadata = OrderedJson::object({{text("name"), text("a.png")},
                                                {text("src"), text("https://x/a.png")},
                                                {text("type"), text("image/png")}});
    OrderedJson body = OrderedJson::object({{text("type"), text("image")},
                                            {text("language"), text("en")},
                                            {text("userAgent"), text("Android")}});
    // A new key goes to the end and a known one keeps its place: `type` becomes video yet stays
    // first, and `metadata` stays last.
    body.insert(text("metadata"), metadata);
    body.insert(text("type"), text("video")); // replaces in place
    EXPECT_EQ(body.toJsonText(),
              QByteArray(R"({"type":"video","language":"en","userAgent":"Android",)"
                         R"("metadata":{"name":"a.png","src":"https://x/a.png","type":"image/png"}})"));
    // Quote, newline and backslash are escaped, and a default-built OrderedJson is written as
    // null.
    EXPECT_EQ(OrderedJson::object({{text("q"), text("\"\n\\")}, {text("n"), OrderedJson()}}).toJsonText(),
              QByteArray(R"({"q":"\"\n\\","n":null})"));
    // Judged by value, not spelling: 200.0 and 1e3 are whole, 1.5 isn't, and the text "200" is not
    // converted.
    EXPECT_EQ(jsonInteger(QJsonDocument::fromJson("[200.0]").array().at(0)), 200);
    EXPECT_EQ(jsonInteger(QJsonDocument::fromJson("[1e3]").array().at(0)), 1000);
    EXPECT_FALSE(jsonInteger(QJsonDocument::fromJson("[1.5]").array().at(0)).has_value());
    EXPECT_FALSE(jsonInteger(QJsonValue(QStringLiteral("200"))).has_value());
}
