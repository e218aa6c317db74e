// The project controller (cache, selection, retry, switch) and the profile controller with
// the agent's logout.
#include "app/app_router.h"
#include "app/workspace_registration.h"
#include "controllers/contacts_controller.h"
#include "controllers/main_controller.h"
#include "controllers/profile_controller.h"
#include "controllers/project_controller.h"
#include "core/business_exception.h"
#include "core/network_exception.h"
#include "framework/router.h"
#include "l10n/app_translations.h"
#include "support/log_capture.h"
#include "support/task_runner.h"
#include "workspace_fakes.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QtTest/QTest>

#include <gtest/gtest.h>

namespace korva {
namespace {

using namespace test;
using namespace std::chrono_literals;
using L1 = QLatin1String;

// Gives each test a signed-in agent without a stored project, and fakes in place of the server,
// the broker and the shell. Calls for projects and for the logout stay open until the test
// resolves or fails them, which lets it look at the state in between.
class ControllersTest : public ::testing::Test {
protected:
    void SetUp() override {
        signIn(std::nullopt);
        // The project cache outlives its controller, as the first test shows, so it would carry
        // one test's projects into the next.
        ProjectController::resetCacheForTesting();
        MainController::setFreshLoginFlag(false);
        api = std::make_shared<DeferredApi>();
        // Token requests are answered at once, unlike the project calls, which a test settles by
        // hand.
        api->ensureImTokenCalls.answer = [](const QStringList&) { return true; };
        broker = std::make_shared<FakeBroker>();
        shell = std::make_shared<RecordingShell>();
        // The controllers are created without arguments and reach the fakes through this context,
        // so it has to be set before a test makes the first one.
        WorkspaceContext::setForTesting(WorkspaceContext{api, broker, shell, {}});
    }
    void TearDown() override {
        router.reset();
        // openMain handed the router over as a raw pointer. Without this the next test would find
        // the address of a destroyed router.
        Router::setInstance(nullptr);
        auto& registry = DependencyRegistry::instance();
        // A test may have registered only some of these, or a logout may have removed them
        // already, so an absent type is normal here.
        registry.remove<ProfileController>();
        registry.remove<ContactsController>();
        registry.remove<ProjectController>();
        registry.remove<MainController>();
        WorkspaceContext::resetForTesting();
        AppRouter::resetProvidersForTesting();
        // The logout test installs a clearer that captures its locals by reference; it must not be
        // called once that test is over.
        StorageService::setMessageCacheClearer({});
        // Events still queued by the removed controllers run now, while the fixture holds the
        // fakes, and not during the next test.
        QCoreApplication::processEvents();
    }

    // A new controller fetches on its own: when this returns, a project call is already open and
    // waiting for its answer.
    std::shared_ptr<ProjectController> startProjects() {
        return DependencyRegistry::instance().put<ProjectController>(std::make_shared<ProjectController>());
    }
    // The real route table with the workspace controllers supplied: "/main" registers the four.
    void openMain() {
        // The order matters: entering "/main" creates the controllers, so their providers and the
        // current router have to be in place before replaceAll.
        registerWorkspaceControllers();
        router = std::make_unique<Router>(AppRouter::routes());
        Router::setInstance(router.get());
        router->replaceAll(AppRouter::kMain);
    }

