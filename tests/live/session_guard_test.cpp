#include "live/session_guard.h"

#include "app/app_router.h"
#include "app/root_window.h"
#include "controllers/session_teardown.h"
#include "core/business_exception.h"
#include "core/exception_handler_mixin.h"
#include "framework/app_dependencies.h"
#include "kit/fake_backend.h"
#include "kit/loading_overlay.h"
#include "kit/test_ca.h"
#include "l10n/app_translations.h"
#include "network/api_provider.h"
#include "network/targets.h"
#include "storage/key_value_store.h"
#include "storage/storage_service.h"
#include "support/api_fakes.h"
#include "support/log_capture.h"
#include "support/route_pages.h"
#include "support/task_runner.h"

#include <QCoreApplication>
#include <QCoroTimer>
#include <QJsonObject>
#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <stdexcept>

namespace korva {
namespace {

using namespace std::chrono_literals;

QStringList& steps() {
    static QStringList list;
    return list;
}

// Stand-ins for the registered services: the forced logout must delete whatever was created.
template <int N> class ServiceStand : public Lifecycle {
public:
    // N plays no part in the body. It makes each instantiation a type of its own, as services are
    // provided and looked up by type.
    explicit ServiceStand(QString name)
        : _name(std::move(name)) {}

protected:
    // Runs only for a service that was created, so a provider never used leaves no "disposed"
    // entry.
    void onClose() override { steps().append(QStringLiteral("disposed ") + _name); }

private:
    QString _name;
};
using TokenStand = ServiceStand<0>;
using ClientStand = ServiceStand<1>;
using AuthStand = ServiceStand<2>;

// Keeps the toast texts and ignores the other overlay calls. It is installed by address from a
// local variable, so each test uninstalls it before that variable goes out of scope.
class RecordingOverlay : public LoadingOverlayHost {
public:
    QStringList toasts;
    void show(const QString&) override {}
    void dismiss() override {}
    void showError(const QString&) override {}
    void showToast(const QString& text) override { toasts.append(text); }
};

// Two passes are needed: Qt holds deferred deletions back from a general sendPostedEvents()
// outside an event loop, and hands them out when that type is named. Ordinary events go first, as
// they may request further deletions.
void flushDeletes() {
    QCoreApplication::sendPostedEvents(nullptr, 0);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Expected texts are looked up at the time of the check, so the tests do not depend on the wording
// of a translation.
QString tr(const char* key) {
    return AppTranslations::tr(QString::fromLatin1(key));
}

// The application as the forced logout meets it: a signed-in store, the registered services,
// the root window on "/main", a broker disconnect that records.
class ForcedLogoutTest : public ::testing::Test {
protected:
    void SetUp() override {
        steps().clear();
        StorageService::setBoxForTesting(nullptr);
        signIn(QStringLiteral("JWT login-1"));
        // These three settings are the ones that must outlive a logout; the first test expects
        // precisely their keys to remain.
        StorageService::saveLocale(QStringLiteral("fr"), QStringLiteral("FR"));
        StorageService::saveTranslateTarget(QStringLiteral("es"));
        StorageService::saveAutoTranslate(true);

        const QStringList names = {QStringLiteral("TokenStorage"),        QStringLiteral("ApiProvider"),
                                   QStringLiteral("AuthService"),         QStringLiteral("ChatService"),
                                   QStringLiteral("ConversationService"), QStringLiteral("UploadService"),
                                   QStringLiteral("ProjectService"),      QStringLiteral("TranslateService"),
                                   QStringLiteral("AiHostService")};
        // The first three services have named types because tests look them up, to have them
        // created or to see whether they were closed.
        AppDependencies::provide<TokenStand>(names[0],
                                             [] { return std::make_unique<TokenStand>("TokenStorage"); });
        AppDependencies::provide<ClientStand>(names[1],
                                              [] { return std::make_unique<ClientStand>("ApiProvider"); });
        AppDependencies::provide<AuthStand>(names[2],
                                            [] { return std::make_unique<AuthStand>("AuthService"); });
        // The others are never created here; dispose passes them over.
        provideUnused<3>(names[3]);
        provideUnused<4>(names[4]);
        provideUnused<5>(names[5]);
        provideUnused<6>(names[6]);
        provideUnused<7>(names[7]);
        provideUnused<8>(names[8]);
        // All nine names need a provider before setup() runs. An assertion here points at a
        // missing one directly instead of letting a later step fail.
        ASSERT_TRUE(AppDependencies::missing().isEmpty());
        AppDependencies::setup();

        installSessionTeardown();
        // Puts a recorder in the place of the broker, so no connection is needed.
        SessionGuard::setBrokerDisconnect([] { steps().append(QStringLiteral("mqtt disconnect")); });
        StorageService::setMessageCacheClearer([]() -> QCoro::Task<void> {
            // Reads the store at the moment the message cache is being cleared, which pins an
            // order: the login token must be gone by then. An empty token would still count as
            // present, since only an absent key gives no value.
            const bool tokenGone = !StorageService::readString(QStringLiteral("auth_token"));
            steps().append(tokenGone ? QStringLiteral("store cleared") : QStringLiteral("store NOT cleared"));
            // A real cache takes a while: later failures arrive during this wait.
            co_await QCoro::sleepFor(30ms);
        });

        test::provideRoutePages();
        window = startRootWindow(QStringLiteral("JWT login-1"));
        ASSERT_EQ(window->router().current().name, AppRouter::kMain);
        // Connected once the window already stands on "/main", so the opening route is not
        // recorded. The router is also the context object, which ends the connection together with
        // it.
        QObject::connect(
            &window->router(), &Router::currentChanged, &window->router(),
            [](const RouteEntry& entry) { steps().append(QStringLiteral("route ") + entry.name); });
    }
    // The window goes first, while the registry and providers are still in place. The closing
    // assertion guards the next test: the guard is a single shared instance, and a logout still
    // running would spill over.
    void TearDown() override {
        window.reset();
        DependencyRegistry::instance().clear();
        AppDependencies::resetProvidersForTesting();
        AppRouter::resetProvidersForTesting();
        SessionGuard::setBrokerDisconnect({});
        StorageService::setMessageCacheClearer({});
        StorageService::setBadgeClearer({});
        StorageService::setBoxForTesting(nullptr);
        flushDeletes();
        ASSERT_FALSE(SessionGuard::instance()->isLoggingOut());
    }
    // The factory captures the name by value because it is kept after this function has returned
    // and its reference parameter is no longer valid.
    template <int N> static void provideUnused(const QString& name) {
        AppDependencies::provide<ServiceStand<N>>(name,
                                                  [name] { return std::make_unique<ServiceStand<N>>(name); });
    }
    // Writes both kinds of token, the user, the project and an unread count, so a logout that
    // forgets one of them leaves a key behind in the first test.
    static void signIn(const QString& token) {
        StorageService::saveToken(token);
        StorageService::saveImToken(QStringLiteral("im-1"));
        StorageService::saveImUserId(QStringLiteral("im-user-1"));
        StorageService::writeString(QStringLiteral("user_info"), QStringLiteral("{\"_id\":\"u1\"}"));
        StorageService::writeString(QStringLiteral("selected_project"), QStringLiteral("{\"id\":\"p1\"}"));
        StorageService::saveUnreadMap(QStringLiteral("p1"), {{QStringLiteral("c1"), 3}});
    }
    int count(const QString& step) const { return static_cast<int>(steps().count(step)); }

    std::unique_ptr<RootWindow> window;
};

// QCoro starts a task at once and lets it run on when the returned object is dropped, as the tests
// do. The name is taken by value so that it lives in the coroutine frame across the wait.
QCoro::Task<void> caller(int code, bool notify, QString name) {
    co_await SessionGuard::instance()->invalidate(code, notify);
    steps().append(name + QStringLiteral(" done"));
}

// However many requests fail at once, one message, one logout, one route change; its steps
// run in order and the later callers return at once, as the token is already gone.
TEST_F(ForcedLogoutTest, ConcurrentFailuresLogOutOnceInOrder) {
    RecordingOverlay overlay;
    LoadingOverlayHost::install(&overlay);
    auto& registry = DependencyRegistry::instance();
    // Looking a service up creates it. The token stand is never looked up, which is why "disposed
    // TokenStorage" is absent from the expected steps.
    const auto authBefore = registry.find<AuthStand>();
    registry.find<ClientStand>();

    // The first call runs straight on to the 30 ms wait of the cache clearer, with the token
    // already removed. The second and third therefore find no token and finish before the first
    // one goes on.
    caller(3014, true, QStringLiteral("first"));
    caller(3014, true, QStringLiteral("second"));
    caller(3015, true, QStringLiteral("third"));
    // No event loop has run yet, so this shows that the logout begins within the call itself.
    EXPECT_TRUE(SessionGuard::instance()->isLoggingOut());
    ASSERT_TRUE(test::waitUntil([] { return steps().contains(QStringLiteral("first done")); }, 3s));
    flushDeletes();

    // "second done" and "third done" stand between the store and the disposals: they did not wait
    // for the logout. "first done" comes last, after the route change, so whoever started the
    // logout returns when it is complete.
    EXPECT_EQ(steps(),
              (QStringList{"mqtt disconnect", "store cleared", "second done", "third done",
                           "disposed AuthService", "disposed ApiProvider", "route /login", "first done"}));
    EXPECT_EQ(overlay.toasts, QStringList{tr("error_token_expired")});
    EXPECT_NE(overlay.toasts.value(0), QStringLiteral("error_token_expired")) << "shown translated";
    EXPECT_EQ(window->router().stack().size(), 1);
    EXPECT_EQ(window->router().current().name, AppRouter::kLogin);

    // The store keeps the language and translation settings only.
    EXPECT_EQ(StorageService::readString(QStringLiteral("auth_token")), std::nullopt);
    EXPECT_EQ(StorageService::imToken(), std::nullopt);
    EXPECT_EQ(StorageService::readString(QStringLiteral("im_user_id")), std::nullopt);
    // The whole key list is compared, so any further key left in the store fails the check, not
    // just the ones named above.
    EXPECT_EQ(StorageService::box().keys(),
              (QStringList{"app_locale", "auto_translate", "translate_target"}));
    EXPECT_EQ(StorageService::translateTarget(), QStringLiteral("es"));

    // The services are built afresh on their next use.
    EXPECT_TRUE(authBefore->isClosed());
    EXPECT_NE(registry.find<AuthStand>(), authBefore);

    // After the next sign-in the guard works again.
    steps().clear();
    overlay.toasts.clear();
    // This navigation is recorded as a step too, which is why the second logout is checked by
    // counting one step instead of comparing the full list.
    window->router().replaceAll(AppRouter::kMain);
    signIn(QStringLiteral("JWT login-2"));
    test::runTask(SessionGuard::instance()->invalidate(301));
    EXPECT_EQ(overlay.toasts, QStringList{tr("error_device_conflict")});
    EXPECT_EQ(count(QStringLiteral("mqtt disconnect")), 1);
    EXPECT_EQ(window->router().current().name, AppRouter::kLogin);
    LoadingOverlayHost::uninstall(&overlay);
}

// Without a usable login token nothing happens: no message, no step, no route change.
TEST_F(ForcedLogoutTest, NothingWithoutALoginToken) {
    RecordingOverlay overlay;
    LoadingOverlayHost::install(&overlay);
    const auto auth = DependencyRegistry::instance().find<AuthStand>();
    // The entry id is kept rather than the route name, so replacing "/main" by another "/main"
    // entry would be noticed as well.
    const RouteEntryId mainEntry = window->router().current().id;
    const std::optional<QString> tokens[] = {std::nullopt, QString(), QStringLiteral(" \t\n ")};
    for (const auto& token : tokens) {
        // Tests whether there is a value, not whether it is empty: the empty string is stored as a
        // token, and only nullopt removes the key.
        if (token)
            StorageService::saveToken(*token);
        else
            StorageService::removeToken();
        test::runTask(SessionGuard::instance()->invalidate(3014));
    }
    EXPECT_TRUE(overlay.toasts.isEmpty());
    EXPECT_TRUE(steps().isEmpty()) << steps().join(", ").toStdString();
    EXPECT_EQ(window->router().current().id, mainEntry);
    EXPECT_FALSE(auth->isClosed());
    // The messaging token is still there, so the store was not cleared either.
    EXPECT_EQ(StorageService::imToken(), QStringLiteral("im-1"));
    LoadingOverlayHost::uninstall(&overlay);
}

// The message goes through the window's own overlay; silence still logs out.
TEST_F(ForcedLogoutTest, MessageOnTheOverlayAndSilence) {
    test::runTask(SessionGuard::instance()->invalidate(3014, true));
    EXPECT_EQ(window->overlay().mode(), LoadingOverlay::Mode::Toast);
    EXPECT_EQ(window->overlay().text(), tr("error_token_expired"));

    // The hidden overlay checked below proves silence only if the toast of the first logout is
    // gone.
    window->overlay().clear(); // the toast would stay its 2 s
    window->router().replaceAll(AppRouter::kMain);
    signIn(QStringLiteral("JWT login-2"));
    // Emptied so that the single broker disconnect counted below belongs to the silent logout.
    steps().clear();
    test::runTask(SessionGuard::instance()->invalidate(301, false));
    EXPECT_EQ(window->overlay().mode(), LoadingOverlay::Mode::Hidden);
    EXPECT_EQ(window->router().current().name, AppRouter::kLogin);
    EXPECT_EQ(count(QStringLiteral("mqtt disconnect")), 1);
    EXPECT_EQ(StorageService::readString(QStringLiteral("auth_token")), std::nullopt);
}

// A broker that cannot be disconnected keeps nobody in the main window, and is not logged.
TEST_F(ForcedLogoutTest, FailingBrokerStepStillEndsOnLogin) {
    test::LogCapture logs;
    // Replaces the recorder from SetUp. The exception must not end the sequence: the store, the
    // services and the route are still dealt with.
    SessionGuard::setBrokerDisconnect([] { throw std::runtime_error("broker gone"); });
    const auto auth = DependencyRegistry::instance().find<AuthStand>();
    test::runTask(SessionGuard::instance()->invalidate(3014));
    EXPECT_TRUE(steps().contains(QStringLiteral("store cleared")));
    EXPECT_TRUE(auth->isClosed());
    EXPECT_EQ(window->router().current().name, AppRouter::kLogin);
    EXPECT_TRUE(logs.records().isEmpty());
}

// A navigation that fails is logged and tried once more; the guard goes back to idle.
TEST_F(ForcedLogoutTest, FailedNavigationIsLoggedAndRetried) {
    test::LogCapture logs;
    // A route stack without "/login".
    Router other(QList<RouteDefinition>{RouteDefinition{AppRouter::kMain, {}, {}, {}}});
    // The logout navigates through the current router instance, so the swap lets the real teardown
    // run into a route it cannot find. The window's router is put back before the local one is
    // destroyed.
    Router::setInstance(&other);
    test::runTask(SessionGuard::instance()->invalidate(3014));
    Router::setInstance(&window->router());
    // Two equal records stand for the first try and the single retry. The task itself ends
    // normally, so the failed navigation does not reach the caller of invalidate().
    ASSERT_EQ(logs.records().size(), 2);
    for (const auto& record : logs.records())
        EXPECT_EQ(record.text, QStringLiteral("❌ SessionGuard: Force logout failed: no route named /login"));
    EXPECT_TRUE(steps().contains(QStringLiteral("store cleared")));
    EXPECT_FALSE(SessionGuard::instance()->isLoggingOut());
}

// Session-ending answers of the real HTTP client and failures reaching the safe call both end
// in one forced logout.
TEST_F(ForcedLogoutTest, ClientAndSafeCallReachTheGuard) {
    // Has to come before the first request, so that the client accepts the certificate of the fake
    // backend.
    test::TestCa::trustInThisProcess();
    test::FakeBackend backend;
    ASSERT_TRUE(backend.start());
    backend.reply("GET", QStringLiteral("/gateway-api/api/projects"),
                  test::FakeReply::json(QJsonObject{{QStringLiteral("code"), 3014}}));
    RecordingOverlay overlay;
    LoadingOverlayHost::install(&overlay);
    // The client has a token store of its own. The guard judges by the token that signIn() wrote,
    // so both places need one for this path to work.
    auto tokens = std::make_shared<test::MemoryTokenStorage>();
    tokens->authToken = QStringLiteral("JWT login-1");
    ApiProvider::Options options;
    options.baseUrl = backend.baseUrl();
    auto client = ApiProvider::create(tokens, {}, SessionGuard::instance(), options);

    int answered = 0;
    // The client and counter are parameters and not captures: parameters are copied into the
    // coroutine frame, whereas captures would live in the lambda object. The shared pointer also
    // keeps the client alive during the request.
    auto ask = [](std::shared_ptr<ApiProvider> c, int* n) -> QCoro::Task<void> {
        co_await c->request(ProjectListTarget::instance());
        ++*n;
    };
    for (int i = 0; i < 3; ++i)
        ask(client, &answered);
    // Waits for both conditions because the replies and the end of the logout need not come at the
    // same moment.
    ASSERT_TRUE(test::waitUntil([&] { return answered == 3 && steps().contains("route /login"); }, 5s));
    // Three requests reached the backend, one for each call, and still led to a single toast,
    // disconnect and route change.
    EXPECT_EQ(backend.count("GET", QStringLiteral("/gateway-api/api/projects")), 3);
    EXPECT_EQ(overlay.toasts, QStringList{tr("error_token_expired")});
    EXPECT_EQ(count(QStringLiteral("route /login")), 1);
    EXPECT_EQ(count(QStringLiteral("mqtt disconnect")), 1);

    // The safe call waits for the guard and passes its own showError on.
    SessionGuard::install();
    for (const bool showError : {true, false}) {
        // Each round needs a new session, because the logout before it removed the token and left
        // the window on "/login".
        window->router().replaceAll(AppRouter::kMain);
        signIn(QStringLiteral("JWT login-2"));
        overlay.toasts.clear();
        const bool ok = test::runTask(runSafeCall(
            []() -> QCoro::Task<void> {
                // The co_return after the throw is never reached, but it makes the lambda a
                // coroutine. Without it the exception would leave the call itself, before there
                // was a task to await.
                throw DeviceConflictException();
                co_return;
            },
            std::nullopt, showError));
        EXPECT_FALSE(ok);
        EXPECT_EQ(window->router().current().name, AppRouter::kLogin)
            << "logged out before the call returned";
        EXPECT_EQ(overlay.toasts, showError ? QStringList{tr("error_device_conflict")} : QStringList{});
    }
    SessionGuardHook::setInstance(nullptr);
    LoadingOverlayHost::uninstall(&overlay);
}

// The guard itself, with its hooks: the message by code, and a call that joins a running
// logout waits for it and shows nothing.
TEST(SessionGuardRules, MessageByCodeAndJoining) {
    QStringList toasts;
    int logouts = 0;
    QTimer gate;
    gate.setSingleShot(true);
    // The logout hook counts its runs and then stays suspended on the timer, so the test decides
    // how long a logout lasts. The message hook receives the translation key, which is why the
    // table holds keys and not texts.
    SessionGuard guard(
        [&]() -> QCoro::Task<void> {
            ++logouts;
            co_await qCoro(&gate).waitForTimeout();
        },
        [] { return false; }, [&](const QString& key) { toasts.append(key); });

    // 301 has a message of its own; the other codes tried, 401 and 500 among them, share the
    // expired-token one. Without notify the list stays empty whatever the code.
    const struct {
        int code;
        bool notify;
        QStringList toasts;
    } cases[] = {
        {301, true, {"error_device_conflict"}},
        {3014, true, {"error_token_expired"}},
        {3015, true, {"error_token_expired"}},
        {401, true, {"error_token_expired"}},
        {500, true, {"error_token_expired"}},
        {301, false, {}},
        {3014, false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        toasts.clear();
        logouts = 0;
        int finished = 0;
        gate.start(std::chrono::hours(1)); // held shut until restarted below
        // The guard and the counter are passed as pointers, so the suspended coroutine does not
        // depend on captures of the lambda.
        auto call = [](SessionGuard* g, int code, bool notify, int* done) -> QCoro::Task<void> {
            co_await g->invalidate(code, notify);
            ++*done;
        };
        call(&guard, c.code, c.notify, &finished);
        // Asks for a message with a different code on purpose. In the 3014 row a second toast,
        // "error_device_conflict", would show up if it spoke, and in the silent rows the list
        // would no longer be empty.
        call(&guard, 301, true, &finished); // joins: no message of its own
        EXPECT_TRUE(guard.isLoggingOut());
        // Neither call has returned while the gate is shut, so the joining one really waits and
        // does not leave early as a call without a token does.
        EXPECT_EQ(finished, 0);
        // Restarting replaces the hour by zero. The timer still fires only from the event loop, so
        // both calls finish inside the wait that follows.
        gate.start(0);
        ASSERT_TRUE(test::waitUntil([&] { return finished == 2; }, 2s));
        EXPECT_EQ(toasts, c.toasts);
        // Two calls, one run of the logout hook: the second shared the first one's logout and did
        // not queue another after it.
        EXPECT_EQ(logouts, 1);
        EXPECT_FALSE(guard.isLoggingOut());
    }
}

} // namespace
} // namespace korva
