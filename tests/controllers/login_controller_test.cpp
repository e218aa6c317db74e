// The sign-in controller against the fake back end over real TLS: the checks, every answer
// and failure (what the agent sees, what is stored, where the route goes, the loading flag),
// the order of the sequence, and an exchange failure that leaves no session behind.
#include "controllers/login_controller.h"

#include "app/app_router.h"
#include "app/key_value_token_storage.h"
#include "business/auth_service.h"
#include "controllers/main_controller.h"
#include "core/session_guard_hook.h"
#include "framework/router.h"
#include "kit/loading_overlay.h"
#include "l10n/app_translations.h"
#include "network/client_fixture.h"
#include "storage/storage_service.h"
#include "support/log_capture.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonObject>
#include <QSignalSpy>
#include <QWidget>

#include <gtest/gtest.h>

namespace korva {
namespace {

using namespace test;
using namespace std::chrono_literals;

// One sign-in sends these two requests in this order: the login, then the exchange. Overrides,
// request counts and the order check all use these two paths.
const QString kLoginPath = QStringLiteral("/gateway-api/uaa-api/auth/login");
const QString kExchangePath = QStringLiteral("/gateway-api/api/dire21/native/auth/createCustomToken");
// Planted before a sign-in so that a test can tell a refusal that touched nothing from one that
// came after the old session was replaced.
const QString kStale = QStringLiteral("JWT stale-session");

QString t(const char* key) {
    return AppTranslations::tr(QString::fromLatin1(key));
}

// The result stays optional, so a test can ask for the absence of a key with has_value() and not
// only for its value.
std::optional<QString> stored(const char* key) {
    return StorageService::readString(QString::fromLatin1(key));
}

// Finds the fake's own answer for an endpoint by exact comparison of method and path. It returns a
// copy, so a test can install an override that wraps the original. With no matching row the
// handler is empty, and the caller has to check that before calling it.
FakeHandler defaultHandler(const QByteArray& method, const QString& path) {
    for (const auto& row : FakeBackend::defaultEndpoints())
        if (row.method == method && row.pattern == path)
            return row.handler;
    return {};
}

// Builds the body of an answer. The code here is the one inside the JSON, separate from the HTTP
// status that FakeReply::json takes as its second argument. With the default 200, a row built from
// it fails because of what its data lacks, not because of its code.
QJsonObject envelope(const QJsonObject& data, int code = 200) {
    return {{QStringLiteral("code"), code}, {QStringLiteral("data"), data}};
}

class LoginControllerTest : public ClientFixture {
protected:
    void SetUp() override {
        // Storage, the fresh-login flag and the router's providers are static state shared by the
        // whole process, so they are reset before anything is built on them.
        StorageService::setBoxForTesting(nullptr);
        MainController::setFreshLoginFlag(false);
        AppRouter::resetProvidersForTesting();
        // The base fixture has to be up before the options below are filled, since they take the
        // address of its back end.
        ClientFixture::SetUp();
        HttpTimeouts timeouts = relaxed();
        // Keeps the row whose exchange is never answered short: it fails after 400 ms, well inside
        // the 8 s that signIn() gives to the whole sequence.
        timeouts.receiveImExchange = std::chrono::milliseconds(400);
        ApiProvider::Options options;
        options.baseUrl = backend.baseUrl();
        options.timeouts = timeouts;
        options.diagnostics = diagnostics;
        // Kept in the fixture because the table tests build a new controller for each row on this
        // same service.
        auth = std::make_shared<AuthService>(
            ApiProvider::create(std::make_shared<KeyValueTokenStorage>(), refresher, guard, options));
        LoadingIndicator::setInstance(indicator);
        SessionGuardHook::setInstance(guard);
        router = std::make_unique<Router>(AppRouter::routes());
        Router::setInstance(router.get());
        router->replaceAll(AppRouter::kLogin);
        // The registry and the fixture share the controller. That is why EveryAnswer can still ask
        // it for isClosed() after the "/login" route has gone and taken the registration along.
        controller =
            DependencyRegistry::instance().put<LoginController>(std::make_shared<LoginController>(auth));
    }
    // Undoes the global registrations made in SetUp(), so that the next test does not find
    // pointers to objects of this one.
    void TearDown() override {
        DependencyRegistry::instance().remove<LoginController>();
        controller.reset();
        router.reset();
        Router::setInstance(nullptr);
        LoadingIndicator::setInstance(nullptr);
        SessionGuardHook::setInstance(nullptr);
        MainController::setFreshLoginFlag(false);
        StorageService::setBoxForTesting(nullptr);
        // Lets events that were posted during the teardown arrive while the fixture's members
        // still exist, rather than in the middle of the next test.
        QCoreApplication::processEvents();
    }

