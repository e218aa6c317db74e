// The conversation hub: broker events, pulse, unread counts, banner, lifecycle, archive and
// the AI-hosting state.
#include "controllers/contacts_controller.h"
#include "controllers/main_controller.h"
#include "l10n/app_translations.h"
#include "storage/key_value_store.h"
#include "support/log_capture.h"
#include "support/task_runner.h"
#include "utils/async.h"
#include "workspace_fixture.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace korva {
namespace {

using namespace test;
using namespace std::chrono_literals;
using L1 = QLatin1String;

class HubTest : public WorkspaceTest {
protected:
    void added(const QJsonValue& payload, const QString& conversation) {
        broker->deliver(MqttCallbackType::messageAdded, payload, conversation);
    }
};

// Two messages for Y while X is open: two acks, two pulses in order, two banners, Y += 2.
TEST_F(HubTest, TwoMessagePayloadForAnotherConversation) {
    auto hub = startHub();
    hub->setOpenConversationKey(QStringLiteral("X"));
    QStringList pulses;
    QObject::connect(hub.get(), &MainController::messagePulse, [&](const MessageModelPtr& m) {
        pulses.append(*m->messageId);
        EXPECT_EQ(hub->lastMessageEvent(), m);
    });
    added(json(R"({"messages":[
        {"message_id":"m1","sender":"cust-y","sender_fullname":"Yann","recipient":"Y","text":"<b>one</b>"},
        {"message_id":"m2","sender":"cust-y","recipient":"Y","type":"text","metadata":{"type":"image"}}]})"),
          QStringLiteral("Y"));

    EXPECT_EQ(pulses, (QStringList{QStringLiteral("m1"), QStringLiteral("m2")}));
    EXPECT_FALSE(hub->lastMessageEvent());
    ASSERT_EQ(broker->acks.size(), 2);
    EXPECT_EQ(broker->acks[0].messageId, L1("m1"));
    EXPECT_EQ(broker->acks[1].conversWith, L1("Y"));
    ASSERT_EQ(shell->banners.size(), 2);
    EXPECT_EQ(shell->banners[0].title, L1("Yann"));
    EXPECT_EQ(shell->banners[0].body, L1("<b>one</b>")); // handed over as text, never interpreted
    EXPECT_EQ(shell->banners[1].title, L1("cust-y"));
    EXPECT_EQ(shell->banners[1].body, QStringLiteral("[图片]"));
    EXPECT_EQ(hub->unreadCounts()->value(QStringLiteral("Y")), 2);
    EXPECT_EQ(shell->lastBadge(), 2);

    shell->banners[0].onTap();
    ASSERT_EQ(shell->navigations.size(), 1);
    EXPECT_EQ(shell->navigations[0].value(QStringLiteral("recipient")).toString(), L1("Y"));
}

