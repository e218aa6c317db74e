/*
 * Runs API targets through the client against a fake backend and compares the recorded requests
 * with what they should look like on the wire. The first test is a table: a row builds a target
 * from the backend's account, and expand() puts the same account's ids into the expected path and
 * query. The other tests cover blank tokens, ids that need encoding, and ids or tokens that must
 * fail the call with nothing recorded. Requests and tokens are shared through the fixture, so a
 * loop clears or sets them before a case relies on them.
 */
#include "client_fixture.h"

#include "core/business_exception.h"
#include "core/network_exception.h"
#include "network/targets.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <functional>

using namespace korva;
using namespace korva::test;

namespace {

enum class Token { none, login, im };

// One target with the request it must produce. Path and query are templates for expand(), while
// the body is compared as written, so key order and spacing in a row's JSON count.
struct WireCase {
    const char* name;
    // Called inside the loop's try block, so an exception while building a target is reported
    // under that row's name.
    std::function<ApiTarget(const FakeBackend::Account&)> make;
    QByteArray method;
    QString path; // %U = user id, %P = project id
    std::optional<QString> query;
    Token token;
    QByteArray body; // exact bytes; empty = no body
};

// Ids go in unencoded, which matches the wire only while the account's ids need no
// percent-encoding. For example "/gateway-api/api/%P/requests/r-9" becomes
// "/gateway-api/api/5f0c0ffee0000000000000b2/requests/r-9" with the project id that the ai-write
// row expects.
QString expand(QString s, const FakeBackend::Account& a) {
    return s.replace(QStringLiteral("%U"), a.userId).replace(QStringLiteral("%P"), a.projectId);
}

} // namespace

class RequestTargets : public ClientFixture {};