    // Shared with the context, so a test can settle calls and read what was recorded while the
    // controllers use the same objects.
    std::shared_ptr<DeferredApi> api;
    std::shared_ptr<FakeBroker> broker;
    std::shared_ptr<RecordingShell> shell;
    // Null unless the test called openMain.
    std::unique_ptr<Router> router;
};

// Active memberships only, in order; the first becomes selected when none is stored.
TEST_F(ControllersTest, FetchFiltersAndSelectsTheFirst) {
    auto projects = startProjects();
    EXPECT_TRUE(projects->projectsLoading());
    ASSERT_EQ(api->projectCalls.count(), 1);
    // The 0 marks the membership of project A as inactive: of three memberships two remain, and B
    // moves up to the first place.
    api->projectCalls.last()->resolve({membership(kProjectA, QStringLiteral("u"), 0), membership(kProjectB),
                                       membership(QStringLiteral("5f0c0ffee0000000000000c0"))});
    ASSERT_EQ(projects->projects().count(), 2);
    EXPECT_EQ(projects->projects().at(0)->projectId(), kProjectB);
    EXPECT_FALSE(projects->projectsLoading());
    EXPECT_EQ(StorageService::selectedProject()->projectId(), kProjectB);
    EXPECT_EQ(StorageService::loadCachedProjects().size(), 2);

    // A stored selection is kept; the next controller of the same user shows the cache at once.
    DependencyRegistry::instance().remove<ProjectController>();
    // The cached list shows without a loading state before any new answer. The answer that follows
    // no longer contains B, and B still stays selected: a stored selection is not replaced by the
    // first project of the list.
    auto again = startProjects();
    EXPECT_EQ(again->projects().count(), 2);
    EXPECT_FALSE(again->projectsLoading());
    api->projectCalls.last()->resolve({membership(QStringLiteral("5f0c0ffee0000000000000c0"))});
    EXPECT_EQ(StorageService::selectedProject()->projectId(), kProjectB);

    // Another user starts empty.
    DependencyRegistry::instance().remove<ProjectController>();
    // The cache belongs to a user id, so the new user has to be saved before the third controller
    // is made.
    UserInfoModel other;
    other.id = QStringLiteral("other-user");
    StorageService::saveUserInfo(other);
    auto third = startProjects();
    EXPECT_EQ(third->projects().count(), 0);
    EXPECT_TRUE(third->projectsLoading());
    api->projectCalls.last()->resolve({});
}

// A failed empty fetch gets one retry after 1200 ms; a shared fetch makes one request.
TEST_F(ControllersTest, OneRetryPerFailureStreak) {
    LogCapture logs;
    auto projects = startProjects();
    // The fetch begun at creation is still open, so this call joins it and the request count stays
    // at 1.
    auto joined = projects->fetchProject();
    EXPECT_EQ(api->projectCalls.count(), 1);
    QElapsedTimer clock;
    // Started before the failure, so the measured time covers the whole delay before the retry.
    clock.start();
    api->projectCalls.last()->fail(
        NetworkException(NetworkErrorType::noConnection, QStringLiteral("networkError")));
    runTask(std::move(joined), 1s);
    EXPECT_TRUE(projects->projectsLoadFailed());
    EXPECT_TRUE(logs.contains(QStringLiteral("❌ Project: 加载项目列表失败")));
    ASSERT_TRUE(waitUntil([&] { return api->projectCalls.count() == 2; }, 3s));
    // A coarse Qt timer may fire 5 % early, which turns 1200 ms into 1140; the limit of 1100
    // leaves a little room below that.
    EXPECT_GE(clock.elapsed(), 1100);
    api->projectCalls.last()->fail(std::runtime_error("again"));
    // Longer than the retry delay, so a second retry would have shown up by now.
    QTest::qWait(1500);
    EXPECT_EQ(api->projectCalls.count(), 2);

    // A failure while projects are shown schedules nothing.
    auto ok = projects->fetchProject();
    api->projectCalls.last()->resolve({membership(kProjectA)});
    runTask(std::move(ok), 1s);
    auto failing = projects->fetchProject();
    api->projectCalls.last()->fail(std::runtime_error("x"));
    runTask(std::move(failing), 1s);
    QTest::qWait(1400);
    // The first fetch, its one retry, the successful fetch and the failing one make four. A fifth
    // would be a retry scheduled although project A is on show.
    EXPECT_EQ(api->projectCalls.count(), 4);
}

// Switching to B clears the hub, B's stored counts (not A's) and the badge, re-scopes and refetches.
TEST_F(ControllersTest, SelectProjectSwitches) {
    signIn(kProjectA);
    // Both maps are stored before openMain, because the hub takes up the counts of the selected
    // project when it starts. The total of 2 below shows that only A's were read.
    StorageService::saveUnreadMap(kProjectA, {{QStringLiteral("a"), 2}});
    StorageService::saveUnreadMap(kProjectB, {{QStringLiteral("b"), 5}});
    openMain();
    auto& registry = DependencyRegistry::instance();
    auto hub = registry.find<MainController>();
    auto store = registry.find<ContactsController>();
    auto projects = registry.find<ProjectController>();
    auto profile = registry.find<ProfileController>();
    ASSERT_TRUE(waitUntil([&] { return hub->isStarted(); }, 2s));
    EXPECT_EQ(hub->unreadCounts()->total(), 2);
    router->push(AppRouter::kProject);
    // The calls up to here belong to project A. The number serves twice: exactly one more call is
    // expected after the switch, and the calls before it are the ones answered late.
    const int fetches = api->conversationCalls.count();

    // With false as the second argument the switch leaves the route alone, so the project page
    // stays on top; the call with true further down leads to "/main".
    EXPECT_TRUE(
        runTask(projects->selectProject(membership(kProjectB, QStringLiteral("member-b")), false), 1s));
    EXPECT_EQ(router->current().name, AppRouter::kProject);
    // B had 5 stored, yet the total is 0: the switch discards the stored counts of the project it
    // enters instead of loading them. Those of the project it leaves remain.
    EXPECT_EQ(hub->unreadCounts()->total(), 0);
    EXPECT_TRUE(StorageService::loadUnreadMap(kProjectB).isEmpty());
    EXPECT_EQ(StorageService::loadUnreadMap(kProjectA).value(QStringLiteral("a")), 2);
    EXPECT_EQ(shell->lastBadge(), -1);
    EXPECT_EQ(store->projectId(), kProjectB);
    EXPECT_EQ(profile->selectedProject()->projectId(), kProjectB);
    EXPECT_EQ(StorageService::selectedProject()->projectId(), kProjectB);
    EXPECT_EQ(api->conversationCalls.count(), fetches + 1);
    // The membership's own id travels with the project id, so both fetches are made for the member
    // of B and not for the one used in A.
    EXPECT_EQ(api->conversationCalls.last()->args, (QStringList{kProjectB, QStringLiteral("member-b")}));
    EXPECT_EQ(api->archivedCalls.last()->args, (QStringList{kProjectB, QStringLiteral("member-b")}));

    // Late answers of project A are dropped.
    for (const auto& c : api->conversationCalls.calls.mid(0, fetches))
        if (!c->answered())
            c->resolve({row(QStringLiteral("from-a"))});
    EXPECT_TRUE(store->activeConversations().isEmpty());

    runTask(projects->selectProject(membership(kProjectA), true), 1s);
    EXPECT_EQ(router->current().name, AppRouter::kMain);
}

// A switch that cannot go through (no conversation hub to clear) says so instead of
// passing for a switch.
TEST_F(ControllersTest, ASwitchThatFailsReportsIt) {
    // Only the project controller is registered here, so the switch finds no hub. The failure
    // comes back as false and does not escape as an exception.
    auto projects = startProjects();
    ASSERT_FALSE(DependencyRegistry::instance().isRegistered<MainController>());
    EXPECT_FALSE(runTask(projects->selectProject(membership(kProjectB), false), 1s));
}

TEST_F(ControllersTest, ProfileStartValuesAndSettings) {
    // Undoes the sign-in from SetUp, so the first controller starts from an empty store: no user
    // and an empty translation target.
    resetStore();
    auto bare = DependencyRegistry::instance().put<ProfileController>(std::make_shared<ProfileController>());
    EXPECT_FALSE(bare->userInfo());
    EXPECT_EQ(bare->translateTarget(), QString());
    DependencyRegistry::instance().remove<ProfileController>();

    signIn(kProjectA);
    // Start values are taken from the store when a controller is made, so a new one is needed
    // after the sign-in.
    auto profile =
        DependencyRegistry::instance().put<ProfileController>(std::make_shared<ProfileController>());
    EXPECT_EQ(profile->translateTarget(), L1("zh"));
    EXPECT_EQ(profile->userInfo()->id, kAgentUserId);
    EXPECT_EQ(profile->selectedProject()->projectId(), kProjectA);
    runTask(profile->saveTranslateTarget(QStringLiteral("en")), 1s);
    runTask(profile->toggleAutoTranslate(true), 1s);
    // Read from the store and not from the controller, so a setting that changed only in memory
    // would fail here.
    EXPECT_EQ(StorageService::translateTarget(), L1("en"));
    EXPECT_TRUE(StorageService::autoTranslate());
}

// The logout: one run for two clicks, the 800 ms cap, the order of steps, "/login" at the end;
// the translation settings stay.
TEST_F(ControllersTest, LogoutRunsOnceWithinItsCap) {
    signIn(kProjectA);
    StorageService::saveTranslateTarget(QStringLiteral("en"));
    RecordingOverlay overlay;
    openMain();
    auto& registry = DependencyRegistry::instance();
    // These pointers keep the controllers alive after they leave the registry, so their closed
    // state can still be asked for at the end.
    auto hub = registry.find<MainController>();
    auto store = registry.find<ContactsController>();
    auto profile = registry.find<ProfileController>();
    ASSERT_TRUE(waitUntil([&] { return hub->isStarted(); }, 2s));
    broker->fireConnected();
    EXPECT_EQ(broker->handlers.size(), 10u);

    // Each step checks where the others stand when it runs: notifications, broker, session,
    // then the store, the profile and the hub leave the registry in that order.
    const auto tokenStored = [] {
        // Tells whether the session still exists: true until the step that clears it, which places
        // the other steps before or after that point.
        return StorageService::readString(QString::fromLatin1(StorageService::kAuthToken)).has_value();
    };
    // The hooks below write to this and capture other locals by reference, so the logout has to
    // finish within the test.
    QStringList order;
    shell->resetHook = [&]() -> QCoro::Task<void> {
        EXPECT_EQ(broker->disconnects, 0);
        EXPECT_TRUE(tokenStored());
        order.append(QStringLiteral("notifications"));
        co_return;
    };
    broker->onDisconnect = [&] {
        EXPECT_TRUE(tokenStored()) << "the session is cleared after the broker goes";
        order.append(QStringLiteral("broker disconnected"));
    };
    // Runs inside the clearing of the session, when the token is already gone but the contacts
    // controller is still registered.
    StorageService::setMessageCacheClearer([&]() -> QCoro::Task<void> {
        EXPECT_FALSE(tokenStored());
        EXPECT_TRUE(registry.hasInstance<ContactsController>()) << "deleted only after the wipe";
        order.append(QStringLiteral("session cleared"));
        co_return;
    });
    // There is no hook for the closing of the store, so a signal stands in for it. The signal can
    // also fire for other reasons or more than once, hence the check for the closed state and for
    // an entry already made.
    QObject::connect(store.get(), &ContactsController::scopeGenerationChanged, [&] {
        if (!store->isClosed() || order.contains(QStringLiteral("store closed")))
            return;
        EXPECT_TRUE(registry.hasInstance<ProfileController>());
        EXPECT_TRUE(registry.hasInstance<MainController>());
        order.append(QStringLiteral("store closed"));
    });
    // The same approach for the hub. By now the profile has left the registry, and only the
    // pointer held by this test can tell that it was closed.
    QObject::connect(hub.get(), &MainController::aiHostRevisionChanged, [&] {
        if (!hub->isHubClosed() || order.contains(QStringLiteral("hub closed")))
            return;
        EXPECT_FALSE(registry.hasInstance<ProfileController>()) << "the profile goes before the hub";
        EXPECT_TRUE(profile->isClosed());
        order.append(QStringLiteral("hub closed"));
    });
    LogCapture logs;
    QElapsedTimer clock;
    clock.start();
    auto first = profile->logout();
    // Called while the first run is still open, so it joins that run; both tasks finish although
    // only one request was sent.
    auto second = profile->logout();
    EXPECT_EQ(api->logoutCalls.count(), 1);
    runTask(std::move(second), 1s);
    runTask(std::move(first), 3s);
    // The server call is left unanswered, so the cap is what ends the wait. 800 ms less 5 % is
    // 760, and 720 leaves some room below it.
    EXPECT_GE(clock.elapsed(), 720); // coarse timers may fire 5 % early
    // Running into the cap is logged as a failure with the timeout's type as its code, and the
    // local steps still run to the end.
    EXPECT_TRUE(logs.contains(QStringLiteral("❌ Main: logout_auth result=failed code=TimeoutException")));
    EXPECT_EQ(order, (QStringList{QStringLiteral("notifications"), QStringLiteral("broker disconnected"),
                                  QStringLiteral("session cleared"), QStringLiteral("store closed"),
                                  QStringLiteral("hub closed")}));
    EXPECT_EQ(broker->disconnects, 1);
    EXPECT_FALSE(StorageService::readString(QString::fromLatin1(StorageService::kAuthToken)));
    EXPECT_EQ(StorageService::translateTarget(), L1("en"));
    EXPECT_TRUE(store->isClosed());
    EXPECT_TRUE(profile->isClosed());
    EXPECT_TRUE(hub->isClosed());
    EXPECT_FALSE(registry.hasInstance<MainController>());
    EXPECT_EQ(router->current().name, AppRouter::kLogin);
    // The login page is the only one left, so there is no way back to the pages of the old
    // session.
    EXPECT_EQ(router->stack().size(), 1);
    // Safe calls that end before the logout take the shared overlay down too; the logout's
    // own show is the first thing after them.
    QStringList events = overlay.events;
    while (!events.isEmpty() && events.first() == QStringLiteral("dismiss"))
        events.removeFirst();
    ASSERT_FALSE(events.isEmpty());
    EXPECT_EQ(events.first(), QStringLiteral("show:") + AppTranslations::tr(QStringLiteral("logout")));
    EXPECT_EQ(overlay.events.last(), QStringLiteral("dismiss"));
    EXPECT_FALSE(profile->isLoggingOut());

    // The server's late answer finds nobody waiting.
    api->logoutCalls.last()->resolve({});
    EXPECT_EQ(router->current().name, AppRouter::kLogin);
}

TEST_F(ControllersTest, LogoutFailureCodes) {
    // The exception is passed by value with its concrete type, because make_exception_ptr stores
    // the static type it is given. The code is the HTTP status where there is one (500, 502),
    // otherwise the name of the network error, and for other exceptions the type.
    const auto code = [](auto e) { return ProfileController::_errorCode(std::make_exception_ptr(e)); };
    EXPECT_EQ(code(ServerException(500)), L1("500"));
    EXPECT_EQ(code(NetworkException(NetworkErrorType::noConnection, QStringLiteral("networkError"))),
              L1("noConnection"));
    EXPECT_EQ(code(NetworkException(NetworkErrorType::serverError, QStringLiteral("k"), 502)), L1("502"));
    // How a type name is written differs between compilers, so only a part of it is compared.
    EXPECT_TRUE(code(std::runtime_error("x")).contains(L1("runtime_error")));

    signIn(kProjectA);
    openMain();
    auto profile = DependencyRegistry::instance().find<ProfileController>();
    LogCapture logs;
    auto run = profile->logout();
    // The request is already out when logout() returns its task, so it can be failed at once. This
    // run therefore ends with the server's answer and not with the cap, and a refusal by the
    // server still leads to the login page.
    api->logoutCalls.last()->fail(ServerException(500));
    runTask(std::move(run), 2s);
    EXPECT_TRUE(logs.contains(QStringLiteral("❌ Main: logout_auth result=failed code=500")));
    EXPECT_EQ(router->current().name, AppRouter::kLogin);
}

} // namespace
} // namespace korva
