#include "app/app_router.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <map>
#include <memory>

namespace korva {
namespace {

std::map<QString, int>& starts() {
    static std::map<QString, int> counts;
    return counts;
}
std::map<QString, int>& closes() {
    static std::map<QString, int> counts;
    return counts;
}

// Stand-ins for the controllers the bindings name; only their hooks matter here.
template <int N> class TestController : public Lifecycle {
public:
    explicit TestController(QString name)
        : _name(std::move(name)) {}

protected:
    void onInit() override { ++starts()[_name]; }
    void onClose() override { ++closes()[_name]; }

private:
    QString _name;
};
using MainC = TestController<1>;
using ProjectC = TestController<2>;
using ContactsC = TestController<3>;
using ProfileC = TestController<4>;
using ChatC = TestController<5>;
using LoginC = TestController<6>;

template <typename T> void provide(const char* name) {
    AppRouter::provideController<T>(QString::fromLatin1(name),
                                    [n = QString::fromLatin1(name)] { return std::make_unique<T>(n); });
}

class AppRouterTest : public ::testing::Test {
protected:
    void SetUp() override {
        starts().clear();
        closes().clear();
        provide<LoginC>("LoginController");
        provide<MainC>("MainController");
        provide<ProjectC>("ProjectController");
        provide<ContactsC>("ContactsController");
        provide<ProfileC>("ProfileController");
        provide<ChatC>("ChatController");
        router = std::make_unique<Router>(AppRouter::routes(), registry);
    }
    void TearDown() override {
        router.reset();
        registry.clear();
        AppRouter::resetProvidersForTesting();
        QCoreApplication::sendPostedEvents(nullptr, 0);
    }
    // What the main page and its panes do when "/main" is shown.
    void useMainControllers() {
        registry.find<MainC>();
        registry.find<ProjectC>();
        registry.find<ContactsC>();
        registry.find<ProfileC>();
    }

    DependencyRegistry registry;
    std::unique_ptr<Router> router;
};

TEST(AppRouterTable, FourRoutesWithTheirBindingsAndTransitions) {
    const auto& routes = AppRouter::routes();
    ASSERT_EQ(routes.size(), 4);
    EXPECT_EQ(routes[0].name, QStringLiteral("/login"));
    EXPECT_EQ(routes[1].name, QStringLiteral("/main"));
    EXPECT_EQ(routes[2].name, QStringLiteral("/chat"));
    EXPECT_EQ(routes[3].name, QStringLiteral("/project"));

    const auto chat = routes[2].transition;
    EXPECT_EQ(chat.kind, RouteTransition::Kind::CircleReveal);
    EXPECT_EQ(chat.duration.count(), 300);
    EXPECT_FALSE(chat.opaque);
    for (int i : {0, 1, 3}) {
        EXPECT_EQ(routes[i].transition.kind, RouteTransition::Kind::Default);
        EXPECT_TRUE(routes[i].transition.opaque);
    }

    QStringList mainTypes;
    for (const auto& step : AppRouter::bindingOf(AppRouter::kMain)) {
        mainTypes.append(step.typeName);
        EXPECT_FALSE(step.recreatable);
    }
    EXPECT_EQ(mainTypes, (QStringList{"MainController", "ProjectController", "ContactsController",
                                      "ProfileController"}));
    ASSERT_EQ(AppRouter::bindingOf(AppRouter::kChat).size(), 1);
    EXPECT_TRUE(AppRouter::bindingOf(AppRouter::kChat)[0].recreatable);
    EXPECT_EQ(AppRouter::bindingOf(AppRouter::kProject)[0].typeName, QStringLiteral("ProjectController"));
    EXPECT_EQ(AppRouter::bindingOf(AppRouter::kLogin)[0].typeName, QStringLiteral("LoginController"));
    EXPECT_THROW(AppRouter::provideController(QStringLiteral("NoSuchController"), {}), std::invalid_argument);
    EXPECT_THROW(AppRouter::providePage(QStringLiteral("/nowhere"), {}), RouteNotFoundError);
}

// Opening a route whose page was never supplied is a wiring fault: the program stops naming
// the route. A supplied page is what the route shows.
TEST(AppRouterTableDeathTest, ARouteWithoutAPageStopsTheProgramNamingIt) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    AppRouter::resetProvidersForTesting();
    EXPECT_TRUE(AppRouter::missing().contains(QStringLiteral("page /main")));
    EXPECT_TRUE(AppRouter::missing().contains(QStringLiteral("controller ChatController")));
    const RouteEntry entry{1, AppRouter::kMain, {}};
    EXPECT_DEATH(AppRouter::routes()[1].page(entry), "AppRouter: no page for /main");