// Which messages are counted, bannered and pulsed.
TEST_F(HubTest, CountingAndBannerRules) {
    struct Case {
        const char* name;
        std::optional<QString> open;
        const char* payload;
        int acks, pulses, banners, count;
        bool storedCount; // what the pulse tells the list store's stored counts
    };
    const QList<Case> cases{
        {"system sender", QStringLiteral("X"), R"({"message_id":"s","sender":"system","recipient":"Y"})", 0,
         0, 0, 0, false},
        {"own message", QStringLiteral("X"), R"({"message_id":"o","sender":"agent-user-1","recipient":"Y"})",
         1, 1, 0, 0, false},
        // The broker carries the agent's own copies under the IM user id.
        {"own copy under the IM id", QStringLiteral("X"),
         R"({"message_id":"i","sender":"agent-im-1","recipient":"Y","text":"my reply"})", 1, 1, 0, 0, false},
        {"own copy under the IM id, nothing open", std::nullopt,
         R"({"message_id":"j","sender":"agent-im-1","recipient":"Y"})", 1, 1, 0, 0, false},
        {"empty sender", std::nullopt, R"({"message_id":"e","sender":"","recipient":"Y"})", 1, 1, 0, 1, true},
        {"open conversation", QStringLiteral("Y"), R"({"message_id":"a","sender":"c","recipient":"Y"})", 1, 1,
         0, 0, true},
        {"nothing open", std::nullopt, R"({"message_id":"b","sender":"c","recipient":"Y"})", 1, 1, 0, 1,
         true},
        {"other project", QStringLiteral("X"),
         R"({"message_id":"p","sender":"c","recipient":"Y","attributes":{"projectId":"5f0c0ffee0000000000000b0"}})",
         1, 1, 0, 0, false},
        {"other project's ticket", std::nullopt,
         R"({"message_id":"t","sender":"c","recipient":"support-group-5f0c0ffee0000000000000b0-9"})", 1, 1, 0,
         0, false},
        {"own project", QStringLiteral("X"),
         R"({"message_id":"q","sender":"c","recipient":"Y","attributes":{"projectId":"5f0c0ffee0000000000000a0"}})",
         1, 1, 1, 1, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto hub = startHub();
        broker->acks.clear();
        shell->banners.clear();
        hub->setOpenConversationKey(c.open);
        int pulses = 0;
        std::optional<bool> storedCount;
        const qsizetype badgesBefore = shell->badges.size();
        QObject::connect(hub.get(), &MainController::messagePulse, [&] {
            ++pulses;
            storedCount = hub->pulseCountsAsUnread();
        });
        added(json(c.payload), QStringLiteral("Y"));
        EXPECT_EQ(broker->acks.size(), c.acks);
        EXPECT_EQ(pulses, c.pulses);
        EXPECT_EQ(shell->banners.size(), c.banners);
        EXPECT_EQ(hub->unreadCounts()->total(), c.count);
        EXPECT_EQ(shell->badges.size() - badgesBefore, c.count ? 1 : 0) << "badge updates";
        if (c.pulses) {
            EXPECT_EQ(storedCount, c.storedCount);
        }
        DependencyRegistry::instance().remove<MainController>();
    }
}

// The hub keeps what it reads of the stored session between messages: it must follow a
// project switch, another sign-in, a damaged stored user and a logout at the next message.
TEST_F(HubTest, StoredSessionIsFollowedAtTheNextMessage) {
    auto hub = startHub();
    struct Step {
        const char* name;
        std::function<void()> change; // what happens to the stored session first
        const char* payload;
        int counted;
    };
    const auto noChange = [] {};
    const QList<Step> steps{
        {"own message", noChange, R"({"message_id":"1","sender":"agent-user-1","recipient":"Y"})", 0},
        {"other project", noChange,
         R"({"message_id":"2","sender":"c","recipient":"Y","attributes":{"projectId":"5f0c0ffee0000000000000b0"}})",
         0},
        {"switched to that project", [] { StorageService::saveSelectedProject(membership(kProjectB)); },
         R"({"message_id":"3","sender":"c","recipient":"Y","attributes":{"projectId":"5f0c0ffee0000000000000b0"}})",
         1},
        {"the project left behind", noChange,
         R"({"message_id":"4","sender":"c","recipient":"Y","attributes":{"projectId":"5f0c0ffee0000000000000a0"}})",
         0},
        {"another agent signed in",
         [] {
             UserInfoModel user;
             user.id = QStringLiteral("agent-user-2");
             StorageService::saveUserInfo(user);
         },
         R"({"message_id":"5","sender":"agent-user-1","recipient":"Y"})", 1},
        {"the new agent's own", noChange, R"({"message_id":"6","sender":"agent-user-2","recipient":"Y"})", 0},
        {"damaged stored user",
         [] { StorageService::writeString(StorageService::kUserInfo, QStringLiteral("not json")); },
         R"({"message_id":"7","sender":"agent-user-2","recipient":"Y"})", 1},
        {"logged out", [] { runTask(StorageService::clearAll()); },
         R"({"message_id":"8","sender":"c","recipient":"Y","attributes":{"projectId":"5f0c0ffee0000000000000b0"}})",
         0},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        step.change();
        const qint64 before = hub->unreadCounts()->total();
        added(json(step.payload), QStringLiteral("Y"));
        EXPECT_EQ(hub->unreadCounts()->total() - before, step.counted);
    }
}

// Payloads that are not objects are ignored; an unreadable element is logged and skipped, the
// ones after it still go through; an update only syncs and pulses, "system" included.
TEST_F(HubTest, PayloadShapesAndUpdates) {
    auto hub = startHub();
    int pulses = 0;
    QObject::connect(hub.get(), &MainController::messagePulse, [&] { ++pulses; });
    added(QJsonValue(QStringLiteral("plain text")), QStringLiteral("Y"));
    added(QJsonArray{json(R"({"message_id":"z","sender":"c"})")}, QStringLiteral("Y"));
    EXPECT_EQ(pulses, 0);

    LogCapture logs;
    added(json(R"({"messages":[{"message_id":"1","sender":"c","recipient":"Y"},{"message_id":5},
                               {"message_id":"3","sender":"c","recipient":"Y"}]})"),
          QStringLiteral("Y"));
    EXPECT_EQ(pulses, 2);
    EXPECT_EQ(hub->unreadCounts()->total(), 2);
    EXPECT_TRUE(logs.contains(QStringLiteral("❌ Main: onMessageAdded 处理异常")));

    broker->acks.clear();
    broker->deliver(MqttCallbackType::messageUpdated,
                    json(R"({"message_id":"1","sender":"system","recipient":"Y","status":250})"),
                    QStringLiteral("Y"));
    EXPECT_EQ(pulses, 3);
    EXPECT_TRUE(broker->acks.isEmpty());
    EXPECT_EQ(hub->unreadCounts()->total(), 2);
}

