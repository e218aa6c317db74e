// The history on its own: a real message list, the real message cache on a temporary folder,
// the fake REST calls; the conversation and the sends are the test's. No chat controller.
#include "chat_fakes.h"
#include "controllers/chat_history.h"
#include "live/message_cache_service.h"
#include "support/task_runner.h"

#include <QSignalSpy>
#include <QTemporaryDir>

#include <algorithm>

#include <gtest/gtest.h>

// A namespace of its own: the folder's tests are compiled together.
namespace korva::chat_history_test {
namespace {

using namespace test;
using namespace std::chrono_literals;

const QString kCustomer = QStringLiteral("cust-1");
const QString kRequest = QStringLiteral("req-1");

MessageModelPtr message(const QString& id, qint64 timestamp) {
    return MessageModel::fromJson(QJsonObject{{QStringLiteral("message_id"), id},
                                              {QStringLiteral("sender"), kCustomer},
                                              {QStringLiteral("recipient"), kCustomer},
                                              {QStringLiteral("text"), id},
                                              {QStringLiteral("type"), QStringLiteral("text")},
                                              {QStringLiteral("timestamp"), timestamp}});
}

QStringList ids(const QList<MessageModelPtr>& list) {
    QStringList out;
    for (const auto& m : list)
        out.append(m->messageId.value_or(QString()));
    return out;
}

class ChatHistoryTest : public ::testing::Test {
protected:
    ChatHistoryTest() {
        signIn();
        conversation.contact = std::make_shared<ContactsModel>();
        conversation.contact->recipient = kCustomer;
        conversation.projectId = kProjectA;
        conversation.requestId = kRequest;
        conversation.recipient = kCustomer;
        messages.setOwnSenderId(kAgentImId);
    }
    ~ChatHistoryTest() override { api->failPending(); }

    ChatHistory::Port port() {
        return {
            .conversation = conversation,
            .messages = messages,
            .api = api,
            .closed = [] { return false; },
            .isWaiting = [] { return false; },
            .guard = [this] { return WaitGuard::of(&owner).round(round).session(); },
            .guardHolds = [] { return true; },
            .newRound =
                [this] {
                    round.advance();
                    return WaitGuard::of(&owner).round(round).session();
                },
            .keepAlive = [] { return std::shared_ptr<const void>(); },
            .userId = [] { return std::optional<QString>(kAgentUserId); },
            .senderId = [] { return std::optional<QString>(kAgentImId); },
            .recordStatus = [](const MessageModel&) {},
            .storedStatus = [](const QString&) { return std::optional<qint64>(); },
            .confirmSend = [](const MessageModelPtr&) { return false; },
            .expireSends = [this] { ++expiries; },
            .autoTranslate = [this](const MessageModelPtr& m) { translated.append(m); },
            .rowsAdded = [] {},
            .lastLiveLossAt = [] { return qint64(0); },
        };
    }
    QList<MessageModelPtr> readCache() {
        MessageCacheService cache(dir.path());
        return runTask(cache.load(kAgentUserId, kProjectA + QLatin1Char('_') + kCustomer, 500));
    }

    QTemporaryDir dir;
    QObject owner;
    Generation round;
    ChatConversation conversation;
    MessageListModel messages;
    std::shared_ptr<FakeChatApi> api = std::make_shared<FakeChatApi>();
    int expiries = 0;
    QList<MessageModelPtr> translated;
};

// After the live connection comes back, the server's newest page is merged into what is
// shown: each message once, in its place by time; the new ones go to the cache; the sends
// that waited for the look-up are told it ended. The same page again changes nothing.
TEST_F(ChatHistoryTest, CatchUpPutsEachMessageOnceInItsPlace) {
    ASSERT_TRUE(dir.isValid());
    ChatHistory history(port(), dir.path(), nullptr);
    messages.replaceAll({message(QStringLiteral("m3"), 300), message(QStringLiteral("m1"), 100)});
    QSignalSpy empty(&history, &ChatHistory::emptyChanged);

    const auto page = [] {
        return QList<MessageModelPtr>{message(QStringLiteral("m4"), 400), message(QStringLiteral("m3"), 300),
                                      message(QStringLiteral("m2"), 200), message(QStringLiteral("m1"), 100)};
    };
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        history.onLiveConnected();
        ASSERT_TRUE(waitUntil([&] { return api->pages.pending().size() == 1; }, 2s));
        // The newest page there is: no time bound.
        EXPECT_EQ(api->pages.last()->args, (QStringList{kRequest, QString(), kAgentUserId}));
        api->pages.last()->resolve(page());
        ASSERT_TRUE(waitUntil([&] { return expiries == round + 1; }, 2s));
        EXPECT_EQ(ids(messages.items()), (QStringList{QStringLiteral("m4"), QStringLiteral("m3"),
                                                      QStringLiteral("m2"), QStringLiteral("m1")}));
    }
    // Oldest first, as they are merged.
    EXPECT_EQ(ids(translated), (QStringList{QStringLiteral("m2"), QStringLiteral("m4")}));
    EXPECT_TRUE(history.lookedUpSince(1));
    EXPECT_FALSE(history.isEmpty());

    QList<MessageModelPtr> cached;
    ASSERT_TRUE(waitUntil(
        [&] {
            cached = readCache();
            return cached.size() == 2;
        },
        2s));
    QStringList cachedIds = ids(cached);
    cachedIds.sort();
    EXPECT_EQ(cachedIds, (QStringList{QStringLiteral("m2"), QStringLiteral("m4")}));
}

// A catch-up whose answer comes after the conversation went (the owner's round moved on)
// changes nothing shown.
TEST_F(ChatHistoryTest, CatchUpForAConversationThatWentIsDropped) {
    ChatHistory history(port(), dir.path(), nullptr);
    messages.replaceAll({message(QStringLiteral("m1"), 100)});
    history.onLiveConnected();
    ASSERT_TRUE(waitUntil([&] { return api->pages.pending().size() == 1; }, 2s));
    round.advance();
    api->pages.last()->resolve({message(QStringLiteral("m2"), 200), message(QStringLiteral("m1"), 100)});
    EXPECT_EQ(ids(messages.items()), QStringList{QStringLiteral("m1")});
    EXPECT_TRUE(translated.isEmpty());
}

} // namespace
} // namespace korva::chat_history_test