    // login() takes no arguments and reads the two fields, so they must be set first. The call
    // returns when the whole sequence is over, so the checks after it see the final state.
    void signIn(const QString& email, const QString& password) {
        controller->setEmail(email);
        controller->setPassword(password);
        runTask(controller->login(), 8s);
    }
    void signInRight() { signIn(backend.account.email, backend.account.password); }

    // The window's own overlay, which the product's indicator then talks to.
    static LoadingOverlay* showRealOverlay(QWidget& window) {
        window.resize(900, 600);
        // The window is the parent and deletes the overlay. As the window is a local of the test,
        // the test must call LoadingOverlayHost::uninstall() before it returns, or the host would
        // keep a pointer to a deleted widget.
        auto* overlay = new LoadingOverlay(&window);
        window.show();
        LoadingOverlayHost::install(overlay);
        // Takes out the recording indicator that SetUp() installed. Otherwise the toasts would go
        // into its event list and never reach the widget, so tests with the real overlay read the
        // widget and not indicator->events.
        LoadingIndicator::setInstance(nullptr);
        configureLoadingOverlay();
        return overlay;
    }

    std::shared_ptr<AuthService> auth;
    std::shared_ptr<RecordingIndicator> indicator = std::make_shared<RecordingIndicator>();
    // Router::setInstance() receives only the raw pointer; the object belongs to the fixture.
    std::unique_ptr<Router> router;
    std::shared_ptr<LoginController> controller;
};

// The address pattern is tested on the whole text; the e-mail check comes first; 8 characters
// are enough. Refused input sends nothing and shows the notice titled "Error".
TEST_F(LoginControllerTest, ChecksBeforeAnyRequest) {
    // The two rows that pass the checks get a refusal on purpose. A success would go on to the
    // exchange, leave "/login" and close the controller that the next row still needs.
    backend.reply("POST", kLoginPath, FakeReply::json(QJsonObject{{QStringLiteral("code"), 3011}}, 422));
    struct Row {
        const char* email;
        const char* password;
        const char* notice; // nullptr: the request goes out
    };
    const Row rows[] = {
        {"", "12345678", "invalid_email"},
        {"a@b.c", "12345678", "invalid_email"},
        {"a b@c.de", "12345678", "invalid_email"},
        {"a@b", "12345678", "invalid_email"},
        {"a@b.cc\n", "12345678", "invalid_email"},
        {"\na@b.cc", "12345678", "invalid_email"},
        {"a@b.c", "1234567", "invalid_email"}, // both wrong: only the e-mail is named
        {"A.Gent@Example.COM", "1234567", "password_too_short"},
        {"a@b.cc", "", "password_too_short"},
        {"A.Gent+x@Example.COM", "12345678", nullptr},
        {"a_b%c-d@sub.domain.io", "abcdefgh", nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.email);
        backend.clearRequests();
        indicator->events.clear();
        // A new spy for each row starts at zero, so the counts below belong to this row alone.
        QSignalSpy notices(controller.get(), &LoginController::noticeRequested);
        signIn(QString::fromUtf8(row.email), QString::fromUtf8(row.password));
        if (row.notice) {
            ASSERT_EQ(notices.count(), 1);
            EXPECT_EQ(notices.at(0).at(0).toString(), QStringLiteral("Error"));
            EXPECT_EQ(notices.at(0).at(1).toString(), t(row.notice));
            EXPECT_EQ(notices.at(0).at(2).toInt(), 3000);
            EXPECT_EQ(backend.count("POST", kLoginPath), 0);
            // The checks run before the overlay is raised, so refused input must not even make it
            // flash.
            EXPECT_TRUE(indicator->events.isEmpty());
        } else {
            EXPECT_EQ(notices.count(), 0);
            EXPECT_EQ(backend.count("POST", kLoginPath), 1);
        }
        EXPECT_FALSE(controller->isLoading());
    }
}

// The button's rule is looser than the check in login(): "x@y" with 8 characters enables it,
// although an address of that form, like "a@b" in the table above, is refused once login() runs.
TEST_F(LoginControllerTest, ButtonRuleAndFieldOperations) {
    EXPECT_FALSE(controller->canSubmit());
    controller->setEmail(QStringLiteral("x@y"));
    controller->setPassword(QStringLiteral("1234567"));
    EXPECT_FALSE(controller->canSubmit());
    controller->setPassword(QStringLiteral("12345678"));
    EXPECT_TRUE(controller->canSubmit()); // "@" is all the button asks
    controller->onUsernameClear();
    EXPECT_EQ(controller->email(), QString());
    EXPECT_FALSE(controller->canSubmit());
    EXPECT_TRUE(controller->obscurePassword());
    controller->onTogglePassword();
    EXPECT_FALSE(controller->obscurePassword());
    // The controller only emits a signal here; showing the dialog is left to whoever is connected.
    QSignalSpy dialog(controller.get(), &LoginController::accountApplyInfoRequested);
    controller->showAccountApplyInfo();
    EXPECT_EQ(dialog.count(), 1);
}

// One scripted outcome of the whole sign-in.
struct AnswerRow {
    const char* name;
    std::optional<FakeReply> login;    // none: the fake's right answer
    std::optional<FakeReply> exchange; // none: the fake's right answer
    // The value "*" stands for exactly one toast with any text, for the transport error whose
    // wording is not fixed here.
    QString toast;                     // empty: none
    bool signedIn;                     // the session is stored and "/main" is the route
    // True where the login request itself fails, since nothing has been replaced by then. False
    // after a success and after a failed exchange, because the new login token has already taken
    // the old one's place.
    bool staleKept;                    // the earlier stored token is still there
    // The codes the guard may have been given. Empty means it must not be called at all; otherwise
    // repeats are accepted, but no code outside the list.
    QList<int> guardCodes;
};

// Every answer and error: what is shown, what is stored, where the route goes.
TEST_F(LoginControllerTest, EveryAnswer) {
    const QJsonObject user{{QStringLiteral("id"), QStringLiteral("u1")},
                           {QStringLiteral("email"), QStringLiteral("a@b.cc")}};
    // The code in the body decides the toast: 3011 comes with status 422, while 422, 491 and 490
    // come without a status of their own. The same 401 has two meanings: at the login there is no
    // session to end, so it is an ordinary failed login with a toast and no guard call; at the
    // exchange it ends the new session, so the guard gets it and no toast appears. The incomplete
    // exchange has a token but no user id, and both are needed.
    const QList<AnswerRow> rows{
        {"success", std::nullopt, std::nullopt, {}, true, false, {}},
        {"3011",
         FakeReply::json(QJsonObject{{QStringLiteral("code"), 3011}}, 422),
         std::nullopt,
         t("invalid_credentials"),
         false,
         true,
         {}},
        {"422",
         FakeReply::json(QJsonObject{{QStringLiteral("code"), 422}}),
         std::nullopt,
         t("invalid_credentials"),
         false,
         true,
         {}},
        {"491",
         FakeReply::json(QJsonObject{{QStringLiteral("code"), 491}}),
         std::nullopt,
         t("invalid_credentials"),
         false,
         true,
         {}},
        {"490",
         FakeReply::json(QJsonObject{{QStringLiteral("code"), 490}}),
         std::nullopt,
         t("user_disabled"),
         false,
         true,
         {}},
        {"other refusal",
         FakeReply::json(QJsonObject{{QStringLiteral("code"), 5002}}),
         std::nullopt,
         t("error_server"),
         false,
         true,
         {}},
        {"transport", FakeReply::closeConnection(), std::nullopt, QStringLiteral("*"), false, true, {}},
        {"no token",
         FakeReply::json(envelope({{QStringLiteral("user"), user}})),
         std::nullopt,
         t("loginFailed"),
         false,
         true,
         {}},
        {"no user",
         FakeReply::json(envelope({{QStringLiteral("token"), QStringLiteral("JWT t")}})),
         std::nullopt,
         t("loginFailed"),
         false,
         true,
         {}},
        {"server message without token",
         FakeReply::json(envelope({{QStringLiteral("msg"), QStringLiteral("<b>Account locked</b>")}})),
         std::nullopt,
         QStringLiteral("<b>Account locked</b>"),
         false,
         true,
         {}},
        {"401 at sign-in",
         FakeReply::json(QJsonObject{{QStringLiteral("code"), 401}}),
         std::nullopt,
         t("loginFailed"),
         false,
         true,
         {}},
        {"3014 at sign-in",
         FakeReply::json(QJsonObject{{QStringLiteral("code"), 3014}}),
         std::nullopt,
         t("loginFailed"),
         false,
         true,
         {}},
        {"301 at sign-in",
         FakeReply::json(QJsonObject{{QStringLiteral("code"), 301}}),
         std::nullopt,
         t("loginFailed"),
         false,
         true,
         {}},
        {"exchange refused",
         std::nullopt,
         FakeReply::json(QJsonObject{{QStringLiteral("code"), 500}}),
         t("im_token_unavailable"),
         false,
         false,
         {}},
        {"exchange incomplete",
         std::nullopt,
         FakeReply::json(
             QJsonObject{{QStringLiteral("code"), 200}, {QStringLiteral("token"), QStringLiteral("im")}}),
         t("im_token_unavailable"),
         false,
         false,
         {}},
        {"exchange connection lost",
         std::nullopt,
         FakeReply::closeConnection(),
         t("im_token_unavailable"),
         false,
         false,
         {}},
        {"exchange time-out",
         std::nullopt,
         FakeReply::neverAnswer(),
         t("im_token_unavailable"),
         false,
         false,
         {}},
        {"exchange session ended",
         std::nullopt,
         FakeReply::json(QJsonObject{{QStringLiteral("code"), 401}}, 401),
         {},
         false,
         false,
         {401}},
    };
    for (const AnswerRow& row : rows) {
        SCOPED_TRACE(row.name);
        // Overrides outlive a row. Without this, a row that leaves login or exchange empty would
        // get the previous row's fault instead of the right answer.
        backend.clearOverrides();
        backend.clearRequests();
        if (row.login)
            backend.reply("POST", kLoginPath, *row.login);
        if (row.exchange)
            backend.reply("POST", kExchangePath, *row.exchange);
        indicator->events.clear();
        guard->calls.clear();
        MainController::setFreshLoginFlag(false);
        // The order matters: the storage is emptied first, which also removes the session of the
        // success row, and the stale token is written after that so that it is there when the
        // sign-in starts.
        StorageService::setBoxForTesting(nullptr);
        StorageService::saveToken(kStale);
        router->replaceAll(AppRouter::kLogin);
        // A successful row closes its controller, so every row gets a new one, registered after
        // the route is back at "/login". The spy below has to be attached after this, or it would
        // watch the old object.
        DependencyRegistry::instance().remove<LoginController>();
        controller =
            DependencyRegistry::instance().put<LoginController>(std::make_shared<LoginController>(auth));
        QSignalSpy loading(controller.get(), &LoginController::isLoadingChanged);

        signInRight();

        const QStringList toasts = indicator->toasts();
        if (row.toast.isEmpty())
            EXPECT_TRUE(toasts.isEmpty()) << toasts.join(QLatin1Char('|')).toStdString();
        else if (row.toast == QLatin1String("*"))
            EXPECT_EQ(toasts.size(), 1);
        else
            EXPECT_EQ(toasts, QStringList{row.toast});
        // The overlay showed the loading text and went away.
        EXPECT_TRUE(indicator->events.contains(QStringLiteral("show:") + t("login_loading")));
        // This holds for the failing rows too: the dismissal is recorded after the toast.
        // WrongPasswordToastStaysOnScreen checks that it does not take the toast off a real
        // overlay.
        EXPECT_EQ(indicator->events.last(), QStringLiteral("dismiss"));
        EXPECT_FALSE(controller->isLoading());
        // The exact count shows that the loading state spans both requests: dropping and raising
        // it again between login and exchange would give 4.
        EXPECT_EQ(loading.count(), 2); // on, then off
        // The client and the safe call both hand a session-ending code on; the guard joins them.
        EXPECT_EQ(guard->codes().isEmpty(), row.guardCodes.isEmpty());
        for (int code : guard->codes())
            EXPECT_TRUE(row.guardCodes.contains(code)) << code;
        // Success replaces the route rather than pushing on top of it, so there is no "/login"
        // left to go back to.
        EXPECT_EQ(router->stack().size(), 1);
        if (row.signedIn) {
            EXPECT_EQ(router->current().name, AppRouter::kMain);
            EXPECT_EQ(stored(StorageService::kAuthToken), backend.account.loginToken);
            EXPECT_TRUE(StorageService::userInfo().has_value());
            EXPECT_EQ(stored(StorageService::kImAuthToken), backend.account.imToken);
            EXPECT_EQ(stored(StorageService::kImUserId), backend.account.imUserId);
            EXPECT_TRUE(MainController::freshLoginFlag());
            EXPECT_TRUE(controller->isClosed()); // it went with the "/login" route
        } else {
            EXPECT_EQ(router->current().name, AppRouter::kLogin);
            EXPECT_FALSE(MainController::freshLoginFlag());
            EXPECT_FALSE(controller->isClosed());
            if (row.staleKept) {
                EXPECT_EQ(stored(StorageService::kAuthToken), kStale);
            }
            // These are the rows where the login succeeded and only the exchange failed, so the
            // token and user stored in between have to be taken back.
            if (!row.staleKept && row.guardCodes.isEmpty()) {
                // Never half a session: the next start must open "/login".
                EXPECT_FALSE(StorageService::userInfo().has_value());
                EXPECT_FALSE(stored(StorageService::kImAuthToken).has_value());
                EXPECT_FALSE(StorageService::hasLoginToken());
            }
        }
    }
}

// The old session goes before the new one is stored, and the exchange runs with the new
// login token; the password reaches neither a log nor the diagnostic log.
TEST_F(LoginControllerTest, SequenceOrderAndNoSecretsInLogs) {
    // Created before the sign-in so that it captures the records of the whole sequence.
    LogCapture logs;
    // The selected project stands for the rest of the old session: it has to go as well, not just
    // the token.
    ProjectInfoModel oldProject;
    oldProject.recordId = QStringLiteral("old-membership");
    StorageService::saveSelectedProject(oldProject);
    StorageService::saveToken(kStale);
    std::optional<QString> tokenAtExchange;
    // Both probes start with values that fail the checks below, so the test cannot pass if the
    // handler was never called.
    bool projectAtExchange = true;
    const FakeHandler exchange = defaultHandler("POST", kExchangePath);
    ASSERT_TRUE(exchange);
    // Reads the storage while the exchange is being answered, before the controller has its reply.
    // This is the only point where the state between the two requests can be seen. The original
    // handler then answers, so the sign-in still completes.
    backend.on("POST", kExchangePath, [&](const FakeRequest& rq, FakeBackend& be) {
        tokenAtExchange = stored(StorageService::kAuthToken);
        projectAtExchange = StorageService::selectedProject().has_value();
        return exchange(rq, be);
    });
    signInRight();
    // An assertion that stops the test, because the lines below index the second request.
    ASSERT_EQ(backend.requests().size(), 2);
    EXPECT_EQ(backend.requests().at(0).path, kLoginPath);
    EXPECT_EQ(backend.requests().at(1).path, kExchangePath);
    // The header is the login token exactly as stored, with nothing put in front of it.
    EXPECT_EQ(backend.requests().at(1).header("Authorization"), backend.account.loginToken.toUtf8());
    EXPECT_EQ(tokenAtExchange, backend.account.loginToken);
    EXPECT_FALSE(projectAtExchange);
    EXPECT_EQ(router->current().name, AppRouter::kMain);

    const QString password = backend.account.password;
    EXPECT_FALSE(diagnosticText().contains(password));
    for (const auto& r : logs.records()) {
        EXPECT_FALSE(r.text.contains(password));
        EXPECT_FALSE(r.error.value_or(QString()).contains(password));
    }
}

// While a request runs a second login does nothing; the flag is up until it is over.
TEST_F(LoginControllerTest, NoSecondSignInWhileLoading) {
    // The delay keeps the first request open long enough for the second login() to meet it.
    backend.reply("POST", kLoginPath,
                  FakeReply::json(QJsonObject{{QStringLiteral("code"), 3011}}, 422).after(300ms));
    controller->setEmail(backend.account.email);
    controller->setPassword(backend.account.password);
    // login() runs up to its first suspension as soon as it is called, so the flag is already up
    // on the next line, before any event has been processed. The task is kept and run to its end
    // further down.
    auto first = controller->login();
    EXPECT_TRUE(controller->isLoading());
    EXPECT_FALSE(controller->canSubmit());
    runTask(controller->login(), 1s); // returns at once
    ASSERT_TRUE(waitUntil([&] { return backend.count("POST", kLoginPath) >= 1; }, 3s));
    runTask(std::move(first), 5s);
    // Counted only after the first sign-in has finished, so a second request sent late would be
    // caught as well.
    EXPECT_EQ(backend.count("POST", kLoginPath), 1);
    EXPECT_FALSE(controller->isLoading());
    EXPECT_EQ(indicator->toasts(), QStringList{t("invalid_credentials")});
}

// A wrong password through the window's real overlay: its toast is still up a second after
// the sign-in returned, the loading state is gone, and the toast then goes by itself.
TEST_F(LoginControllerTest, WrongPasswordToastStaysOnScreen) {
    QWidget window;
    LoadingOverlay* overlay = showRealOverlay(window);
    backend.reply("POST", kLoginPath, FakeReply::json(QJsonObject{{QStringLiteral("code"), 3011}}, 422));

    // The override refuses whatever is typed; the password only has to be long enough to pass the
    // length check, or no request would go out.
    signIn(backend.account.email, QStringLiteral("not-the-password"));
    EXPECT_FALSE(controller->isLoading());
    // Visibility alone would not do, because the overlay is also visible while loading; the mode
    // and the text tell the toast from that.
    const auto toastUp = [&] {
        return overlay->isVisible() && overlay->mode() == LoadingOverlay::Mode::Toast &&
               overlay->text() == t("invalid_credentials");
    };
    EXPECT_TRUE(toastUp());
    // The condition is never true, so this simply waits the full second, and the result is of no
    // interest.
    waitUntil([] { return false; }, 1s);
    EXPECT_TRUE(toastUp()) << "no toast a second after the failed sign-in";
    EXPECT_FALSE(overlay->isSpinning());
    EXPECT_TRUE(waitUntil([&] { return !overlay->isVisible(); }, 3s));
    EXPECT_EQ(router->current().name, AppRouter::kLogin);
    LoadingOverlayHost::uninstall(overlay);
}

// The IM-token exchange breaks half way, after the sign-in itself succeeded: the window's overlay
// shows why, no session is left stored, nothing waits past the exchange's limits, and signing in
// again then works.
TEST_F(LoginControllerTest, ExchangeBrokenHalfWayThenSignInAgain) {
    QWidget window;
    LoadingOverlay* overlay = showRealOverlay(window);
    // The first number is a lower bound for the requests seen. Faults that break the connection or
    // the protocol are tried again, while a stall, an unusable body or a 502 is not. In the row
    // with length 12 the declared length covers only {"code":200, and so cuts an otherwise
    // complete answer down to broken JSON.
    const struct {
        const char* name;
        FakeReply fault;
        int attempts; // the client's own: once more after a lost connection
    } faults[] = {
        {"closed mid-answer", FakeReply::brokenAnswer(), 2},
        {"cut TLS record", FakeReply::cutTlsRecord(), 2},
        {"stalled after the headers", FakeReply::stallAfterHeaders(R"({"code":200,"token":"im"})"), 1},
        {"length too short", FakeReply::wrongLength(R"({"code":200,"token":"im-x","userid":"u"})", 12), 1},
        {"not HTTP", FakeReply::garbage("220 mail.example ESMTP\r\n"), 2},
        {"server error", FakeReply::text(502, "<html>Bad Gateway</html>", "text/html"), 1},
    };
    for (const auto& f : faults) {
        SCOPED_TRACE(f.name);
        backend.clearOverrides();
        backend.clearRequests();
        backend.reply("POST", kExchangePath, f.fault);
        // The previous pass ended signed in, so storage, route and controller all start afresh. No
        // stale token is planted here: if a token is found after the fault, it can only come from
        // this sign-in.
        StorageService::setBoxForTesting(nullptr);
        router->replaceAll(AppRouter::kLogin);
        DependencyRegistry::instance().remove<LoginController>();
        controller =
            DependencyRegistry::instance().put<LoginController>(std::make_shared<LoginController>(auth));

        QElapsedTimer clock;
        clock.start();
        signInRight();
        // Two exchange attempts of at most their 400 ms receive limit, and the sign-in itself.
        EXPECT_LT(clock.elapsed(), 3000);
        // Qt sends a request again by itself when the connection ends before any answer.
        EXPECT_GE(backend.count("POST", kExchangePath), f.attempts);
        // The upper bound leaves room for Qt's own repeats while still catching an endless retry:
        // with 2 attempts 2 to 8 requests are accepted, with 1 attempt 1 to 4.
        EXPECT_LE(backend.count("POST", kExchangePath), 4 * f.attempts);
        EXPECT_TRUE(overlay->isVisible());
        EXPECT_EQ(overlay->mode(), LoadingOverlay::Mode::Toast);
        EXPECT_EQ(overlay->text(), t("im_token_unavailable"));
        EXPECT_FALSE(overlay->isSpinning());
        EXPECT_EQ(router->current().name, AppRouter::kLogin);
        EXPECT_FALSE(StorageService::hasLoginToken());
        EXPECT_FALSE(StorageService::userInfo().has_value());
        EXPECT_FALSE(stored(StorageService::kImAuthToken).has_value());
        EXPECT_FALSE(stored(StorageService::kImUserId).has_value());
        // A broken exchange is not an ended session, so the guard must stay out of it.
        EXPECT_TRUE(guard->codes().isEmpty());

        // The second sign-in uses the same controller on purpose: a failed exchange must leave it
        // usable, with the loading flag down and no remains of the first try in the way.
        backend.clearOverrides();
        signInRight();
        EXPECT_EQ(router->current().name, AppRouter::kMain);
        EXPECT_EQ(stored(StorageService::kAuthToken), backend.account.loginToken);
        EXPECT_EQ(stored(StorageService::kImAuthToken), backend.account.imToken);
        EXPECT_EQ(stored(StorageService::kImUserId), backend.account.imUserId);
        // The success just raised this static flag; it is lowered so that the next pass starts as
        // SetUp() left it.
        MainController::setFreshLoginFlag(false);
    }
    LoadingOverlayHost::uninstall(overlay);
}

} // namespace
} // namespace korva
