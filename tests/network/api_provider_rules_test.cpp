#include "client_fixture.h"

#include "core/business_exception.h"
#include "core/network_exception.h"
#include "l10n/app_translations.h"
#include "network/targets.h"
#include "utils/async.h"

#include <QTest>

#include <QJsonArray>
#include <QJsonObject>
#include <QTcpServer>

using namespace korva;
using namespace korva::test;

namespace {
const QString kProjects = QStringLiteral("/gateway-api/api/projects");
const QString kConversations = QStringLiteral("/chatapi/api/didoduvu/{u}/conversations");
const QString kExchange = QStringLiteral("/gateway-api/api/dire21/native/auth/createCustomToken");
const QString kLogin = QStringLiteral("/gateway-api/uaa-api/auth/login");

QJsonObject code(int c) {
    return QJsonObject{{QStringLiteral("code"), c}};
}
} // namespace

class ApiProviderRules : public ClientFixture {
protected:
    ConversationListTarget conversations() const {
        return ConversationListTarget(backend.account.userId, backend.account.projectId);
    }
    // The refresher of the product: exchange the login token through the same client and store the IM token.
    void useRealRefresher() {
        refresher = [this]() -> QCoro::Task<bool> {
            const ApiResponse answer = co_await client()->request(AuthExchangeImTokenTarget::instance());
            const QString token = answer.object().value(QStringLiteral("token")).toString();
            tokens->imToken = token;
            co_return !token.isEmpty();
        };
    }
};

// A session-ending body code on a 2xx gateway answer reaches the guard, and the caller still
// gets the answer, whose business check then ends the session too.
TEST_F(ApiProviderRules, SessionCodeInSuccessfulGatewayAnswer) {
    for (int c : {301, 3014, 3015}) {
        SCOPED_TRACE(c);
        guard->calls.clear();
        backend.reply("GET", kProjects, FakeReply::json(code(c)));
        const ApiResponse response = send(ProjectListTarget::instance());
        EXPECT_EQ(response.statusCode(), 200);
        ASSERT_TRUE(waitUntil([&] { return guard->calls.size() == 1; }, std::chrono::seconds(2)));
        EXPECT_EQ(guard->calls.first(), qMakePair(c, true));
        if (c == 301)
            EXPECT_THROW(response.checkBusinessCode(), DeviceConflictException);
        else
            EXPECT_THROW(response.checkBusinessCode(), TokenExpiredException);
    }
}

// A failed gateway answer with HTTP 401 or a session code ends the session: the guard gets the
// code and the caller the session-ending class.
TEST_F(ApiProviderRules, SessionEndingFailuresOfGatewayTargets) {
    struct Case {
        FakeReply reply;
        int guardCode;
        bool deviceConflict;
    };
    const QList<Case> cases = {
        {FakeReply::json(code(401), 401), 401, false},
        {FakeReply::empty(401), 401, false},
        {FakeReply::text(401, "<html>nope</html>", "text/html"), 401, false},
        {FakeReply::json(code(301), 401), 301, true},
        {FakeReply::json(code(301), 500), 301, true},
        {FakeReply::json(code(3015), 403), 3015, false},
        {FakeReply::json(code(3014), 500), 3014, false},
    };
    auto provider = client();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.guardCode);
        guard->calls.clear();
        backend.clearRequests();
        backend.reply("GET", kProjects, c.reply);
        if (c.deviceConflict) {
            const auto e =
                expectFailure<DeviceConflictException>(provider->request(ProjectListTarget::instance()));
            EXPECT_EQ(e.code(), 301);
            EXPECT_FALSE(e.serverMessage().has_value());
        } else {
            const auto e =
                expectFailure<TokenExpiredException>(provider->request(ProjectListTarget::instance()));
            EXPECT_EQ(e.code(), 401);
        }
        ASSERT_TRUE(waitUntil([&] { return !guard->calls.isEmpty(); }, std::chrono::seconds(2)));
        EXPECT_EQ(guard->codes(), QList<int>{c.guardCode});
        EXPECT_EQ(backend.requests().size(), 1); // never retried
    }
}