    AppRouter::providePage(AppRouter::kMain, [](const RouteEntry&) {
        auto w = std::make_unique<QWidget>();
        w->setObjectName(QStringLiteral("realMain"));
        return w;
    });
    EXPECT_EQ(AppRouter::routes()[1].page(entry)->objectName(), QStringLiteral("realMain"));
    EXPECT_FALSE(AppRouter::missing().contains(QStringLiteral("page /main")));
    AppRouter::resetProvidersForTesting();
}

// Leaving "/main" for "/login" deletes its four controllers; the next "/main" builds new ones
// whose start hooks run again.
TEST_F(AppRouterTest, LogoutDeletesTheMainControllersAndTheNextMainBuildsNewOnes) {
    router->replaceAll(AppRouter::kMain);
    useMainControllers();
    auto oldMain = registry.find<MainC>();

    router->replaceAll(AppRouter::kLogin);
    for (const char* name :
         {"MainController", "ProjectController", "ContactsController", "ProfileController"})
        EXPECT_EQ(closes()[QString::fromLatin1(name)], 1) << name;
    EXPECT_TRUE(oldMain->isClosed());
    EXPECT_FALSE(registry.isRegistered<MainC>());
    EXPECT_THROW(registry.find<MainC>(), DependencyNotFoundError);
    auto login = registry.find<LoginC>(); // what the login page does

    router->replaceAll(AppRouter::kMain);
    useMainControllers();
    EXPECT_NE(registry.find<MainC>(), oldMain);
    for (const char* name :
         {"MainController", "ProjectController", "ContactsController", "ProfileController"})
        EXPECT_EQ(starts()[QString::fromLatin1(name)], 2) << name;
    // The login controller went with "/login".
    EXPECT_TRUE(login->isClosed());
    EXPECT_FALSE(registry.isRegistered<LoginC>());
}

// "/chat" registers its controller lazily and re-creatably, and leaves one that is already
// registered where it is.
TEST_F(AppRouterTest, ChatRouteKeepsAnExistingChatController) {
    router->replaceAll(AppRouter::kMain);
    router->push(AppRouter::kChat);
    EXPECT_TRUE(registry.isRegistered<ChatC>());
    EXPECT_FALSE(registry.hasInstance<ChatC>()); // built at the page's first look-up
    auto chat = registry.find<ChatC>();

    router->push(AppRouter::kChat);
    EXPECT_EQ(registry.find<ChatC>(), chat);
    EXPECT_EQ(starts()[QStringLiteral("ChatController")], 1);

    // It was built under the first "/chat" entry: the upper page going leaves it alone.
    router->pop();
    EXPECT_FALSE(chat->isClosed());
    router->pop();
    EXPECT_TRUE(chat->isClosed());
    EXPECT_TRUE(registry.isRegistered<ChatC>()); // re-creatable: the registration stays
    EXPECT_NE(registry.find<ChatC>(), chat);
}

// A controller first looked up while "/main" is current belongs to "/main", even though the
// "/chat" binding registered it: popping "/chat" keeps it, leaving "/main" deletes it.
TEST_F(AppRouterTest, ControllerBelongsToTheRouteCurrentAtCreation) {
    router->replaceAll(AppRouter::kMain);
    router->push(AppRouter::kChat);
    router->pop();
    auto chat = registry.find<ChatC>(); // "/main" is current again
    router->push(AppRouter::kChat);
    router->pop();
    EXPECT_FALSE(chat->isClosed());
    router->replaceAll(AppRouter::kLogin);
    EXPECT_TRUE(chat->isClosed());
}

} // namespace
} // namespace korva