// A "messages" that is not a list, elements that are not objects with an id and elements that
// cannot be read are logged and skipped, on both message roads; the sound ones around them
// keep every effect.
TEST_F(HubTest, MalformedMessagesAreSkipped) {
    struct Case {
        const char* name;
        MqttCallbackType event;
        const char* payload;
        QStringList pulsed; // the ids that reached the pulse, in order
        const char* log;    // the log line's text
    };
    const auto kAdded = MqttCallbackType::messageAdded;
    const auto kUpdated = MqttCallbackType::messageUpdated;
    const QList<Case> cases{
        {"number", kAdded, R"({"messages":12})", {}, "onMessageAdded 跳过无效消息"},
        {"null", kAdded, R"({"messages":null})", {}, "onMessageAdded 跳过无效消息"},
        {"object",
         kAdded,
         R"({"messages":{"message_id":"a","sender":"c","recipient":"Y"}})",
         {},
         "onMessageAdded 跳过无效消息"},
        {"no objects", kAdded, R"({"messages":[null,1,"x",{}]})", {}, "onMessageAdded 跳过无效消息"},
        {"one message without an id",
         kAdded,
         R"({"sender":"c","recipient":"Y","text":"hi"})",
         {},
         "onMessageAdded 跳过无效消息"},
        {"sound ones around broken ones",
         kAdded,
         R"({"messages":[{},{"message_id":"a","sender":"c","recipient":"Y"},7,{"message_id":5},
                         {"_id":"b","sender":"c","recipient":"Y"},{"sender":"c","text":"x"}]})",
         {QStringLiteral("a"), QStringLiteral("b")},
         "onMessageAdded 处理异常"},
        {"update: number", kUpdated, R"({"messages":12})", {}, "onMessageUpdated 跳过无效消息"},
        {"update: broken then sound",
         kUpdated,
         R"({"messages":[{"status":250},{"message_id":5},{"message_id":"u","status":250}]})",
         {QStringLiteral("u")},
         "onMessageUpdated 处理异常"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto hub = startHub();
        hub->setOpenConversationKey(QStringLiteral("X"));
        broker->acks.clear();
        shell->banners.clear();
        QStringList pulsed;
        QObject::connect(hub.get(), &MainController::messagePulse,
                         [&](const MessageModelPtr& m) { pulsed.append(m->identityIds().value(0)); });
        LogCapture logs;
        broker->deliver(c.event, json(c.payload), QStringLiteral("Y"));
        EXPECT_EQ(pulsed, c.pulsed);
        // Only the added road acknowledges, banners and counts.
        const qsizetype counted = c.event == kAdded ? c.pulsed.size() : 0;
        EXPECT_EQ(broker->acks.size(), counted);
        EXPECT_EQ(shell->banners.size(), counted);
        EXPECT_EQ(hub->unreadCounts()->total(), counted);
        EXPECT_TRUE(logs.contains(QStringLiteral("❌ Main: ") + QString::fromUtf8(c.log))) << c.log;
        DependencyRegistry::instance().remove<MainController>();
    }
}