// Chat paths never end the session: not on HTTP 401 (that asks for a fresh IM token), not on
// a body code 3014 — neither in the client nor through the business check.
TEST_F(ApiProviderRules, ChatPathsNeverEndTheSession) {
    backend.reply("GET", kConversations, FakeReply::json(code(3014)));
    const ApiResponse response = send(conversations());
    EXPECT_TRUE(response.isChatPath());
    try {
        response.checkBusinessCode();
        ADD_FAILURE() << "3014 accepted";
    } catch (const ServerException& e) {
        EXPECT_EQ(e.code(), 3014);
    }

    // Nor when such a 3014 comes out of the IM-token exchange after a 401: the failure is
    // passed on as it is and the guard hears nothing.
    backend.reply("GET", kConversations, FakeReply::json(code(401), 401));
    refresher = []() -> QCoro::Task<bool> {
        throw ServerException(3014);
        co_return true;
    };
    EXPECT_EQ(expectFailure<ServerException>(client()->request(conversations())).code(), 3014);
    EXPECT_EQ(backend.count("GET", kConversations), 2) << "no repetition after a failed exchange";
    EXPECT_TRUE(guard->calls.isEmpty());

    backend.reply("GET", kConversations, FakeReply::json(code(3014), 500));
    const auto failed = expectFailure<NetworkException>(client()->request(conversations()));
    EXPECT_EQ(failed.type(), NetworkErrorType::serverError);
    EXPECT_EQ(failed.statusCode(), 500);

    // The same code from a gateway path still ends it.
    backend.reply("GET", kProjects, FakeReply::json(code(3014)));
    EXPECT_THROW(send(ProjectListTarget::instance()).checkBusinessCode(), TokenExpiredException);
    ASSERT_TRUE(waitUntil([&] { return guard->calls.size() == 1; }, std::chrono::seconds(2)));
    EXPECT_EQ(guard->codes(), QList<int>{3014});
}

// Failed answers without a session code become NetworkException serverError with their status,
// and a POST/PUT/DELETE or a bad response is never retried.
TEST_F(ApiProviderRules, FailedAnswersMapToServerError) {
    auto provider = client();
    for (int status : {400, 403, 404, 422, 500, 503}) {
        SCOPED_TRACE(status);
        backend.clearRequests();
        backend.reply("GET", kProjects, FakeReply::json(QJsonObject{{"msg", "no"}}, status));
        const auto e = expectFailure<NetworkException>(provider->request(ProjectListTarget::instance()));
        EXPECT_EQ(e.type(), NetworkErrorType::serverError);
        EXPECT_EQ(e.key(), QStringLiteral("network_server_error"));
        EXPECT_EQ(e.statusCode(), status);
        ASSERT_TRUE(e.clientError().has_value());
        EXPECT_EQ(e.clientError()->kind, ClientErrorKind::badResponse);
        EXPECT_EQ(e.clientError()->response->object().value("msg").toString(), QStringLiteral("no"));
        EXPECT_EQ(backend.requests().size(), 1);
    }
    EXPECT_TRUE(guard->calls.isEmpty());
}

