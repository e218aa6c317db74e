// Sending on its own: a real message list, the fake broker, the delivery limit on the test's
// clock, and the history's look-up played by the test; no chat controller.
#include "chat_fakes.h"
#include "controllers/chat_sending.h"
#include "support/manual_timers.h"

#include <QDateTime>
#include <QSignalSpy>

#include <gtest/gtest.h>

// A namespace of its own: the folder's tests are compiled together.
namespace korva::chat_sending_test {
namespace {

using namespace test;
using namespace std::chrono_literals;

const QString kCustomer = QStringLiteral("cust-1");

MessageModelPtr serverCopy(const QString& id, const QString& text, qint64 status) {
    return MessageModel::fromJson(
        QJsonObject{{QStringLiteral("message_id"), id},
                    {QStringLiteral("sender"), kAgentImId},
                    {QStringLiteral("recipient"), kCustomer},
                    {QStringLiteral("text"), text},
                    {QStringLiteral("type"), QStringLiteral("text")},
                    {QStringLiteral("status"), status},
                    {QStringLiteral("timestamp"), QDateTime::currentMSecsSinceEpoch()}});
}

class ChatSendingTest : public ::testing::Test {
protected:
    ChatSendingTest() {
        conversation.contact = std::make_shared<ContactsModel>();
        conversation.contact->recipient = kCustomer;
        conversation.projectId = kProjectA;
        conversation.requestId = QStringLiteral("req-1");
        conversation.recipient = kCustomer;
        messages.setOwnSenderId(kAgentImId);
        timing.deliveryLimit = 300ms;
        timing.jumpDelay = 10ms;
    }

    ChatSending::Port port() {
        return {
            .conversation = conversation,
            .messages = messages,
            .api = api,
            .broker = broker,
            .timing = timing,
            .closed = [] { return false; },
            .canSend = [] { return true; },
            .guard = [this] { return WaitGuard::of(&owner).round(round); },
            .keepAlive = [] { return std::shared_ptr<const void>(); },
            .userId = [] { return std::optional<QString>(kAgentUserId); },
            .senderId = [] { return std::optional<QString>(kAgentImId); },
            .senderFullName = [] { return std::optional<QString>(QStringLiteral("Agent One")); },
            .inputText = [this] { return input; },
            .clearComposer = [this] { input.clear(); },
            .clearTranslation = [this] { ++translationsCleared; },
            .show = [this](const MessageModelPtr& m) { messages.prepend(m); },
            .recordStatus = [](const MessageModel&) {},
            .store = [this](const QList<MessageModelPtr>& rows) { stored += rows; },
            .reportFailed = [this](const MessageModelPtr& m) { failed.append(m); },
            .awaitsCatchUp = [](const MessageModel&) { return false; },
            .lookedUpSince = [this](qint64 at) { return lookUpEndedAt >= at; },
            .lookUp = [this] { ++lookUps; },
        };
    }