// Every connection replaces the ten registrations and subscribes the inbox again.
TEST_F(HubTest, TenHandlersAfterEveryConnection) {
    auto hub = startHub();
    broker->fireConnected();
    broker->fireConnected();
    EXPECT_EQ(broker->handlers.size(), 10u);
    for (int k = 0; k < kMqttCallbackTypeCount; ++k)
        EXPECT_EQ(broker->handlersOf(MqttCallbackType(k)), 1) << k;
    EXPECT_EQ(broker->subscriptions.size(), 3);
    EXPECT_EQ(broker->subscriptions.last(), QStringLiteral("apps/didoduvu/users/agent-im-1/#"));
    int pulses = 0;
    QObject::connect(hub.get(), &MainController::messagePulse, [&] { ++pulses; });
    added(json(R"({"message_id":"m","sender":"c","recipient":"Y"})"), QStringLiteral("Y"));
    EXPECT_EQ(pulses, 1);
    EXPECT_EQ(hub->unreadCounts()->total(), 1);

    DependencyRegistry::instance().remove<MainController>();
    EXPECT_TRUE(broker->handlers.empty());
}

// A fresh sign-in spares one exchange; the next start exchanges again.
TEST_F(HubTest, FreshLoginFlagServesOneStart) {
    MainController::setFreshLoginFlag(true);
    startHub();
    EXPECT_EQ(api->ensureImTokenCalls.count(), 0);
    EXPECT_FALSE(MainController::freshLoginFlag());
    DependencyRegistry::instance().remove<MainController>();
    startHub();
    EXPECT_EQ(api->ensureImTokenCalls.count(), 1);
}

// A failed exchange with no IM token stored shows the error once and connects nothing.
TEST_F(HubTest, NoImTokenShowsUnavailable) {
    signIn(kProjectA, false);
    RecordingOverlay overlay;
    api->ensureImTokenCalls.answer = [](const QStringList&) { return false; };
    auto hub = DependencyRegistry::instance().put<MainController>(std::make_shared<MainController>(context));
    ASSERT_TRUE(waitUntil([&] { return hub->isStarted(); }, 2s));
    const QString error =
        QStringLiteral("error:") + AppTranslations::tr(QStringLiteral("im_token_unavailable"));
    ASSERT_TRUE(waitUntil([&] { return overlay.events.contains(error); }, 1s));
    // The exchange's safe call takes the overlay down as it ends; the error follows it.
    EXPECT_EQ(overlay.events, (QStringList{QStringLiteral("dismiss"), error}));
    EXPECT_EQ(broker->connects, 0);
}

// A hub closed while its exchange runs shows nothing when the exchange then fails, and
// connects nothing.
TEST_F(HubTest, ClosedDuringTheExchangeShowsNothing) {
    signIn(kProjectA, false);
    RecordingOverlay overlay;
    api->ensureImTokenCalls.answer = nullptr;
    auto hub = DependencyRegistry::instance().put<MainController>(std::make_shared<MainController>(context));
    ASSERT_TRUE(waitUntil([&] { return !api->ensureImTokenCalls.pending().isEmpty(); }, 2s));
    DependencyRegistry::instance().remove<MainController>();
    EXPECT_TRUE(hub->isClosed());
    api->ensureImTokenCalls.pending().first()->resolve(false);
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    const QString error =
        QStringLiteral("error:") + AppTranslations::tr(QStringLiteral("im_token_unavailable"));
    EXPECT_FALSE(overlay.events.contains(error)) << overlay.events.join(QLatin1Char(' ')).toStdString();
    EXPECT_EQ(broker->connects, 0);
    EXPECT_FALSE(hub->isStarted());
}

// Stored counts are loaded at start; pause (and quit) writes the hub's map back; resume clears the badge.
TEST_F(HubTest, UnreadMapFollowsTheLifecycle) {
    StorageService::saveUnreadMap(kProjectA, {{QStringLiteral("old"), 3}});
    auto hub = startHub();
    EXPECT_EQ(hub->unreadCounts()->value(QStringLiteral("old")), 3);
    ASSERT_FALSE(shell->badges.isEmpty());
    EXPECT_EQ(shell->badges.first(), 3);

    added(json(R"({"message_id":"n","sender":"c","recipient":"Y"})"), QStringLiteral("Y"));
    // The list store's own rule inflates the stored map meanwhile; the pause overwrites it.
    StorageService::incrementUnreadCount(kProjectA, QStringLiteral("Y"));
    StorageService::incrementUnreadCount(kProjectA, QStringLiteral("Y"));
    AppLifecycle::instance().handleApplicationState(Qt::ApplicationInactive);
    const auto stored = StorageService::loadUnreadMap(kProjectA);
    EXPECT_EQ(stored.value(QStringLiteral("Y")), 1);
    EXPECT_EQ(stored.value(QStringLiteral("old")), 3);
    EXPECT_EQ(shell->lastBadge(), 4);

    const int refreshes = api->aiHostCalls.count();
    AppLifecycle::instance().handleApplicationState(Qt::ApplicationActive);
    EXPECT_EQ(shell->lastBadge(), -1);
    EXPECT_EQ(api->aiHostCalls.count(), refreshes + 1);

    added(json(R"({"message_id":"q","sender":"c","recipient":"Z"})"), QStringLiteral("Z"));
    AppLifecycle::instance().handleAboutToQuit();
    EXPECT_EQ(StorageService::loadUnreadMap(kProjectA).value(QStringLiteral("Z")), 1);
    AppLifecycle::instance().handleApplicationState(Qt::ApplicationActive);
}