// The sign-in's refusals 422, 490 and 491 come back as answers; other failures do not.
TEST_F(ApiProviderRules, SignInRefusalsAreAnswers) {
    auto provider = client();
    for (int status : {422, 490, 491}) {
        backend.reply("POST", kLogin,
                      FakeReply::json(QJsonObject{{"code", 3011}, {"msg", "SERVER TEXT"}}, status));
        const ApiResponse r =
            runTask(provider->request(AuthLoginTarget(QStringLiteral("a@b.c"), QStringLiteral("x"))));
        EXPECT_EQ(r.statusCode(), status);
        EXPECT_EQ(r.businessCode(), 3011);
    }
    backend.reply("POST", kLogin, FakeReply::json(code(500), 500));
    const auto e = expectFailure<NetworkException>(
        provider->request(AuthLoginTarget(QStringLiteral("a@b.c"), QStringLiteral("x"))));
    EXPECT_EQ(e.statusCode(), 500);
    // The same statuses on another target are failures.
    backend.reply("GET", kProjects, FakeReply::json(code(422), 422));
    EXPECT_EQ(expectFailure<NetworkException>(provider->request(ProjectListTarget::instance())).statusCode(),
              422);
    EXPECT_TRUE(guard->calls.isEmpty());
}

// HTTP 401 on a chat path: one exchange through the refresher, then one repetition that
// carries the fresh IM token.
TEST_F(ApiProviderRules, ImTokenRefreshAndRepeat) {
    useRealRefresher();
    tokens->imToken = QStringLiteral("im-stale");
    const ApiResponse r = send(conversations());
    EXPECT_EQ(r.statusCode(), 200);
    EXPECT_EQ(backend.imExchanges, 1);
    const auto attempts = backend.requestsTo("GET", kConversations);
    ASSERT_EQ(attempts.size(), 2);
    EXPECT_EQ(attempts[0].header("Authorization"), QByteArray("im-stale"));
    EXPECT_EQ(attempts[1].header("Authorization"), backend.account.imToken.toUtf8());
    EXPECT_EQ(backend.requestsTo("POST", kExchange).first().header("Authorization"),
              backend.account.loginToken.toUtf8());
    EXPECT_TRUE(guard->calls.isEmpty());
}

// A second 401 after the refresh fails as a server error: no third attempt, no second refresh,
// no session end.
TEST_F(ApiProviderRules, SecondUnauthorizedAfterRefreshFails) {
    useRealRefresher();
    backend.reply("GET", kConversations, FakeReply::json(code(401), 401));
    const auto e = expectFailure<NetworkException>(client()->request(conversations()));
    EXPECT_EQ(e.type(), NetworkErrorType::serverError);
    EXPECT_EQ(e.statusCode(), 401);
    EXPECT_EQ(backend.imExchanges, 1);
    EXPECT_EQ(backend.count("GET", kConversations), 2);
    EXPECT_TRUE(guard->calls.isEmpty());
}

// A refresher that brings no token gives ServerException 401 with the "im_token_unavailable"
// text; one that fails with a session-ending class ends the session with that class.
TEST_F(ApiProviderRules, RefresherOutcomes) {
    backend.reply("GET", kConversations, FakeReply::json(code(401), 401));
    int runs = 0;
    refresher = [&runs]() -> QCoro::Task<bool> {
        ++runs;
        co_return false;
    };
    const auto refused = expectFailure<ServerException>(client()->request(conversations()));
    EXPECT_EQ(refused.code(), 401);
    EXPECT_EQ(refused.key(), QStringLiteral("error_server"));
    EXPECT_EQ(refused.message(), korva::AppTranslations::tr(QStringLiteral("im_token_unavailable")));
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(backend.count("GET", kConversations), 1);

    refresher = []() -> QCoro::Task<bool> {
        throw DeviceConflictException();
        co_return true;
    };
    expectFailure<DeviceConflictException>(client()->request(conversations()));
    ASSERT_TRUE(waitUntil([&] { return guard->calls.size() == 1; }, std::chrono::seconds(2)));
    EXPECT_EQ(guard->codes(), QList<int>{301});

    refresher = []() -> QCoro::Task<bool> {
        throw std::runtime_error("store broke");
        co_return true;
    };
    EXPECT_THROW(runTask(client()->request(conversations())), std::runtime_error);
    EXPECT_EQ(guard->calls.size(), 1);
}