// Every target reaches its path with its method, query, body and token; nothing else is sent.
TEST_F(RequestTargets, EachTargetOnTheWire) {
    const QString chat = QStringLiteral("/chatapi/api/didoduvu/%U");
    // Bodies do not pass through expand(), so the login and ai-write rows repeat the account's
    // email, password and project id literally and must change together with the fixture's
    // account.
    const std::vector<WireCase> cases = {
        {"login", [](auto& a) { return AuthLoginTarget(a.email, a.password); }, "POST",
         "/gateway-api/uaa-api/auth/login", std::nullopt, Token::none,
         R"({"email":"agent@example.com","password":"correct-horse-battery","deviceType":"desktop"})"},
        {"logout", [](auto&) { return AuthLogoutTarget::instance(); }, "POST",
         "/gateway-api/uaa-api/auth/logout", std::nullopt, Token::login, ""},
        {"exchange", [](auto&) { return AuthExchangeImTokenTarget::instance(); }, "POST",
         "/gateway-api/api/dire21/native/auth/createCustomToken", std::nullopt, Token::login, ""},
        {"projects", [](auto&) { return ProjectListTarget::instance(); }, "GET", "/gateway-api/api/projects",
         std::nullopt, Token::login, ""},
        {"send",
         [](auto& a) {
             // The expected body has "type" before "language". A QJsonObject would sort its keys
             // and send them the other way round, so this row needs the ordered type.
             return ChatSendMessageTarget(
                 a.projectId, QStringLiteral("support-group-x-1"),
                 OrderedJson::object({{QStringLiteral("type"), QStringLiteral("image")},
                                      {QStringLiteral("language"), QStringLiteral("en")}}));
         },
         "POST", "/gateway-api/api/%P/requests/support-group-x-1/messages", std::nullopt, Token::login,
         R"({"type":"image","language":"en"})"},
        {"history",
         [](auto& a) { return ChatGetMessagesTarget(a.userId, QStringLiteral("c-1"), 1700000000123); }, "GET",
         chat + "/conversations/c-1/messages", QStringLiteral("timestamp=1700000000123"), Token::im, ""},
        {"history-no-time", [](auto& a) { return ChatGetMessagesTarget(a.userId, QStringLiteral("c-1")); },
         "GET", chat + "/conversations/c-1/messages", std::nullopt, Token::im, ""},
        {"list", [](auto& a) { return ConversationListTarget(a.userId, a.projectId); }, "GET",
         chat + "/conversations", QStringLiteral("projectId=%P"), Token::im, ""},
        {"archived", [](auto& a) { return ArchivedConversationListTarget(a.userId, a.projectId); }, "GET",
         chat + "/conversations/archived", QStringLiteral("projectId=%P"), Token::im, ""},
        {"favorites", [](auto& a) { return FavoriteConversationListTarget(a.userId, a.projectId); }, "GET",
         chat + "/conversations/favorites", QStringLiteral("projectId=%P"), Token::im, ""},
        {"mark",
         [](auto& a) {
             // Only the last argument differs from the unmark row: true has to give PUT and false
             // DELETE, on the same path and query and with no body.
             return ConversationFavoriteTarget(a.userId, a.projectId, QStringLiteral("c-2"), true);
         },
         "PUT", chat + "/conversations/c-2/favorite", QStringLiteral("projectId=%P"), Token::im, ""},
        {"unmark",
         [](auto& a) {
             return ConversationFavoriteTarget(a.userId, a.projectId, QStringLiteral("c-2"), false);
         },
         "DELETE", chat + "/conversations/c-2/favorite", QStringLiteral("projectId=%P"), Token::im, ""},
        {"detail", [](auto& a) { return ConversationDetailTarget(a.projectId, QStringLiteral("r-9")); },
         "GET", "/gateway-api/api/%P/requests/r-9", std::nullopt, Token::login, ""},
        {"channel", [](auto&) { return ConversationChannelInfoTarget(QStringLiteral("c-3")); }, "GET",
         "/gateway-api/bsapi/conversations/c-3/channel-info", std::nullopt, Token::login, ""},
        {"contact-read", [](auto&) { return ContactByLeadTarget(QStringLiteral("L1")); }, "GET",
         "/gateway-api/bsapi/contacts/by-lead/L1", std::nullopt, Token::login, ""},
        {"contact-write",
         [](auto& a) {
             // Passing a project and a map turns the by-lead read into a write. The empty map must
             // still go out as "{}" and not as an empty body.
             return ContactByLeadTarget(QStringLiteral("L1"), a.projectId, QMap<QString, QString>{});
         },
         "PUT", "/gateway-api/bsapi/contacts/by-lead/L1", QStringLiteral("projectId=%P"), Token::login, "{}"},
        {"window",
         [](auto&) {
             return MessageWindowCheckSingleTarget(QStringLiteral("+1555"), QStringLiteral("+1666"));
         },
         "POST", "/gateway-api/bsapi/contacts/message-window-check-single", std::nullopt, Token::login,
         R"({"wabaPhone":"+1555","phone":"+1666"})"},
        {"translate",
         [](auto&) {
             // An empty source language leaves the "source" key out, whereas "es" in the next row
             // adds it at the end.
             return TranslateTarget(QStringLiteral("m1"), QStringLiteral("hola"), QStringLiteral("en"),
                                    QString());
         },
         "POST", "/gateway-api/bsapi/google/translate/text", std::nullopt, Token::login,
         R"({"id":"m1","text":"hola","target":"en"})"},
        {"translate-source",
         [](auto&) {
             return TranslateTarget(QStringLiteral("m1"), QStringLiteral("hola"), QStringLiteral("en"),
                                    QStringLiteral("es"));
         },
         "POST", "/gateway-api/bsapi/google/translate/text", std::nullopt, Token::login,
         R"({"id":"m1","text":"hola","target":"en","source":"es"})"},
        {"ai-read", [](auto& a) { return AiChatbotFullManagedTarget(a.projectId); }, "GET",
         "/gateway-api/bsapi/translation-settings/ai-chatbot-full-managed", QStringLiteral("projectId=%P"),
         Token::login, ""},
        {"ai-write",
         [](auto& a) {
             // A missing lead id is sent as an explicit null, and the agent ids, not given here,
             // as an empty array. The project id is in the body, not in the query as for the read.
             return AiChatbotFullManagedTarget(a.projectId, std::nullopt, false, QStringLiteral("r-1"));
         },
         "PUT", "/gateway-api/bsapi/translation-settings/ai-chatbot-full-managed", std::nullopt, Token::login,
         R"({"projectId":"5f0c0ffee0000000000000b2","leadId":null,"enabled":false,"requestId":"r-1","agentIds":[]})"},
    };
    auto provider = client();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Without this, first() below would still return the request of the table's first row.
        backend.clearRequests();
        tokens->imToken = backend.account.imToken; // the exchange case issues a new one
        ApiResponse response;
        try {
            response = runTask(provider->request(c.make(backend.account)));
        } catch (const std::exception& e) {
            // Not fatal: the row counts as failed and the loop goes on, skipping the checks that
            // need a response.
            ADD_FAILURE() << c.name << " failed: " << e.what();
            continue;
        }
        EXPECT_EQ(response.statusCode(), 200);
        // Fatal, because first() needs an element. It returns from the test, so a wrong count in
        // one row also leaves the later rows unchecked.
        ASSERT_EQ(backend.requests().size(), 1);
        const FakeRequest& rq = backend.requests().first();
        EXPECT_EQ(rq.method, c.method);
        EXPECT_EQ(rq.path, expand(c.path, backend.account));
        EXPECT_EQ(rq.query, c.query ? expand(*c.query, backend.account) : QString());
        EXPECT_EQ(rq.body, c.body);
        // Expected on GET requests without a body too.
        EXPECT_EQ(rq.header("Content-Type"), QByteArray("application/json"));
        // The header must equal the stored token byte for byte, so a scheme word such as Bearer
        // added by the client would fail here.
        switch (c.token) {
        case Token::none:
            EXPECT_FALSE(rq.hasHeader("Authorization"));
            break;
        case Token::login:
            EXPECT_EQ(rq.header("Authorization"), backend.account.loginToken.toUtf8());
            break;
        case Token::im:
            EXPECT_EQ(rq.header("Authorization"), backend.account.imToken.toUtf8());
            break;
        }
    }
}

