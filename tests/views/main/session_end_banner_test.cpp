// The in-app banner at the end of a session, on the real root window with the application's
// notification service and banner: nothing of the session shows once it ends.
#include "app/app_router.h"
#include "app/main_window_registration.h"
#include "app/page_host.h"
#include "app/root_window.h"
#include "app/widget_wiring.h"
#include "app/workspace_registration.h"
#include "controllers/contacts_controller.h"
#include "controllers/main_controller.h"
#include "controllers/profile_controller.h"
#include "controllers/project_controller.h"
#include "controllers/session_teardown.h"
#include "controllers/workspace_fakes.h"
#include "kit/in_app_notification_banner.h"
#include "kit/widget_test_support.h"
#include "live/notification_service.h"
#include "support/plain_window_parts.h"
#include "support/route_pages.h"
#include "support/task_runner.h"
#include "views/main/main_window_parts.h"
#include "views/main/motion.h"

#include <QCoreApplication>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace korva {
namespace {

using namespace test;
using namespace std::chrono_literals;

class SessionEndBannerTest : public WidgetTest {
protected:
    void SetUp() override {
        WidgetTest::SetUp();
        signIn(kProjectA);
        MainController::setFreshLoginFlag(false);
        MotionPolicy::setAnimationsDisabledForTesting(true);
        api = std::make_shared<DeferredApi>();
        api->ensureImTokenCalls.answer = [](const QStringList&) { return true; };
        broker = std::make_shared<FakeBroker>();
        // No shell of the test's own: the hub raises its banners through the application's.
        WorkspaceContext::setForTesting(WorkspaceContext{api, broker, {}, {}});
        MainWindowParts::resetForTesting();
        installPlainWindowParts();
        registerWorkspaceControllers();
        // The window's own pages over plain ones: the logout opens "/login".
        test::provideRoutePages();
        registerMainWindowPages();
        installUiFoundation();
        window = startRootWindow(QStringLiteral("JWT login-1"));
        attachRootWindow(window.get());
        window->resize(1100, 700);
        auto& registry = DependencyRegistry::instance();
        hub = registry.find<MainController>();
        profile = registry.find<ProfileController>();
        ASSERT_TRUE(waitUntil([&] { return hub->isStarted(); }, 2s));
        broker->fireConnected();
        // The agent has one conversation open; a customer of another one writes.
        hub->setOpenConversationKey(QStringLiteral("cust-open"));
    }
    void TearDown() override {
        hub.reset();
        profile.reset();
        window.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        auto& registry = DependencyRegistry::instance();
        registry.remove<ProfileController>();
        registry.remove<ContactsController>();
        registry.remove<ProjectController>();
        registry.remove<MainController>();
        DependencyRegistry::instance().clear();
        InAppNotificationBanner::setOverlayHost(nullptr);
        NotificationService::instance().setBannerPresenter(nullptr);
        runTask(NotificationService::instance().init()); // the next session's
        PageHost::setTransitionHook(RouteTransition::Kind::CircleReveal, {});
        WorkspaceContext::resetForTesting();
        AppRouter::resetProvidersForTesting();
        MainWindowParts::resetForTesting();
        MotionPolicy::resetForTesting();
        WidgetTest::TearDown();
    }
    void customerWrites(const QString& id, const QString& text) {
        broker->deliver(MqttCallbackType::messageAdded,
                        QJsonObject{{"message_id", id},
                                    {"sender", "cust-other"},
                                    {"sender_fullname", "Customer Other"},
                                    {"recipient", "cust-other"},
                                    {"text", text},
                                    {"type", "text"},
                                    {"timestamp", 100},
                                    {"status", 150}},
                        QStringLiteral("cust-other"));
        QCoreApplication::processEvents();
    }
    // The banner cards the window shows.
    QStringList bannersShown() const {
        QStringList shown;
        for (const auto* banner : window->findChildren<InAppBannerWidget*>())
            if (banner->isVisible())
                shown.append(banner->body());
        return shown;
    }

    std::shared_ptr<DeferredApi> api;
    std::shared_ptr<FakeBroker> broker;
    std::unique_ptr<RootWindow> window;
    std::shared_ptr<MainController> hub;
    std::shared_ptr<ProfileController> profile;
};

// The agent's logout: the banner that stood goes at once, one raised by a message during the
// logout's waits never shows, and the login page comes without any.
TEST_F(SessionEndBannerTest, TheAgentsLogoutLeavesNoBanner) {
    customerWrites(QStringLiteral("m1"), QStringLiteral("before the logout"));
    ASSERT_EQ(bannersShown(), QStringList{QStringLiteral("before the logout")});

    auto logout = profile->logout();
    ASSERT_EQ(api->logoutCalls.count(), 1) << "the server's logout is awaited";
    EXPECT_TRUE(bannersShown().isEmpty()) << "the banner goes with the logout's start";
    customerWrites(QStringLiteral("m2"), QStringLiteral("during the logout"));
    EXPECT_TRUE(bannersShown().isEmpty());

    api->logoutCalls.last()->resolve({});
    runTask(std::move(logout), 3s);
    ASSERT_EQ(window->router().current().name, AppRouter::kLogin);
    EXPECT_TRUE(bannersShown().isEmpty());
    EXPECT_FALSE(InAppNotificationBanner::current());
}

// The forced logout (the server ended the session) takes the banner away just the same, the
// one still leaving included.
TEST_F(SessionEndBannerTest, TheForcedLogoutLeavesNoBanner) {
    {
        ManualClock clock;
        customerWrites(QStringLiteral("m1"), QStringLiteral("leaving"));
        clock.advance(InAppNotificationBanner::dismissMs + 40); // its exit has begun
        ASSERT_FALSE(InAppNotificationBanner::current());
        customerWrites(QStringLiteral("m2"), QStringLiteral("current"));
        ASSERT_EQ(bannersShown(), (QStringList{QStringLiteral("leaving"), QStringLiteral("current")}));
    }
    runTask(forceLogoutToLogin(), 3s);
    ASSERT_EQ(window->router().current().name, AppRouter::kLogin);
    EXPECT_TRUE(bannersShown().isEmpty());
    // Signed out: a late delivery of the broker shows nothing either.
    NotificationService::instance().showBanner(QStringLiteral("Customer Other"), QStringLiteral("late"), {});
    EXPECT_TRUE(bannersShown().isEmpty());
}

} // namespace
} // namespace korva