// Transient failures: a GET and the two sign-in exchanges are retried once after the pause;
// other POSTs are not.
TEST_F(ApiProviderRules, TransientRetryOnceAfterPause) {
    backend.replySequence("GET", kProjects, {FakeReply::brokenAnswer(), FakeReply::json(QJsonArray{})});
    EXPECT_EQ(send(ProjectListTarget::instance()).statusCode(), 200);
    const auto attempts = backend.requestsTo("GET", kProjects);
    ASSERT_EQ(attempts.size(), 2);
    EXPECT_GE(attempts[1].receivedAtMs - attempts[0].receivedAtMs, 45);

    backend.reply("POST", kExchange, FakeReply::brokenAnswer());
    const auto exchange =
        expectFailure<NetworkException>(client()->request(AuthExchangeImTokenTarget::instance()));
    EXPECT_EQ(exchange.type(), NetworkErrorType::noConnection);
    EXPECT_EQ(exchange.key(), QStringLiteral("network_no_connection"));
    EXPECT_EQ(backend.count("POST", kExchange), 2);

    backend.reply("POST", kLogin, FakeReply::brokenAnswer());
    expectFailure<NetworkException>(
        client()->request(AuthLoginTarget(QStringLiteral("a"), QStringLiteral("b"))));
    EXPECT_EQ(backend.count("POST", kLogin), 2);

    const QString translate = QStringLiteral("/gateway-api/bsapi/google/translate/text");
    backend.reply("POST", translate, FakeReply::brokenAnswer());
    expectFailure<NetworkException>(client()->request(TranslateTarget("m", "t", "en")));
    EXPECT_EQ(backend.count("POST", translate), 1);
}

// No server at the address: a connection error, retried once for a GET.
TEST_F(ApiProviderRules, RefusedConnectionIsNoConnection) {
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
    const quint16 port = probe.serverPort();
    probe.close();
    const auto e =
        expectFailure<NetworkException>(client(relaxed(), QStringLiteral("https://127.0.0.1:%1").arg(port))
                                            ->request(ProjectListTarget::instance()));
    EXPECT_EQ(e.type(), NetworkErrorType::noConnection);
    EXPECT_EQ(diagnosticText().count(QStringLiteral("type=ClientErrorKind.connectionError")), 2);
}

// Certificates are verified: a server whose certificate no CA vouches for is never talked to.
TEST_F(ApiProviderRules, UntrustedCertificateIsRefused) {
    FakeBackend impostor;
    ASSERT_TRUE(impostor.start(TestCa::instance().untrustedServerConfiguration()));
    const auto e = expectFailure<NetworkException>(
        client(relaxed(), impostor.baseUrl())->request(ProjectListTarget::instance()));
    EXPECT_EQ(e.type(), NetworkErrorType::unknown);
    EXPECT_EQ(e.key(), QStringLiteral("network_unknown"));
    EXPECT_EQ(e.clientError()->kind, ClientErrorKind::badCertificate);
    EXPECT_TRUE(impostor.requests().isEmpty());
}