// A blank stored token sends no Authorization header at all; a token goes out unchanged.
TEST_F(RequestTargets, BlankTokenSendsNoHeaderAndTokensGoOutUnchanged) {
    // Spaces make the token non-empty, so a plain emptiness test in the client would not be enough
    // to drop the header.
    tokens->authToken = QStringLiteral("   ");
    backend.reply("GET", "/gateway-api/api/projects", FakeReply::json(QJsonArray{}));
    send(ProjectListTarget::instance());
    EXPECT_FALSE(backend.requests().last().hasHeader("Authorization"));

    tokens->authToken = QStringLiteral("JWT raw+token/=");
    send(ProjectListTarget::instance());
    EXPECT_EQ(backend.requests().last().header("Authorization"), QByteArray("JWT raw+token/="));
}

// Ids are encoded as one path segment each, so a crafted id cannot leave its segment, add a
// query or climb the path.
TEST_F(RequestTargets, PathParametersStayInsideTheirSegment) {
    struct Case {
        QString id;
        QString segment;
    };
    // Slash, question mark, equals sign, hash, space, plus and non-ASCII characters are escaped,
    // while -.()*'!~ stay. A space becomes %20, not "+", and 客 becomes its three UTF-8 bytes,
    // %E5%AE%A2. In "../x" the escaped slash keeps the dots part of a longer name, ..%2Fx.
    const QList<Case> cases = {{QStringLiteral("a/b"), QStringLiteral("a%2Fb")},
                               {QStringLiteral("u?evil=1#x"), QStringLiteral("u%3Fevil%3D1%23x")},
                               {QStringLiteral("../x"), QStringLiteral("..%2Fx")},
                               {QStringLiteral("a b+c"), QStringLiteral("a%20b%2Bc")},
                               {QStringLiteral("wab-+8613(9)*'!~"), QStringLiteral("wab-%2B8613(9)*'!~")},
                               {QStringLiteral("客户"), QStringLiteral("%E5%AE%A2%E6%88%B7")}};
    backend.reply("GET", "/chatapi/api/didoduvu/{u}/conversations/{c}/messages",
                  FakeReply::json(QJsonObject{{"code", 200}, {"result", QJsonArray{}}}));
    auto provider = client();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id.toStdString());
        backend.clearRequests();
        // The same id fills the user and the conversation place, so one request checks both
        // segments. No timestamp is passed, which leaves the query empty.
        runTask(provider->request(ChatGetMessagesTarget(c.id, c.id)));
        ASSERT_EQ(backend.requests().size(), 1);
        EXPECT_EQ(backend.requests().first().path, QStringLiteral("/chatapi/api/didoduvu/") + c.segment +
                                                       QStringLiteral("/conversations/") + c.segment +
                                                       QStringLiteral("/messages"));
        // An unescaped "?" in "u?evil=1#x" would end the path early and put "evil=1" here.
        EXPECT_TRUE(backend.requests().first().query.isEmpty());
    }
}