// Quitting writes the hub's counts through to the file, whoever flushed the store before.
TEST_F(HubTest, QuitWritesTheCountsToDisk) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    signIn(kProjectA, true, std::make_shared<KeyValueStore>(dir.path()));
    StorageService::flush();
    startHub();
    added(json(R"({"message_id":"q","sender":"c","recipient":"Q"})"), QStringLiteral("Q"));
    AppLifecycle::instance().handleAboutToQuit();
    const KeyValueStore onDisk(dir.path());
    const auto stored = onDisk.read(StorageService::_unreadKey(kProjectA));
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->toObject().value(QStringLiteral("Q")).toInt(), 1);
    AppLifecycle::instance().handleApplicationState(Qt::ApplicationActive);
    DependencyRegistry::instance().remove<MainController>();
    resetStore();
}

// A damaged count in the store file is skipped (and logged): the hub still starts and connects,
// and the readable counts stand.
TEST_F(HubTest, DamagedStoredCountIsSkipped) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    {
        QFile file(dir.filePath(QString::fromLatin1(KeyValueStore::kFileName)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArrayLiteral(R"({"unread_)") + kProjectA.toUtf8() +
                   R"(":{"good":2,"text":"three","half":1.5,"list":[1],"gone":null}})");
    }
    signIn(kProjectA, true, std::make_shared<KeyValueStore>(dir.path()));

    LogCapture log;
    auto hub = startHub();
    EXPECT_TRUE(hub->isStarted());
    EXPECT_EQ(broker->connects, 1);
    EXPECT_EQ(hub->unreadCounts()->value(QStringLiteral("good")), 2);
    EXPECT_EQ(hub->unreadCounts()->total(), 2);
    for (const char* bad : {"text", "half", "list"}) {
        EXPECT_FALSE(hub->unreadCounts()->contains(QString::fromLatin1(bad))) << bad;
        EXPECT_TRUE(std::any_of(log.records().cbegin(), log.records().cend(), [&](const LogRecord& r) {
            return r.text.endsWith(QLatin1String(bad));
        })) << bad;
    }
    EXPECT_EQ(shell->badges.first(), 2);

    added(json(R"({"message_id":"n","sender":"c","recipient":"Y"})"), QStringLiteral("Y"));
    EXPECT_EQ(hub->unreadCounts()->value(QStringLiteral("Y")), 1);
    DependencyRegistry::instance().remove<MainController>();
    resetStore();
}

TEST_F(HubTest, PauseWithoutProjectStoresNothing) {
    signIn(std::nullopt);
    auto hub = startHub();
    added(json(R"({"message_id":"n","sender":"c","recipient":"Y"})"), QStringLiteral("Y"));
    shell->badges.clear();
    AppLifecycle::instance().handleApplicationState(Qt::ApplicationHidden);
    EXPECT_TRUE(shell->badges.isEmpty());
    AppLifecycle::instance().handleApplicationState(Qt::ApplicationActive);
}