// Redirects are followed only within the same scheme, host and port; the token never goes
// to another origin. The query road follows none.
TEST_F(ApiProviderRules, RedirectsStayOnTheSameOrigin) {
    backend.reply("GET", kProjects,
                  FakeReply::redirect(302, QStringLiteral("/gateway-api/api/projects-moved")));
    backend.reply("GET", "/gateway-api/api/projects-moved", FakeReply::json(QJsonArray{1}));
    const ApiResponse followed = send(ProjectListTarget::instance());
    EXPECT_EQ(followed.array(), QJsonArray{1});
    EXPECT_EQ(backend.requestsTo("GET", "/gateway-api/api/projects-moved").first().header("Authorization"),
              backend.account.loginToken.toUtf8());

    FakeBackend elsewhere;
    ASSERT_TRUE(elsewhere.start());
    for (const QString& target : {elsewhere.baseUrl() + kProjects,
                                  QStringLiteral("https://localhost:%1").arg(backend.port()) + kProjects,
                                  QStringLiteral("http://127.0.0.1:%1").arg(backend.port()) + kProjects}) {
        SCOPED_TRACE(target.toStdString());
        backend.reply("GET", kProjects, FakeReply::redirect(302, target));
        const auto e = expectFailure<NetworkException>(client()->request(ProjectListTarget::instance()));
        EXPECT_EQ(e.type(), NetworkErrorType::serverError);
        EXPECT_EQ(e.statusCode(), 302);
    }
    EXPECT_TRUE(elsewhere.requests().isEmpty());
    for (const auto& r : backend.requests()) // the localhost origin was never asked
        EXPECT_EQ(r.header("Host"), QStringLiteral("127.0.0.1:%1").arg(backend.port()).toUtf8());

    const QString channel = QStringLiteral("/gateway-api/bsapi/conversations/{c}/channel-info");
    backend.reply("GET", channel,
                  FakeReply::redirect(302, QStringLiteral("/gateway-api/api/projects-moved")));
    const auto q =
        expectFailure<NetworkException>(client()->requestQuery(ConversationChannelInfoTarget("c1")));
    EXPECT_EQ(q.statusCode(), 302);
    EXPECT_EQ(backend.count("GET", "/gateway-api/api/projects-moved"), 1);
}

// Chains of same-origin hops are followed to the end, each hop asked once, at most five; a
// sixth hop or one to another origin anywhere in the chain is refused with its status.
TEST_F(ApiProviderRules, RedirectChains) {
    const auto hop = [](int i) { return QStringLiteral("/gateway-api/api/hop%1").arg(i); };
    const auto chain = [&](int hops, const QString& last) {
        backend.clearOverrides();
        backend.clearRequests();
        backend.reply("GET", kProjects, FakeReply::redirect(hops > 1 ? 302 : 301, hop(1)));
        for (int i = 1; i < hops; ++i) // alternately relative and absolute
            backend.reply(
                "GET", hop(i),
                FakeReply::redirect(i % 2 ? 307 : 308, i % 2 ? hop(i + 1) : backend.baseUrl() + hop(i + 1)));
        backend.reply("GET", hop(hops), FakeReply::redirect(302, last));
        backend.reply("GET", last, FakeReply::json(QJsonArray{hops}));
    };
    for (int hops : {2, 5}) {
        SCOPED_TRACE(hops);
        chain(hops - 1, hop(hops));
        const ApiResponse answer = send(ProjectListTarget::instance());
        EXPECT_EQ(answer.statusCode(), 200);
        EXPECT_EQ(answer.array(), QJsonArray{hops - 1});
        ASSERT_EQ(backend.requests().size(), hops + 1);
        EXPECT_EQ(backend.count("GET", kProjects), 1);
        for (int i = 1; i <= hops; ++i) {
            EXPECT_EQ(backend.count("GET", hop(i)), 1) << i;
            EXPECT_EQ(backend.requestsTo("GET", hop(i)).first().header("Authorization"),
                      backend.account.loginToken.toUtf8());
        }
    }

    chain(5, hop(6)); // a sixth hop
    const auto sixth = expectFailure<NetworkException>(client()->request(ProjectListTarget::instance()));
    EXPECT_EQ(sixth.type(), NetworkErrorType::serverError);
    EXPECT_EQ(sixth.statusCode(), 302);
    EXPECT_EQ(backend.count("GET", hop(6)), 0);
    EXPECT_EQ(backend.requests().size(), 6);

    FakeBackend elsewhere;
    ASSERT_TRUE(elsewhere.start());
    chain(2, elsewhere.baseUrl() + hop(3)); // the third hop leaves the origin
    const auto crossed = expectFailure<NetworkException>(client()->request(ProjectListTarget::instance()));
    EXPECT_EQ(crossed.statusCode(), 302);
    EXPECT_EQ(backend.count("GET", hop(2)), 1);
    EXPECT_TRUE(elsewhere.requests().isEmpty());
}

