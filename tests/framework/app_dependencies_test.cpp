#include "framework/app_dependencies.h"

#include "support/log_capture.h"
#include "support/task_runner.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <stdexcept>

namespace korva {
namespace {

std::map<QString, int>& built() {
    static std::map<QString, int> counts;
    return counts;
}
QStringList& closed() {
    static QStringList names;
    return names;
}

// Small stand-ins with the same wiring as the real services: the client takes the token
// storage, every service takes the client.
template <int N> class Stand : public Lifecycle {
public:
    explicit Stand(QString name, std::shared_ptr<void> dependency = {})
        : _name(std::move(name))
        , _dependency(std::move(dependency)) {
        ++built()[_name];
    }

protected:
    void onClose() override { closed().append(_name); }

private:
    QString _name;
    std::shared_ptr<void> _dependency;
};
using Tokens = Stand<0>;
using Client = Stand<1>;
using Auth = Stand<2>;
using Chat = Stand<3>;
using Conversation = Stand<4>;
using Upload = Stand<5>;
using Project = Stand<6>;
using Translate = Stand<7>;
using AiHost = Stand<8>;

class AppDependenciesTest : public ::testing::Test {
protected:
    void SetUp() override {
        built().clear();
        closed().clear();
        AppDependencies::provide<Tokens>(QStringLiteral("TokenStorage"), [] {
            return std::make_unique<Tokens>(QStringLiteral("TokenStorage"));
        });
        AppDependencies::provide<Client>(QStringLiteral("ApiProvider"), [this] {
            return std::make_unique<Client>(QStringLiteral("ApiProvider"), registry.find<Tokens>());
        });
        service<Auth>("AuthService");
        service<Chat>("ChatService");
        service<Conversation>("ConversationService");
        service<Upload>("UploadService");
        service<Project>("ProjectService");
        service<Translate>("TranslateService");
        service<AiHost>("AiHostService");
        ASSERT_TRUE(AppDependencies::missing().isEmpty());
        AppDependencies::setup(registry);
    }
    void TearDown() override {
        registry.clear();
        AppDependencies::resetProvidersForTesting();
        QCoreApplication::sendPostedEvents(nullptr, 0);
    }
    template <typename T> void service(const char* name) {
        AppDependencies::provide<T>(QString::fromLatin1(name), [this, n = QString::fromLatin1(name)] {
            return std::make_unique<T>(n, registry.find<Client>());
        });
    }
    void useAll() {
        registry.find<Auth>();
        registry.find<Chat>();
        registry.find<Conversation>();
        registry.find<Upload>();
        registry.find<Project>();
        registry.find<Translate>();
        registry.find<AiHost>();
    }

    DependencyRegistry registry;
};

TEST(AppDependenciesPlan, NineReCreatableRegistrationsInOrder) {
    QStringList names;
    for (const auto& step : AppDependencies::registrations()) {
        names.append(step.typeName);
        EXPECT_TRUE(step.recreatable) << step.typeName.toStdString();
    }
    EXPECT_EQ(names,
              (QStringList{"TokenStorage", "ApiProvider", "AuthService", "ChatService", "ConversationService",
                           "UploadService", "ProjectService", "TranslateService", "AiHostService"}));
    EXPECT_THROW(AppDependencies::provide(QStringLiteral("MqttService"), {}), std::invalid_argument);
}

// Disposing right after start-up fails on nothing; the first service used afterwards builds
// itself, the client and the token storage.
TEST_F(AppDependenciesTest, DisposeBeforeAnyUse) {
    AppDependencies::dispose(registry);
    EXPECT_TRUE(closed().isEmpty());
    registry.find<Auth>();
    EXPECT_EQ(built()[QStringLiteral("AuthService")], 1);
    EXPECT_EQ(built()[QStringLiteral("ApiProvider")], 1);
    EXPECT_EQ(built()[QStringLiteral("TokenStorage")], 1);
    EXPECT_EQ(built()[QStringLiteral("ChatService")], 0);
}

// Dispose deletes in its fixed order and keeps the registrations: the next look-ups build a
// new client and a new token storage.
TEST_F(AppDependenciesTest, DisposeDeletesInOrderAndTheNextLookUpBuildsAfresh) {
    useAll();
    const auto oldClient = registry.find<Client>();
    AppDependencies::dispose(registry);
    EXPECT_EQ(closed(), AppDependencies::disposeOrder());
    EXPECT_TRUE(oldClient->isClosed());
    EXPECT_TRUE(registry.isRegistered<Client>());

    registry.find<Chat>();
    EXPECT_NE(registry.find<Client>(), oldClient);
    EXPECT_EQ(built()[QStringLiteral("ApiProvider")], 2);
    EXPECT_EQ(built()[QStringLiteral("TokenStorage")], 2);

    // A second dispose with only part of the services built skips the rest.
    closed().clear();
    AppDependencies::dispose(registry);
    EXPECT_EQ(closed(), (QStringList{"ChatService", "ApiProvider", "TokenStorage"}));
}

QCoro::Task<bool> answer(bool value) {
    co_return value;
}
QCoro::Task<bool> fail() {
    throw std::runtime_error("exchange broke");
    co_return false;
}

// The refresher reports the exchange's result, reconnects the broker only after a success
// and lets the exchange's error through unchanged.
TEST(AppDependenciesRefresher, ReconnectsOnlyAfterASuccessfulExchange) {
    int reconnects = 0;
    AppDependencies::setBrokerReconnect([&] { ++reconnects; });
    const auto refresher = AppDependencies::imTokenRefresher();

    AppDependencies::setImTokenExchange([] { return answer(false); });
    EXPECT_FALSE(test::runTask(refresher()));
    EXPECT_EQ(reconnects, 0);

    AppDependencies::setImTokenExchange([] { return answer(true); });
    EXPECT_TRUE(test::runTask(refresher()));
    EXPECT_EQ(reconnects, 1);

    AppDependencies::setImTokenExchange([] { return fail(); });
    EXPECT_THROW(test::runTask(refresher()), std::runtime_error);
    EXPECT_EQ(reconnects, 1);

    AppDependencies::resetProvidersForTesting();
    test::LogCapture log;
    EXPECT_FALSE(test::runTask(refresher())); // nothing wired: no token, and it says so
    EXPECT_EQ(reconnects, 1);
    EXPECT_EQ(log.records().size(), 1);
}

} // namespace
} // namespace korva