// Conversation events keep the hub's rows for the visible project only.
TEST_F(HubTest, ConversationEvents) {
    auto hub = startHub();
    const int refreshes = api->aiHostCalls.count();
    const qint64 revision = hub->aiHostRevision();
    broker->deliver(MqttCallbackType::conversationUpdated,
                    json(R"({"sender":"c1","recipient":"agent-im-1","timestamp":5,"text":"t"})"),
                    QStringLiteral("c1"));
    ASSERT_EQ(hub->liveConversations().count(), 1);
    EXPECT_EQ(hub->liveConversations().at(0)->conversWith, L1("c1"));
    EXPECT_GT(hub->aiHostRevision(), revision);
    EXPECT_EQ(api->aiHostCalls.count(), refreshes + 1);

    broker->deliver(
        MqttCallbackType::conversationUpdated,
        json(R"({"sender":"c2","recipient":"x","attributes":{"projectId":"5f0c0ffee0000000000000b0"}})"),
        QStringLiteral("c2"));
    EXPECT_EQ(hub->liveConversations().count(), 1);
    EXPECT_EQ(api->aiHostCalls.count(), refreshes + 1);

    broker->deliver(MqttCallbackType::conversationAdded,
                    json(R"({"sender":"c3","recipient":"x","timestamp":9})"), QStringLiteral("c3"));
    ASSERT_EQ(hub->liveConversations().count(), 2);
    EXPECT_EQ(hub->liveConversations().at(0)->conversWith, L1("c3")); // newest first

    // A message moves the row's text; a deletion removes it.
    added(json(R"({"message_id":"m","sender":"c1","recipient":"agent-im-1","text":"new","timestamp":20})"),
          QStringLiteral("c1"));
    EXPECT_EQ(hub->liveConversations().at(1)->text, L1("new"));
    broker->deliver(MqttCallbackType::conversationDeleted, QJsonValue(), QStringLiteral("c3"));
    EXPECT_EQ(hub->liveConversations().count(), 1);

    signIn(kProjectA, false); // no IM user id: no row

    broker->deliver(MqttCallbackType::conversationAdded, json(R"({"sender":"c9","recipient":"x"})"),
                    QStringLiteral("c9"));
    EXPECT_EQ(hub->liveConversations().count(), 1);
}

// Archive: the newer fetch wins; events during a fetch win over its snapshot; a bad record is skipped.
TEST_F(HubTest, ArchiveFetches) {
    auto hub = startHub();
    auto first = hub->refreshArchivedConversations();
    auto second = hub->refreshArchivedConversations();
    ASSERT_EQ(api->archivedCalls.count(), 3);
    broker->deliver(MqttCallbackType::archivedConversationAdded,
                    json(R"({"sender":"K","recipient":"x","timestamp":1})"), QStringLiteral("K"));
    broker->deliver(MqttCallbackType::archivedConversationDeleted, QJsonValue(), QStringLiteral("J"));

    api->archivedCalls.calls[1]->resolve({row(QStringLiteral("old"))});
    EXPECT_FALSE(runTask(std::move(first), 1s));
    auto noSender = row(QStringLiteral("broken"));
    noSender->sender.reset();
    auto zem = row(QStringLiteral("zem"), 2);
    zem->senderFullname = QStringLiteral("ZEM Test");
    api->archivedCalls.calls[2]->resolve(
        {row(QStringLiteral("J"), 4), noSender, row(QStringLiteral("L"), 3), zem,
         row(QStringLiteral("P"), 8, QStringLiteral("5f0c0ffee0000000000000b0"))});
    EXPECT_TRUE(runTask(std::move(second), 1s));
    QStringList ids;
    for (const auto& r : hub->archivedConversations().items())
        ids.append(*r->conversWith);
    EXPECT_EQ(ids, (QStringList{QStringLiteral("L"), QStringLiteral("K")}));
    EXPECT_FALSE(hub->isArchiveFetchRunning());
}

TEST_F(HubTest, ArchiveDroppedAfterProjectSwitch) {
    auto hub = startHub();
    auto fetch = hub->refreshArchivedConversations();
    StorageService::saveSelectedProject(membership(kProjectB));
    api->archivedCalls.last()->resolve({row(QStringLiteral("a"))});
    EXPECT_FALSE(runTask(std::move(fetch), 1s));
    EXPECT_EQ(hub->archivedConversations().count(), 0);
    for (const auto& c : api->archivedCalls.pending())
        c->resolve({});
}

// A hub deleted with its route while its archive fetch waits: the late answer changes nothing.
TEST_F(HubTest, ArchiveAnswerAfterTheHubWent) {
    std::weak_ptr<MainController> weak;
    {
        auto hub = startHub();
        weak = hub;
        spawn(hub->refreshArchivedConversations());
        DependencyRegistry::instance().remove<MainController>();
        EXPECT_TRUE(broker->handlers.empty());
    }
    ASSERT_FALSE(weak.expired());
    api->archivedCalls.last()->resolve({row(QStringLiteral("late"))});
    EXPECT_TRUE(weak.expired());
    EXPECT_EQ(api->aiHostCalls.pending().size(), 0);
}