    ManualTimers clock;
    QObject owner;
    Generation round;
    ChatTiming timing;
    ChatConversation conversation;
    MessageListModel messages;
    std::shared_ptr<FakeChatApi> api = std::make_shared<FakeChatApi>();
    std::shared_ptr<FakeChatBroker> broker = std::make_shared<FakeChatBroker>();
    QString input;
    int translationsCleared = 0;
    QList<MessageModelPtr> stored;
    QList<MessageModelPtr> failed;
    qint64 lookUpEndedAt = 0;
    int lookUps = 0;
};

// A sent text shows at once as a temporary row; the server's copy takes that row (its id,
// its status) and goes to the cache; its limit running out later changes nothing.
TEST_F(ChatSendingTest, PendingSendConfirmedByTheServerCopy) {
    ChatSending part(port());
    QSignalSpy sending(&part, &ChatSending::sendingChanged);
    QSignalSpy sent(&part, &ChatSending::sentCountChanged);
    input = QStringLiteral("hello");
    part.send();
    ASSERT_EQ(broker->publishes.size(), 1);
    EXPECT_EQ(broker->publishes.first().recipient, kCustomer);
    EXPECT_EQ(broker->publishes.first().text, QStringLiteral("hello"));
    EXPECT_EQ(input, QString());
    EXPECT_EQ(translationsCleared, 1);
    EXPECT_EQ(part.sentCount(), 1);
    EXPECT_EQ(sent.count(), 1);
    EXPECT_FALSE(part.isSending());
    EXPECT_EQ(sending.count(), 2); // on, then off once handed over
    ASSERT_EQ(messages.count(), 1);
    const MessageModelPtr row = messages.at(0);
    EXPECT_TRUE(row->id->startsWith(QStringLiteral("temp_")));
    EXPECT_EQ(row->status, 0);

    // Someone else's message is no copy of it.
    auto other = serverCopy(QStringLiteral("m-9"), QStringLiteral("hello"), 1);
    other->sender = kCustomer;
    EXPECT_FALSE(part.confirm(other));

    EXPECT_TRUE(part.confirm(serverCopy(QStringLiteral("m-1"), QStringLiteral("hello"), 2)));
    ASSERT_EQ(messages.count(), 1);
    EXPECT_EQ(messages.at(0), row); // the same row
    EXPECT_EQ(row->messageId, QStringLiteral("m-1"));
    EXPECT_EQ(row->status, 2);
    ASSERT_EQ(stored.size(), 1);
    EXPECT_EQ(stored.first(), row);
    // Confirmed once: a repeat of the copy is not taken for another send.
    EXPECT_FALSE(part.confirm(serverCopy(QStringLiteral("m-1"), QStringLiteral("hello"), 2)));

    clock.advance(400ms);
    EXPECT_EQ(lookUps, 0);
    EXPECT_TRUE(failed.isEmpty());
    EXPECT_EQ(row->status, 2);
}

// No copy by the limit: the server is asked first; once that look-up has ended without the
// copy, the send fails and the conversation's row is told.
TEST_F(ChatSendingTest, PendingSendFailsAfterItsLimitAndALookUp) {
    ChatSending part(port());
    input = QStringLiteral("lost");
    part.send();
    ASSERT_EQ(messages.count(), 1);
    const MessageModelPtr row = messages.at(0);

    clock.advance(299ms);
    EXPECT_EQ(lookUps, 0);
    clock.advance(1ms);
    EXPECT_EQ(lookUps, 1);
    EXPECT_EQ(row->status, 0); // not failed before the server was asked
    EXPECT_TRUE(failed.isEmpty());

    lookUpEndedAt = QDateTime::currentMSecsSinceEpoch();
    part.expire(); // what the history does when its look-up ends
    EXPECT_EQ(row->status, ContactsModel::kFailedSendStatus);
    ASSERT_EQ(failed.size(), 1);
    EXPECT_EQ(failed.first(), row);

    // A copy that still comes later takes the failed row's place.
    EXPECT_TRUE(part.confirm(serverCopy(QStringLiteral("m-2"), QStringLiteral("lost"), 1)));
    ASSERT_EQ(messages.count(), 1);
    EXPECT_EQ(messages.at(0), row);
    EXPECT_EQ(row->messageId, QStringLiteral("m-2"));
    EXPECT_EQ(row->status, 1);
}

// A broker that does not take the text fails it at once, and nothing waits for a copy.
TEST_F(ChatSendingTest, SendTheBrokerRefusesFailsAtOnce) {
    ChatSending part(port());
    broker->publishError = QStringLiteral("not connected");
    input = QStringLiteral("hello");
    part.send();
    ASSERT_EQ(messages.count(), 1);
    EXPECT_EQ(messages.at(0)->status, ContactsModel::kFailedSendStatus);
    EXPECT_EQ(failed.size(), 1);
    EXPECT_EQ(part.sentCount(), 0);
    EXPECT_FALSE(part.isSending());
    clock.advance(400ms);
    EXPECT_EQ(lookUps, 0);
}

} // namespace
} // namespace korva::chat_sending_test
