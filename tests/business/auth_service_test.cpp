/*
 * Drives AuthService through an HTTP client and a fake backend, with tokens kept in the static
 * key-value storage. The login token saved there authorises logout, uploads and the exchange that
 * yields the IM token; the chat path carries the IM token, and when it is refused the client calls
 * back into ensureImToken and repeats the request. The tests follow that loop end to end, then
 * take sign-in, logout and the exchange through tables of answers. They also watch the guard,
 * which is told when a session ends, and the log records. Storage outlives a single test, so it is
 * reset around each one.
 */
#include "business/auth_service.h"

#include "app/key_value_token_storage.h"
#include "business/conversation_service.h"
#include "business/upload_service.h"
#include "business_fixture.h"
#include "l10n/app_translations.h"
#include "models/user_info_model.h"
#include "storage/storage_service.h"
#include "utils/async.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTimer>

using namespace korva;
using namespace korva::test;

namespace {

const QString kLoginPath = QStringLiteral("/gateway-api/uaa-api/auth/login");
const QString kLogoutPath = QStringLiteral("/gateway-api/uaa-api/auth/logout");
const QString kExchangePath = QStringLiteral("/gateway-api/api/dire21/native/auth/createCustomToken");

std::optional<QString> stored(const char* key) {
    return StorageService::readString(QString::fromLatin1(key));
}

// The HTTP client reads its tokens from the key-value store, as in the application.
class AuthServiceTest : public BusinessFixture {
protected:
    void SetUp() override {
        StorageService::setBoxForTesting(nullptr);
        BusinessFixture::SetUp();
        ApiProvider::Options options;
        options.baseUrl = backend.baseUrl();
        options.timeouts = relaxed();
        options.diagnostics = diagnostics;
        // The client needs the service for a fresh IM token and the service needs the client, so
        // the callback looks up auth when it runs, not when it is made. While create() runs, auth
        // is still unset, so no request may be made before the assignment is done. Capturing this
        // instead of the shared pointer also keeps the two from owning each other.
        auth = std::make_shared<AuthService>(ApiProvider::create(
            std::make_shared<KeyValueTokenStorage>(),
            [this]() -> QCoro::Task<bool> { return auth->ensureImToken(); }, guard, options));
    }
    void TearDown() override {
        auth.reset();
        StorageService::setBoxForTesting(nullptr);
    }

    // The text must close the record, so anything logged after it fails the match, while whatever
    // stands before "IM Token: " is ignored.
    bool logged(const QString& text) const {
        for (const auto& r : logs.records())
            if (r.text.endsWith(QStringLiteral("IM Token: ") + text))
                return true;
        return false;
    }