// A 307 or 308 repeats a write with its method and body. A write answered 301, 302 or 303 fails
// with that status and nothing is asked at the new place (it is never turned into a GET whose
// answer would pass for the write's); a read follows a 303 too.
TEST_F(ApiProviderRules, RedirectedWriteKeepsItsMethodOrFails) {
    const QString translate = QStringLiteral("/gateway-api/bsapi/google/translate/text");
    const QString favorite = QStringLiteral("/chatapi/api/didoduvu/u1/conversations/c1/favorite");
    const QString moved = QStringLiteral("/gateway-api/bsapi/moved");
    const TranslateTarget translation(QStringLiteral("m1"), QStringLiteral("bonjour"), QStringLiteral("en"));
    struct Row {
        const char* name;
        ApiTarget target;
        QByteArray method;
        QString path;
        int status;
        bool followed;
    };
    const Row rows[] = {
        {"POST 307", translation, "POST", translate, 307, true},
        {"POST 308", translation, "POST", translate, 308, true},
        {"PUT 307", ConversationFavoriteTarget("u1", "p1", "c1", true), "PUT", favorite, 307, true},
        {"DELETE 308", ConversationFavoriteTarget("u1", "p1", "c1", false), "DELETE", favorite, 308, true},
        {"POST 301", translation, "POST", translate, 301, false},
        {"POST 302", translation, "POST", translate, 302, false},
        {"POST 303", translation, "POST", translate, 303, false},
        {"PUT 301", ConversationFavoriteTarget("u1", "p1", "c1", true), "PUT", favorite, 301, false},
        {"PUT 303", ConversationFavoriteTarget("u1", "p1", "c1", true), "PUT", favorite, 303, false},
        {"DELETE 302", ConversationFavoriteTarget("u1", "p1", "c1", false), "DELETE", favorite, 302, false},
        {"GET 303", ProjectListTarget::instance(), "GET", kProjects, 303, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        backend.clearOverrides();
        backend.clearRequests();
        backend.reply(row.method, row.path, FakeReply::redirect(row.status, moved));
        // Every method succeeds at the new place: a hop that should not be made would pass.
        for (const char* method : {"GET", "POST", "PUT", "DELETE"})
            backend.reply(method, moved, FakeReply::json(QJsonObject{{"ok", QString::fromLatin1(method)}}));
        if (row.followed) {
            EXPECT_EQ(send(row.target).object().value("ok").toString(), QString::fromLatin1(row.method));
            ASSERT_EQ(backend.requests().size(), 2);
            const FakeRequest first = backend.requestsTo(row.method, row.path).first();
            const FakeRequest again = backend.requestsTo(row.method, moved).first();
            EXPECT_EQ(again.body, first.body);
            EXPECT_EQ(again.header("Authorization"), first.header("Authorization"));
        } else {
            const auto e = expectFailure<NetworkException>(client()->request(row.target));
            EXPECT_EQ(e.type(), NetworkErrorType::serverError);
            EXPECT_EQ(e.statusCode(), row.status);
            EXPECT_EQ(backend.requests().size(), 1);
        }
    }
    // The translation's body went out unchanged on its second hop.
    backend.clearRequests();
    backend.reply("POST", translate, FakeReply::redirect(307, moved));
    send(translation);
    EXPECT_EQ(backend.requestsTo("POST", moved).first().json().toObject().value("text").toString(),
              QStringLiteral("bonjour"));
}

// The query road: three targets only, always the login token, no refresh and no retry.
TEST_F(ApiProviderRules, QueryRoad) {
    auto provider = client();
    const QString msg = QStringLiteral("requestQuery: unsupported query");
    EXPECT_EQ(
        expectFailure<BadRequestException>(provider->requestQuery(ProjectListTarget::instance())).message(),
        msg);
    EXPECT_EQ(
        expectFailure<BadRequestException>(provider->requestQuery(ContactByLeadTarget(
                                               "L1", std::nullopt, QMap<QString, QString>{{"name", "x"}})))
            .message(),
        msg);
    EXPECT_TRUE(backend.requests().isEmpty());

    EXPECT_EQ(runTask(provider->requestQuery(ContactByLeadTarget("L1", QStringLiteral("p1")))).statusCode(),
              200);
    EXPECT_EQ(runTask(provider->requestQuery(MessageWindowCheckSingleTarget("+1", "+2"))).statusCode(), 200);
    EXPECT_EQ(backend.requests().last().header("Authorization"), backend.account.loginToken.toUtf8());
    EXPECT_EQ(backend.requests().first().query, QStringLiteral("projectId=p1"));

    tokens->authToken = QStringLiteral(" ");
    const auto missing =
        expectFailure<TokenExpiredException>(provider->requestQuery(ConversationChannelInfoTarget("c")));
    EXPECT_EQ(missing.message(), QStringLiteral("requestQuery: missing login JWT"));
    tokens->authToken = backend.account.loginToken;

    const QString channel = QStringLiteral("/gateway-api/bsapi/conversations/{c}/channel-info");
    backend.clearRequests();
    backend.reply("GET", channel, FakeReply::brokenAnswer());
    EXPECT_EQ(
        expectFailure<NetworkException>(provider->requestQuery(ConversationChannelInfoTarget("c"))).type(),
        NetworkErrorType::noConnection);
    EXPECT_EQ(backend.requests().size(), 1);
    EXPECT_TRUE(guard->calls.isEmpty());

    backend.reply("GET", channel, FakeReply::json(code(401), 401));
    expectFailure<TokenExpiredException>(provider->requestQuery(ConversationChannelInfoTarget("c")));
    backend.reply("GET", channel, FakeReply::json(QJsonObject{{"status", true}, {"code", 3015}}));
    EXPECT_EQ(runTask(provider->requestQuery(ConversationChannelInfoTarget("c"))).businessCode(), 3015);
    ASSERT_TRUE(waitUntil([&] { return guard->calls.size() == 2; }, std::chrono::seconds(2)));
    EXPECT_EQ(guard->codes(), (QList<int>{401, 3015}));
}

// At most four requests to one host are in flight; the rest wait their turn and all finish.
TEST_F(ApiProviderRules, FourRequestsPerHostInFlight) {
    backend.reply("GET", kProjects, FakeReply::json(QJsonArray{}).after(std::chrono::milliseconds(300)));
    auto provider = client();
    int done = 0;
    for (int i = 0; i < 6; ++i)
        spawn([](std::shared_ptr<ApiProvider> p, int& counter) -> QCoro::Task<void> {
            co_await p->request(ProjectListTarget::instance());
            ++counter;
        }(provider, done));
    ASSERT_TRUE(waitUntil([&] { return backend.requests().size() >= 4; }, std::chrono::seconds(3)));
    QTest::qWait(150);
    EXPECT_EQ(backend.requests().size(), 4);
    EXPECT_EQ(provider->limiter().waiting(QStringLiteral("https://127.0.0.1:%1").arg(backend.port())), 2);
    ASSERT_TRUE(waitUntil([&] { return done == 6; }, std::chrono::seconds(5)));
    EXPECT_EQ(backend.requests().size(), 6);
}

// Calls in flight keep the client alive after its owner lets it go.
TEST_F(ApiProviderRules, InFlightCallOutlivesItsOwner) {
    backend.reply("GET", kProjects, FakeReply::json(QJsonArray{7}).after(std::chrono::milliseconds(100)));
    auto provider = client();
    QCoro::Task<ApiResponse> call = provider->request(ProjectListTarget::instance());
    provider.reset();
    EXPECT_EQ(runTask(std::move(call)).array(), QJsonArray{7});
}