// An empty, "." or ".." id, or one with a control character, is refused before anything is
// sent, on both roads.
TEST_F(RequestTargets, RefusedPathParametersSendNothing) {
    // The NUL entry gives its length, 3, because fromUtf16 would otherwise stop at the NUL and
    // yield the ordinary id "a".
    const QStringList bad = {QString(),
                             QStringLiteral("."),
                             QStringLiteral(".."),
                             QStringLiteral("a\nb"),
                             QStringLiteral("a\rb"),
                             QString::fromUtf16(u"a\u0000b", 3),
                             QStringLiteral("tab\there")};
    auto provider = client();
    for (const auto& id : bad) {
        SCOPED_TRACE(id.toStdString());
        // The target is built and request() is called before expectFailure runs, so the refusal
        // has to arrive through the returned task; an exception thrown by either call would end
        // the test.
        expectFailure<BadRequestException>(
            provider->request(ConversationDetailTarget(backend.account.projectId, id)));
        expectFailure<BadRequestException>(
            provider->request(ChatGetMessagesTarget(id, QStringLiteral("c-1"))));
        expectFailure<BadRequestException>(provider->requestQuery(ConversationChannelInfoTarget(id)));
    }
    EXPECT_TRUE(backend.requests().isEmpty());
}

// A token with CR, LF or NUL never becomes a header: the call fails as a network error and
// nothing reaches the server.
TEST_F(RequestTargets, ControlCharacterTokensAreNeverSent) {
    const QStringList tokensWithControls = {QStringLiteral("JWT a\r\nX-Evil: 1"), QStringLiteral("JWT a\nb"),
                                            QString::fromUtf16(u"JWT a\u0000b", 7)};
    // Built before the tokens change: the test can pass only if the client reads the stored token
    // again for each request.
    auto provider = client();
    for (const auto& token : tokensWithControls) {
        // Both are set because the project list is sent with the login token and the conversation
        // list with the IM token.
        tokens->authToken = token;
        tokens->imToken = token;
        const auto gatewayFailure =
            expectFailure<NetworkException>(provider->request(ProjectListTarget::instance()));
        EXPECT_EQ(gatewayFailure.type(), NetworkErrorType::unknown);
        const auto chatFailure = expectFailure<NetworkException>(
            provider->request(ConversationListTarget(backend.account.userId, backend.account.projectId)));
        EXPECT_EQ(chatFailure.key(), QStringLiteral("network_unknown"));
        expectFailure<NetworkException>(
            provider->requestQuery(ConversationChannelInfoTarget(QStringLiteral("c"))));
    }
    EXPECT_TRUE(backend.requests().isEmpty());
    EXPECT_TRUE(guard->calls.isEmpty());
}