// Shared refreshes make one request; an unshared one makes another and only the later answer applies.
TEST_F(HubTest, AiHostRefreshSharingAndOrder) {
    auto hub = startHub();
    const int base = api->aiHostCalls.count();
    auto a = hub->refreshAiHostStatus();
    auto b = hub->refreshAiHostStatus();
    EXPECT_EQ(api->aiHostCalls.count(), base + 1);
    EXPECT_TRUE(hub->isAiHostStatusLoading(kProjectA));
    auto c = hub->refreshAiHostStatus(std::nullopt, false);
    ASSERT_EQ(api->aiHostCalls.count(), base + 2);
    api->aiHostCalls.calls[base + 1]->resolve({QStringLiteral("wab-2")});
    api->aiHostCalls.calls[base]->resolve({QStringLiteral("wab-1")});
    runTask(std::move(a), 1s);
    runTask(std::move(b), 1s);
    runTask(std::move(c), 1s);
    EXPECT_EQ(hub->confirmedAiHostStatus(QStringLiteral("wab-2")), true);
    EXPECT_EQ(hub->confirmedAiHostStatus(QStringLiteral("wab-1")), false);
    EXPECT_FALSE(hub->isAiHostStatusLoading(kProjectA));

    // A reported switch wins over a refresh still running.
    auto d = hub->refreshAiHostStatus();
    hub->syncAiHostFlag(std::nullopt, true, QStringLiteral("wab-1"), kProjectA, hub->aiHostSessionVersion());
    EXPECT_FALSE(hub->isAiHostStatusLoading(kProjectA));
    api->aiHostCalls.last()->resolve({});
    runTask(std::move(d), 1s);
    EXPECT_EQ(hub->confirmedAiHostStatus(QStringLiteral("wab-1")), true);
}

TEST_F(HubTest, AiHostFailureAndClear) {
    auto hub = startHub();
    auto failing = hub->refreshAiHostStatus(std::nullopt, false);
    api->aiHostCalls.last()->fail(std::runtime_error("boom"));
    runTask(std::move(failing), 1s);
    EXPECT_TRUE(hub->hasAiHostStatusLoadFailed(kProjectA));
    EXPECT_EQ(hub->aiHostStatusError(kProjectA), AppTranslations::tr(QStringLiteral("error_server")));
    EXPECT_FALSE(hub->confirmedAiHostStatus(QStringLiteral("wab-1")));
    EXPECT_FALSE(hub->isAiHostStatusLoading(kProjectA));

    // A refresh from before the clear changes nothing; re-selecting the same project gets a fresh one.
    auto stale = hub->refreshAiHostStatus();
    const int before = api->aiHostCalls.count();
    hub->clearConversations();
    auto fresh = hub->refreshAiHostStatus();
    EXPECT_EQ(api->aiHostCalls.count(), before + 1);
    api->aiHostCalls.calls[before - 1]->resolve({QStringLiteral("wab-old")});
    runTask(std::move(stale), 1s);
    EXPECT_FALSE(hub->confirmedAiHostStatus(QStringLiteral("wab-old")));
    api->aiHostCalls.last()->resolve({QStringLiteral("wab-new")});
    runTask(std::move(fresh), 1s);
    EXPECT_EQ(hub->confirmedAiHostStatus(QStringLiteral("wab-new")), true);
}

// A hub built before the IM user id was stored adopts the first one; a different one later ends the session.
TEST_F(HubTest, ImUserIdAdoption) {
    signIn(kProjectA, false);
    auto hub = std::make_shared<MainController>(context);
    const qint64 g = hub->aiHostSessionVersion();
    EXPECT_TRUE(hub->isAiHostSessionCurrent(g));
    StorageService::saveImUserId(QStringLiteral("im-a"));
    EXPECT_TRUE(hub->isAiHostSessionCurrent(g));
    StorageService::saveImUserId(QStringLiteral("im-b"));
    EXPECT_FALSE(hub->isAiHostSessionCurrent(g));
    StorageService::saveImUserId(QStringLiteral("im-a"));
    StorageService::saveToken(QStringLiteral("JWT other"));
    EXPECT_FALSE(hub->isAiHostSessionCurrent(g));
}

} // namespace
} // namespace korva
