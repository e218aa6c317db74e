// AI hosting of one conversation on its own: a fake hub and the fake REST calls, no chat
// controller.
#include "chat_fakes.h"
#include "controllers/chat_ai_hosting.h"
#include "support/task_runner.h"
#include "utils/async.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

// A namespace of its own: the folder's tests are compiled together.
namespace korva::chat_ai_hosting_test {
namespace {

using namespace test;

const QString kLead = QStringLiteral("lead-1");
const QString kRequest = QStringLiteral("req-1");

class FakeAiHostHub : public ChatAiHostHub {
public:
    std::optional<bool> confirmed;
    qint64 version = 1;
    int refreshes = 0;
    QStringList synced; // "key lead project enabled"

    qint64 sessionVersion() const override { return version; }
    bool isSessionCurrent(qint64 v) override { return v == version; }
    std::optional<bool> confirmedStatus(const std::optional<QString>& leadId, const QString&) override {
        return leadId == kLead ? confirmed : std::nullopt;
    }
    bool isStatusLoading(const QString&) const override { return false; }
    bool hasStatusLoadFailed(const QString&) const override { return false; }
    std::optional<QString> statusError(const QString&) const override { return std::nullopt; }
    QCoro::Task<void> refreshStatus(std::optional<QString>) override {
        ++refreshes;
        co_return;
    }
    void syncFlag(const std::optional<QString>& key, bool enabled, const QString& leadId,
                  const QString& projectId, qint64) override {
        synced.append(key.value_or(QString()) + QLatin1Char(' ') + leadId + QLatin1Char(' ') + projectId +
                      (enabled ? QStringLiteral(" on") : QStringLiteral(" off")));
    }
};

class ChatAiHostingTest : public ::testing::Test {
protected:
    ChatAiHostingTest() {
        conversation.contact = std::make_shared<ContactsModel>();
        conversation.contact->recipient = QStringLiteral("cust-1");
        conversation.contact->conversWith = kRequest;
        conversation.projectId = kProjectA;
        conversation.requestId = kRequest;
        conversation.recipient = QStringLiteral("cust-1");
        conversation.leadId = kLead;
    }
    ~ChatAiHostingTest() override { api->failPending(); }

    ChatAiHosting::Port port() {
        return {
            .conversation = conversation,
            .api = api,
            .closed = [this] { return closed; },
            .hub = [this]() -> std::shared_ptr<ChatAiHostHub> { return hub; },
            .selectedProjectId = [] { return std::optional<QString>(kProjectA); },
            .keepAlive = [] { return std::shared_ptr<const void>(); },
            .setContactFlag = [this](bool on) { contactFlags.append(on); },
        };
    }

    ChatConversation conversation;
    std::shared_ptr<FakeChatApi> api = std::make_shared<FakeChatApi>();
    std::shared_ptr<FakeAiHostHub> hub = std::make_shared<FakeAiHostHub>();
    bool closed = false;
    QList<bool> contactFlags;
};

// The hub's confirmed state is taken and announced; a switch the server echoes is applied,
// told to the hub and announced; a conversation that goes leaves the state unknown.
TEST_F(ChatAiHostingTest, StateChangesAreAnnounced) {
    ChatAiHosting part(port());
    QSignalSpy changed(&part, &ChatAiHosting::changed);
    EXPECT_TRUE(part.available());
    EXPECT_FALSE(part.canToggle()); // nothing known yet

    hub->confirmed = true;
    runTask(part.load());
    EXPECT_EQ(hub->refreshes, 1);
    EXPECT_TRUE(part.statusKnown());
    EXPECT_TRUE(part.enabled());
    EXPECT_TRUE(part.canToggle());
    EXPECT_GE(changed.count(), 1);
    // The entry takes the confirmed state (before and after the hub asked the server again).
    EXPECT_FALSE(contactFlags.isEmpty());
    EXPECT_FALSE(contactFlags.contains(false));

    changed.clear();
    spawn(part.toggle());
    ASSERT_EQ(api->aiHostSwitches.count(), 1);
    EXPECT_EQ(api->aiHostSwitches.last()->args,
              (QStringList{QStringLiteral("false"), kLead, kProjectA, kRequest}));
    EXPECT_TRUE(part.toggling());
    EXPECT_EQ(changed.count(), 1);
    AiHostSettingsModel echo;
    echo.leadId = kLead;
    echo.autoEnableAiChatbot = false;
    hub->confirmed = false; // the hub takes what it is told
    api->aiHostSwitches.last()->resolve(AiHostToggleResult::applied(echo));
    EXPECT_FALSE(part.toggling());
    EXPECT_FALSE(part.enabled());
    EXPECT_EQ(hub->synced, QStringList{kRequest + QLatin1Char(' ') + kLead + QLatin1Char(' ') + kProjectA +
                                       QStringLiteral(" off")});
    EXPECT_EQ(contactFlags.last(), false);
    EXPECT_GE(changed.count(), 2);

    changed.clear();
    part.drop(false);
    EXPECT_FALSE(part.statusKnown());
    EXPECT_EQ(changed.count(), 1);
    part.drop(false);
    EXPECT_EQ(changed.count(), 1); // nothing changed, nothing announced
}

// Without a hub, without a lead, or with the owner closed there is nothing to switch.
TEST_F(ChatAiHostingTest, UnavailableWithoutHubLeadOrOwner) {
    struct Case {
        const char* name;
        std::function<void()> change;
    };
    const Case cases[] = {
        {"no hub", [this] { hub.reset(); }},
        {"no lead",
         [this] {
             conversation.leadId.reset();
             conversation.recipient = QStringLiteral("not-a-phone");
         }},
        {"closed", [this] { closed = true; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto hubBefore = hub;
        auto conversationBefore = conversation;
        c.change();
        ChatAiHosting part(port());
        runTask(part.load());
        EXPECT_FALSE(part.available());
        EXPECT_FALSE(part.canToggle());
        EXPECT_EQ(api->aiHostSwitches.count(), 0);
        hub = hubBefore;
        conversation = conversationBefore;
        closed = false;
    }
}

} // namespace
} // namespace korva::chat_ai_hosting_test