    std::shared_ptr<AuthService> auth;
    LogCapture logs;
};

// Sign-in, the IM-token exchange, the chat paths and an upload, the way the sign-in form and
// the chat engine drive them; afterwards the diagnostic log holds none of the secrets used.
TEST_F(AuthServiceTest, SignInEndToEnd) {
    // A copy, because an exchange gives backend.account a new IM token; the values from before
    // stay here for comparison.
    const FakeBackend::Account account = backend.account;
    const QString staleToken = QStringLiteral("JWT stale-token-from-yesterday");
    // With a token already stored, the checks below can show that sign-in sends no Authorization
    // header and leaves the stored value alone.
    StorageService::saveToken(staleToken);

    const LoginModel login = runTask(auth->login(account.email, account.password));
    ASSERT_EQ(login.token, account.loginToken);
    ASSERT_TRUE(login.user.has_value());
    EXPECT_EQ(login.user->id, account.userId);
    const FakeRequest signIn = onlyRequest();
    EXPECT_EQ(signIn.method, "POST");
    EXPECT_EQ(signIn.path, kLoginPath);
    EXPECT_FALSE(signIn.hasHeader("Authorization"));
    EXPECT_EQ(signIn.body, QStringLiteral(R"({"email":"%1","password":"%2","deviceType":"desktop"})")
                               .arg(account.email, account.password)
                               .toUtf8());
    // The sign-in itself stores nothing: the form does, after clearing the old session.
    EXPECT_EQ(stored(StorageService::kAuthToken), staleToken);
    EXPECT_FALSE(stored(StorageService::kImAuthToken));
    EXPECT_FALSE(stored(StorageService::kImUserId));

    // The clearing must finish before the new values are saved, or it would wipe them as well.
    // ensureImToken needs the saved login token, since the client takes its header from storage.
    runTask(StorageService::clearAll());
    StorageService::saveToken(*login.token);
    StorageService::saveUserInfo(*login.user);
    ASSERT_TRUE(runTask(auth->ensureImToken()));
    const FakeRequest exchange = backend.requests().last();
    EXPECT_EQ(exchange.path, kExchangePath);
    EXPECT_EQ(exchange.method, "POST");
    EXPECT_EQ(exchange.header("Authorization"), account.loginToken.toUtf8());
    const QString firstImToken = backend.account.imToken;
    EXPECT_NE(firstImToken, account.imToken);
    EXPECT_EQ(stored(StorageService::kImAuthToken), firstImToken);
    EXPECT_EQ(stored(StorageService::kImUserId), account.imUserId);

    // A chat path refused once: the client exchanges again, stores the new IM token and
    // repeats with it.
    ConversationService conversations(auth->api());
    int listCalls = 0;
    // The first call is refused whatever it carries. The second has to carry the IM token the
    // backend holds at that moment, so a repeat with the old token would be refused too.
    backend.on("GET", "/chatapi/api/didoduvu/{userId}/conversations",
               [&](const FakeRequest& rq, FakeBackend& be) {
                   if (++listCalls == 1)
                       return FakeReply::json(parse(R"({"code":401})"), 401);
                   if (auto refused = be.requireToken(rq, be.account.imToken))
                       return *refused;
                   return FakeReply::json(parse(R"({"code":200,"result":[{"recipient":"r1"}]})"));
               });
    EXPECT_EQ(runTask(conversations.getConversations(account.projectId, account.userId)).size(), 1);
    EXPECT_EQ(listCalls, 2);
    EXPECT_EQ(backend.imExchanges, 2);
    const QString secondImToken = backend.account.imToken;
    EXPECT_EQ(stored(StorageService::kImAuthToken), secondImToken);
    EXPECT_EQ(backend.requests().last().header("Authorization"), secondImToken.toUtf8());
    // A 401 mended by a new exchange must not count as the end of the session.
    EXPECT_TRUE(guard->calls.isEmpty());

    // A 3 MiB file picked from a local folder.
    QTemporaryDir pickDir(QDir::tempPath() + QStringLiteral("/agent-private-folder-XXXXXX"));
    ASSERT_TRUE(pickDir.isValid());
    const QString localPath = pickDir.filePath(QStringLiteral("holiday photo.png"));
    // Left uninitialized because the loop overwrites all 3,145,728 bytes. Random values from 0 to
    // 255 bring in zeros and invalid UTF-8, so finding them intact in the form shows that the
    // upload treats the file as raw bytes.
    QByteArray bytes(3 * 1024 * 1024, Qt::Uninitialized);
    for (qsizetype i = 0; i < bytes.size(); ++i)
        bytes[i] = char(QRandomGenerator::global()->bounded(256));
    QFile file(localPath);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    file.close();

    UploadService uploads(auth->api());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The full local path is handed over, but the form may carry just its last part as the file
    // name. The upload is authorised with the login token, unlike the chat path above.
    const UploadImageModel uploaded = runTask(uploads.uploadImage(file.readAll(), localPath, account.userId));
    EXPECT_EQ(uploaded.url, backend.baseUrl() + QStringLiteral("/media/u1.png"));
    const FakeRequest form = backend.requests().last();
    EXPECT_EQ(form.path, QStringLiteral("/gateway-api/api/newFiles/upload"));
    EXPECT_EQ(form.method, "POST");
    EXPECT_EQ(form.header("Authorization"), account.loginToken.toUtf8());
    EXPECT_TRUE(form.header("Content-Type").startsWith("multipart/form-data; boundary="));
    EXPECT_TRUE(form.body.contains(R"(name="file"; filename="holiday photo.png")"));
    EXPECT_TRUE(form.body.contains("Content-Type: image/png"));
    EXPECT_TRUE(form.body.contains(bytes));
    EXPECT_TRUE(form.body.contains(QStringLiteral("name=\"userId\"\r\n\r\n%1").arg(account.userId).toUtf8()));
    EXPECT_TRUE(form.body.contains("name=\"platform\"\r\n\r\nwhatsapp"));
    EXPECT_FALSE(form.body.contains(pickDir.path().toUtf8()));

    // Finding the masked paths first proves that the requests were logged at all; an empty log
    // would pass the search for secrets trivially. The segment newFiles, for example, appears as
    // ***.
    const QString log = diagnosticText();
    EXPECT_TRUE(log.contains(QStringLiteral("/gateway-api/api/***/native/auth/createCustomToken")));
    EXPECT_TRUE(log.contains(QStringLiteral("/gateway-api/api/***/upload")));
    const QStringList secrets = {account.password,
                                 account.loginToken,
                                 QStringLiteral("login-token-1"),
                                 firstImToken,
                                 secondImToken,
                                 staleToken,
                                 localPath,
                                 pickDir.path(),
                                 QStringLiteral("holiday photo"),
                                 QStringLiteral("agent-private-folder"),
                                 account.projectId,
                                 QStringLiteral("projectId=")};
    for (const QString& secret : secrets)
        EXPECT_FALSE(log.contains(secret)) << secret.toStdString();
}

TEST_F(AuthServiceTest, SignInAnswers) {
    // For a 422 the code comes from the body if there is one, here 3011, and otherwise from the
    // HTTP status. With a successful status the body decides: code 3015 becomes TokenExpired 401,
    // while 4000 keeps its number but loses the server's text "m".
    const QList<AnswerCase> cases = {
        // The agent sees the text of "invalid_credentials", never the server's.
        {"refused 3011", FakeReply::json(parse(R"({"code":3011,"msg":"SERVER TEXT"})"), 422),
         "Authentication 3011 <invalid_credentials>"},
        {"refused without code", FakeReply::json(parse(R"({"error":"x"})"), 422),
         "Authentication 422 <invalid_credentials>"},
        {"locked", FakeReply::json(parse(R"({"msg":"locked"})"), 491),
         "Authentication 491 <invalid_credentials>"},
        {"no data", FakeReply::json(parse(R"({"success":true})")), "Server 500 Response data field is null"},
        {"null data", FakeReply::json(parse(R"({"code":200,"data":null})")),
         "Server 500 Response data field is null"},
        {"no body", FakeReply::empty(200), "Server 500 Response root is null"},
        {"data as text", FakeReply::json(parse(R"({"code":200,"data":"token"})")), "Decode"},
        {"mistyped token", FakeReply::json(parse(R"({"code":200,"data":{"token":5}})")), "Decode"},
        {"device conflict", FakeReply::json(parse(R"({"code":301,"msg":"elsewhere"})")),
         "DeviceConflict 301 <error_device_conflict>"},
        {"token code", FakeReply::json(parse(R"({"code":3015})")), "TokenExpired 401 <error_token_expired>"},
        {"other code", FakeReply::json(parse(R"({"code":4000,"msg":"m"})")), "Server 4000 <error_server>"},
        {"server error", FakeReply::json(parse(R"({"code":500})"), 500), "Network serverError 500"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        backend.reply("POST", kLoginPath, c.reply);
        EXPECT_EQ(outcomeOf(auth->login("a@b.co", "password1")), c.outcome);
    }

    // A disabled account: its message is the translated "user_disabled".
    backend.reply("POST", kLoginPath, FakeReply::json(parse(R"({"code":490})"), 490));
    // The key and the message are checked apart, because the key stays the general error_server
    // while the message is specific to the disabled account.
    try {
        runTask(auth->login("a@b.co", "password1"));
        ADD_FAILURE() << "did not fail";
    } catch (const ServerException& e) {
        EXPECT_EQ(e.code(), 490);
        EXPECT_EQ(e.key(), "error_server");
        EXPECT_EQ(e.message(), AppTranslations::tr(QStringLiteral("user_disabled")));
    }
    // Although some answers above are TokenExpired or DeviceConflict, a failed sign-in has no
    // session to end, so the guard stays silent.
    EXPECT_TRUE(guard->calls.isEmpty());
}

TEST_F(AuthServiceTest, LogoutAnswers) {
    StorageService::saveToken(backend.account.loginToken);
    const QList<AnswerCase> cases = {
        {"ok", FakeReply::json(parse(R"({"code":200})")), "ok"},
        {"no content", FakeReply::empty(204), "ok"},
        {"code 204", FakeReply::json(parse(R"({"code":204})")), "ok"},
        {"refused", FakeReply::json(parse(R"({"code":500,"message":"try later"})")), "Server 500 try later"},
        {"refused by status", FakeReply::json(parse(R"({"status":false})")), "Server 500 <error_server>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        backend.clearRequests();
        backend.reply("POST", kLogoutPath, c.reply);
        EXPECT_EQ(outcomeOf(auth->logout()), c.outcome);
        const FakeRequest rq = onlyRequest();
        EXPECT_EQ(rq.method, "POST");
        // The token is saved once before the loop, so finding it in every round also shows that a
        // successful logout() leaves it in storage.
        EXPECT_EQ(rq.header("Authorization"), backend.account.loginToken.toUtf8());
    }
}

struct EnsureCase {
    const char* name;
    FakeReply reply;
    const char* logLine; // the "IM Token" record
};

// Every failure but the two session-ending ones gives false and keeps the stored IM values.
TEST_F(AuthServiceTest, EnsureImTokenFailuresKeepTheStoredValues) {
    // Both the token and the user id are required: if either is empty or missing, neither is
    // stored, and the record says which one was there.
    const QList<EnsureCase> cases = {
        {"empty token", FakeReply::json(parse(R"({"code":200,"token":"","userid":"u9"})")),
         "Failed to exchange IM token (incomplete payload: token=false, userId=true)"},
        {"no user id", FakeReply::json(parse(R"({"token":"t9"})")),
         "Failed to exchange IM token (incomplete payload: token=true, userId=false)"},
        {"refused", FakeReply::json(parse(R"({"code":500,"msg":"later"})")),
         "Failed to exchange IM token: BusinessException(500): later"},
        {"no body", FakeReply::empty(200),
         "Failed to exchange IM token: BusinessException(500): Response data field is null"},
        {"list body", FakeReply::json(parse("[]")),
         "Failed to exchange IM token: IMUserInfoModel: expected an object"},
        {"server down", FakeReply::empty(502), nullptr},
    };
    StorageService::saveToken(backend.account.loginToken);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        StorageService::saveImToken(QStringLiteral("im-before"));
        StorageService::saveImUserId(QStringLiteral("im-user-before"));
        // Cleared after the saves, so the one record expected below can come from the exchange
        // alone.
        logs.clear();
        backend.reply("POST", kExchangePath, c.reply);
        EXPECT_FALSE(runTask(auth->ensureImToken()));
        EXPECT_EQ(stored(StorageService::kImAuthToken), "im-before");
        EXPECT_EQ(stored(StorageService::kImUserId), "im-user-before");
        ASSERT_EQ(logs.records().size(), 1);
        // A null logLine means that the exact wording is left open and just the prefix is checked.
        if (c.logLine)
            EXPECT_TRUE(logged(QString::fromLatin1(c.logLine))) << logs.records().first().text.toStdString();
        else
            EXPECT_TRUE(
                logs.records().first().text.contains(QStringLiteral("Failed to exchange IM token: ")));
    }
    EXPECT_TRUE(guard->calls.isEmpty());
}

// The exchange's session-ending failures reach the caller; the client has ended the session.
TEST_F(AuthServiceTest, EnsureImTokenPassesSessionEndsOn) {
    StorageService::saveToken(backend.account.loginToken);
    const QList<AnswerCase> cases = {
        {"http 401", FakeReply::json(parse(R"({"msg":"expired"})"), 401),
         "TokenExpired 401 <error_token_expired>"},
        {"device conflict", FakeReply::json(parse(R"({"code":301})")),
         "DeviceConflict 301 <error_device_conflict>"},
        {"token code", FakeReply::json(parse(R"({"code":3014})")), "TokenExpired 401 <error_token_expired>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        backend.reply("POST", kExchangePath, c.reply);
        EXPECT_EQ(outcomeOf(auth->ensureImToken()), c.outcome);
    }
    // The guard may be told after the task has already failed, hence the wait. It gets the raw
    // codes: 3014 reaches the caller as TokenExpired 401 but the guard as 3014.
    EXPECT_TRUE(waitUntil(
        [&] {
            return guard->codes() == QList<int>({401, 301, 3014});
        },
        std::chrono::seconds(2)));
    EXPECT_FALSE(stored(StorageService::kImAuthToken));
}

// An exchange still in flight when the session ends (logout) or is replaced (another sign-in)
// must not bring IM credentials back.
TEST_F(AuthServiceTest, ExchangeOutlivedByItsSessionStoresNothing) {
    // clearAll() is a coroutine and a timer callback cannot wait for it, so it is spawned to run
    // on the event loop.
    const QList<std::pair<const char*, std::function<void()>>> endings = {
        {"logout", [] { spawn(StorageService::clearAll()); }},
        {"new sign-in", [] { StorageService::saveToken(QStringLiteral("JWT another-session")); }},
    };
    for (const auto& [name, endSession] : endings) {
        SCOPED_TRACE(name);
        StorageService::setBoxForTesting(nullptr);
        StorageService::saveToken(backend.account.loginToken);
        logs.clear();
        // The answer comes 300 ms after the request and the session ends at about 50 ms, so it
        // arrives some 250 ms too late. Its content is complete, which leaves the change of
        // session as the reason to reject it.
        backend.on("POST", kExchangePath, [](const FakeRequest&, FakeBackend&) {
            return FakeReply::json(parse(R"({"code":200,"token":"im-late","userid":"im-user-late"})"))
                .after(std::chrono::milliseconds(300));
        });
        // Called before the timer is armed: QCoro tasks start running at the call, so the exchange
        // begins under the first login token.
        auto pending = auth->ensureImToken();
        QTimer::singleShot(50, endSession);
        EXPECT_FALSE(runTask(std::move(pending)));
        EXPECT_NE(stored(StorageService::kImAuthToken), "im-late");
        EXPECT_NE(stored(StorageService::kImUserId), "im-user-late");
        // A false result could have other causes; this record shows that the answer arrived and
        // was dropped for the right reason. The two checks before it hold for an absent value as
        // well as for a different one.
        EXPECT_TRUE(logged(QStringLiteral("Discarded an IM token exchanged for a session that has ended")));
    }
}

// Without a login token there is no session to exchange for.
TEST_F(AuthServiceTest, EnsureImTokenWithoutLoginTokenStoresNothing) {
    // The reply is complete, so the false below follows from the missing login token and not from
    // a bad answer. The request still goes out, without an Authorization header.
    backend.reply("POST", kExchangePath, FakeReply::json(parse(R"({"token":"im-x","userid":"u-x"})")));
    EXPECT_FALSE(runTask(auth->ensureImToken()));
    EXPECT_FALSE(backend.requests().last().hasHeader("Authorization"));
    EXPECT_FALSE(stored(StorageService::kImAuthToken));
    EXPECT_FALSE(stored(StorageService::kImUserId));
}

} // namespace
