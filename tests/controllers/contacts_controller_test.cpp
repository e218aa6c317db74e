// The conversation-list store: scopes, stale answers, cache, categories, favourites, the
// channel look-ups and the pulse.
#include "controllers/contacts_controller.h"
#include "controllers/main_controller.h"
#include "core/business_exception.h"
#include "l10n/app_translations.h"
#include "storage/key_value_store.h"
#include "support/task_runner.h"
#include "utils/async.h"
#include "workspace_fixture.h"

#include <QCoreApplication>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <random>

namespace korva {
namespace {

using namespace test;
using namespace std::chrono_literals;
using L1 = QLatin1String;

const QString kMember = QStringLiteral("member-1");

QStringList recipients(const QList<ContactsModelPtr>& rows) {
    QStringList out;
    for (const auto& r : rows)
        out.append(r->recipient.value_or(QStringLiteral("?")));
    return out;
}

class StoreTest : public WorkspaceTest {
protected:
    // A store registered as the route binding would: its start fetches the active list.
    std::shared_ptr<ContactsController> startStore() {
        return DependencyRegistry::instance().put<ContactsController>(
            std::make_shared<ContactsController>(context));
    }
    void answerFavorites(const QList<ContactsModelPtr>& rows = {}) {
        for (const auto& c : api->favoriteCalls.pending())
            c->resolve(rows);
    }
    void answerChannels() {
        for (const auto& c : api->channelCalls.pending())
            c->resolve({QStringLiteral("site"), std::nullopt});
    }
    // A store whose active list holds c1 and c2, every look-up answered, listening to the pulse.
    std::shared_ptr<ContactsController> startListeningStore() {
        auto store = startStore();
        api->conversationCalls.last()->resolve({row(QStringLiteral("c1"), 1), row(QStringLiteral("c2"), 2)});
        EXPECT_TRUE(waitUntil([&] { return store->isListeningToPulse(); }, 1s));
        answerFavorites();
        answerChannels();
        return store;
    }
};

TEST_F(StoreTest, NoTokenFetchesNothingAndIgnoresThePulse) {
    resetStore();
    startHub();
    auto store = startStore();
    QCoreApplication::processEvents();
    EXPECT_EQ(api->conversationCalls.count(), 0);
    EXPECT_FALSE(store->isListeningToPulse());
}

// With no project anywhere the store still listens; the cache shows first; the answer replaces it.
TEST_F(StoreTest, StartShowsCacheThenTheServerList) {
    StorageService::saveCachedConversations(
        kProjectA, kMember, {row(QStringLiteral("cached-1")), row(QStringLiteral("cached-2"))});
    auto hub = startHub();
    auto store = startStore();
    ASSERT_EQ(api->conversationCalls.count(), 1);
    EXPECT_EQ(api->conversationCalls.last()->args, (QStringList{kProjectA, kMember}));
    EXPECT_EQ(recipients(store->activeConversations().items()),
              (QStringList{QStringLiteral("cached-1"), QStringLiteral("cached-2")}));
    EXPECT_FALSE(store->activeLoading());
    EXPECT_EQ(feed->starts, 1);
    EXPECT_EQ(feed->lastArgs, (QStringList{kProjectA, QStringLiteral("JWT login-1"), kMember}));
    EXPECT_TRUE(store->requestsLoading());

    api->conversationCalls.last()->resolve(
        {row(QStringLiteral("s1")),
         row(QStringLiteral("foreign"), 1, QStringLiteral("5f0c0ffee0000000000000b0"))});
    EXPECT_EQ(recipients(store->activeConversations().items()), QStringList{QStringLiteral("s1")});
    EXPECT_EQ(recipients(StorageService::loadCachedConversations(kProjectA, kMember)),
              QStringList{QStringLiteral("s1")});
    ASSERT_TRUE(waitUntil([&] { return store->isListeningToPulse(); }, 1s));
    answerFavorites();
    answerChannels();
}

TEST_F(StoreTest, NoProjectAnywhereStillListens) {
    signIn(std::nullopt);
    startHub();
    auto store = startStore();
    EXPECT_EQ(api->conversationCalls.count(), 0);
    EXPECT_TRUE(store->isListeningToPulse());
}

// Reverse-order answers: the later call's answer stands and the loading flag ends false.
TEST_F(StoreTest, LatestFetchWinsAndScopeChangesDropAnswers) {
    signIn(std::nullopt);
    auto store = startStore();
    auto first = store->fetchConversation(kProjectA, kMember);
    auto second = store->fetchConversation(kProjectA, kMember);
    EXPECT_TRUE(store->activeLoading());
    api->conversationCalls.calls[1]->resolve({row(QStringLiteral("new"))});
    api->conversationCalls.calls[0]->resolve({row(QStringLiteral("old"))});
    runTask(std::move(first), 1s);
    runTask(std::move(second), 1s);
    EXPECT_EQ(recipients(store->activeConversations().items()), QStringList{QStringLiteral("new")});
    EXPECT_FALSE(store->activeLoading());

    // Same id: nothing; another id: emptied, generation raised, feed stopped, no fetch.
    const int generation = store->scopeGeneration();
    const int stops = feed->stops;
    store->setProjectId(kProjectA);
    EXPECT_EQ(store->scopeGeneration(), generation);
    auto late = store->fetchConversation(kProjectA, kMember);
    store->setProjectId(kProjectB);
    EXPECT_EQ(store->scopeGeneration(), generation + 1);
    EXPECT_GT(feed->stops, stops);
    EXPECT_TRUE(store->activeConversations().isEmpty());
    api->conversationCalls.last()->resolve({row(QStringLiteral("late"))});
    runTask(std::move(late), 1s);
    EXPECT_TRUE(store->activeConversations().isEmpty());
    EXPECT_FALSE(store->activeLoading());

    // A new login token is a new scope even for the same project and user.
    auto again = store->fetchConversation(kProjectB, kMember);
    const int starts = feed->starts;
    StorageService::saveToken(QStringLiteral("JWT login-2"));
    auto renewed = store->fetchConversation(kProjectB, kMember);
    EXPECT_EQ(store->scopeGeneration(), generation + 3);
    EXPECT_EQ(feed->starts, starts + 1);
    for (const auto& c : api->conversationCalls.pending())
        c->resolve({});
    runTask(std::move(again), 1s);
    runTask(std::move(renewed), 1s);
    answerFavorites();
}

// An answer that comes after a sign-out and the same sign-in again (the same login token)
// belongs to the earlier session: it is dropped, and the next fetch starts a new scope.
TEST_F(StoreTest, AnAnswerFromBeforeTheSameSignInAgainIsDropped) {
    signIn(std::nullopt);
    auto store = startStore();
    auto first = store->fetchConversation(kProjectA, kMember);
    const int generation = store->scopeGeneration();
    runTask(signInAgain(std::nullopt));
    api->conversationCalls.last()->resolve({row(QStringLiteral("old"))});
    runTask(std::move(first), 1s);
    EXPECT_TRUE(store->activeConversations().isEmpty());

    auto renewed = store->fetchConversation(kProjectA, kMember);
    EXPECT_EQ(store->scopeGeneration(), generation + 1);
    api->conversationCalls.last()->resolve({row(QStringLiteral("new"))});
    runTask(std::move(renewed), 1s);
    EXPECT_EQ(recipients(store->activeConversations().items()), QStringList{QStringLiteral("new")});
    answerFavorites();
}

TEST_F(StoreTest, Categories) {
    signIn(std::nullopt);
    auto store = startStore();
    auto fetch = store->fetchConversation(kProjectA, kMember);
    auto mine = row(QStringLiteral("mine"));
    auto owned = row(QStringLiteral("owned"));
    owned->timelineOf = kMember;
    auto others = row(QStringLiteral("others"));
    others->timelineOf = QStringLiteral("someone-else");
    auto servedActive = row(QStringLiteral("support-group-5f0c0ffee0000000000000a0-2"));
    api->conversationCalls.last()->resolve({mine, owned, others, servedActive});
    runTask(std::move(fetch), 1s);

    const auto request = [](const QString& id, qint64 status, QStringList participants) {
        auto r = row(id);
        r->requestStatus = status;
        r->participants = participants;
        return r;
    };
    feed->callbacks.onSnapshot(
        {request(QStringLiteral("w1"), 100, {}),
         request(QStringLiteral("support-group-5f0c0ffee0000000000000a0-2"), 200, {kMember}),
         request(QStringLiteral("a-other"), 200, {QStringLiteral("x")}),
         request(QStringLiteral("a-mine"), 200, {kMember})});
    EXPECT_FALSE(store->requestsLoading());
    EXPECT_EQ(recipients(store->conversationsFor(DesktopConversationCategory::mine)),
              (QStringList{QStringLiteral("mine"), QStringLiteral("owned"),
                           QStringLiteral("support-group-5f0c0ffee0000000000000a0-2")}));
    EXPECT_EQ(recipients(store->conversationsFor(DesktopConversationCategory::waiting)),
              QStringList{QStringLiteral("w1")});
    const auto assigned = store->conversationsFor(DesktopConversationCategory::assigned);
    ASSERT_EQ(assigned.size(), 2);
    EXPECT_EQ(assigned[0], servedActive); // the active row stands in for its request
    EXPECT_EQ(assigned[0]->participants, QStringList{kMember});
    EXPECT_EQ(assigned[1]->recipient, L1("a-mine"));
    answerFavorites();
}

// "Mine" is kept by the list's row signals rather than a walk at every change: through a long
// run of announced changes (a pulse's one row, a row taken in place, insertions, removals,
// moves, a refresh of all, a replacement) it must always be what a walk of the list finds.
TEST_F(StoreTest, MineFollowsTheListThroughEveryAnnouncedChange) {
    signIn(std::nullopt);
    auto store = startStore();
    auto fetch = store->fetchConversation(kProjectA, kMember);
    QList<ContactsModelPtr> first;
    for (int i = 0; i < 12; ++i) {
        first.append(row(QStringLiteral("r%1").arg(i)));
        if (i % 4 == 1)
            first.last()->timelineOf = QStringLiteral("someone-else");
        if (i % 4 == 2)
            first.last()->timelineOf = kMember;
    }
    api->conversationCalls.last()->resolve(first);
    runTask(std::move(fetch), 1s);
    answerFavorites();

    ObservableList<ContactsModel>& active = store->activeConversations();
    const auto walked = [&] {
        QStringList out;
        for (const auto& r : active.items())
            if (!r->timelineOf || *r->timelineOf == kMember)
                out.append(*r->recipient);
        return out;
    };
    const auto owner = [](int pick) -> std::optional<QString> {
        if (pick == 0)
            return QStringLiteral("someone-else");
        if (pick == 1)
            return kMember;
        return std::nullopt;
    };
    std::mt19937 random(7);
    const auto below = [&](int n) { return int(random() % unsigned(n)); };
    int next = 100;
    int kinds[8] = {};
    for (int step = 0; step < 600; ++step) {
        const int kind = active.count() < 4 ? 0 : below(8);
        ++kinds[kind];
        switch (kind) {
        case 0: { // a new customer, as the pulse makes it
            auto fresh = row(QStringLiteral("r%1").arg(next++));
            fresh->timelineOf = owner(below(3));
            active.prependQuietly(fresh);
            active.refreshAt(0);
            break;
        }
        case 1: // a message in a listed conversation
            active.moveToTopQuietly(below(active.count()));
            active.refreshAt(0);
            break;
        case 2: { // a row taken or given back in place, announced by itself
            const int at = below(active.count());
            active.at(at)->timelineOf = owner(below(3));
            active.refreshAt(at);
            break;
        }
        case 3: { // rows changed in place, announced all at once
            for (int k = 0; k < 3; ++k)
                active.at(below(active.count()))->timelineOf = owner(below(3));
            active.refresh();
            break;
        }
        case 4:
            active.removeAt(below(active.count()));
            break;
        case 5: {
            auto fresh = row(QStringLiteral("r%1").arg(next++));
            fresh->timelineOf = owner(below(3));
            active.insert(below(active.count() + 1), fresh);
            break;
        }
        case 6:
            active.move(below(active.count()), below(active.count()));
            break;
        case 7: { // the list replaced, some rows kept
            QList<ContactsModelPtr> kept = active.items();
            kept.removeAt(below(int(kept.size())));
            auto fresh = row(QStringLiteral("r%1").arg(next++));
            fresh->timelineOf = owner(below(3));
            kept.prepend(fresh);
            active.replace(kept);
            break;
        }
        }
        ASSERT_EQ(recipients(store->conversationsFor(DesktopConversationCategory::mine)), walked())
            << "step " << step << ", kind " << kind;
    }
    for (const int count : kinds)
        EXPECT_GT(count, 20) << "every kind of change was made";
    // While every row is the agent's, the category is the list itself.
    for (int i = 0; i < active.count(); ++i)
        active.at(i)->timelineOf.reset();
    active.refresh();
    EXPECT_EQ(store->conversationsFor(DesktopConversationCategory::mine).constData(),
              active.items().constData());
}

// A second toggle while one runs does nothing; a failed toggle is repeated by retry.
TEST_F(StoreTest, FavouriteToggles) {
    signIn(std::nullopt);
    auto store = startStore();
    auto fetch = store->fetchConversation(kProjectA, kMember);
    auto target = row(QStringLiteral("c1"));
    api->conversationCalls.last()->resolve({target});
    runTask(std::move(fetch), 1s);
    answerFavorites();

    auto t1 = store->toggleFavorite(target);
    auto t2 = store->toggleFavorite(target);
    EXPECT_EQ(api->setFavoriteCalls.count(), 1);
    EXPECT_TRUE(store->favoriteBusyIds().contains(QStringLiteral("c1")));
    api->setFavoriteCalls.last()->fail(std::runtime_error("offline"));
    runTask(std::move(t1), 1s);
    runTask(std::move(t2), 1s);
    EXPECT_TRUE(store->favoritesError());
    EXPECT_FALSE(target->favorited);
    EXPECT_TRUE(store->favoriteBusyIds().isEmpty());

    auto retry = store->retryFavorites();
    ASSERT_EQ(api->setFavoriteCalls.count(), 2);
    EXPECT_EQ(api->setFavoriteCalls.last()->args,
              (QStringList{QStringLiteral("c1"), QStringLiteral("true"), kProjectA, kMember}));
    api->setFavoriteCalls.last()->resolve({});
    EXPECT_TRUE(target->favorited);
    auto fav = row(QStringLiteral("c1"));
    fav->favorited = true;
    answerFavorites({fav});
    runTask(std::move(retry), 1s);
    EXPECT_EQ(store->conversationsFor(DesktopConversationCategory::favorites).size(), 1);
    EXPECT_FALSE(store->favoritesError());

    auto reload = store->retryFavorites(); // nothing pending: a reload
    EXPECT_EQ(api->favoriteCalls.pending().size(), 1);
    answerFavorites({});
    runTask(std::move(reload), 1s);
    EXPECT_FALSE(target->favorited);
}

// Sixty unknown rows: 50 look-ups in 17 batches, never more than 3 at once; the archive gets none.
TEST_F(StoreTest, ChannelLookupBudgetAndBatches) {
    signIn(std::nullopt);
    auto hub = startHub();
    auto store = startStore();
    auto fetch = store->fetchConversation(kProjectA, kMember);
    QList<ContactsModelPtr> rows;
    for (int i = 0; i < 60; ++i)
        rows.append(row(QStringLiteral("wab-%1").arg(i)));
    api->conversationCalls.last()->resolve(rows);
    runTask(std::move(fetch), 1s);
    int rounds = 0;
    while (!api->channelCalls.pending().isEmpty() && rounds < 100) {
        const auto batch = api->channelCalls.pending();
        EXPECT_LE(batch.size(), 3);
        ++rounds;
        for (const auto& c : batch) {
            const int n = c->args.first().mid(4).toInt();
            c->resolve({n % 2 ? QStringLiteral("site") : QStringLiteral("WhatsApp"), std::nullopt});
        }
    }
    EXPECT_EQ(rounds, 17);
    ASSERT_TRUE(waitUntil([&] { return store->activeLookupCount() == 50; }, 2s));
    EXPECT_EQ(api->channelCalls.count(), 50);
    EXPECT_EQ(store->resolvedChannels().value(QStringLiteral("wab-0")), L1("whatsapp"));
    EXPECT_EQ(store->resolvedChannels().value(QStringLiteral("wab-1")), L1("unknown"));
    EXPECT_EQ(rows[0]->channelType, L1("whatsapp"));
    EXPECT_FALSE(rows[1]->channelType);
    EXPECT_FALSE(store->resolvedChannels().contains(QStringLiteral("wab-55")));

    runTask(store->fillArchivedUnknownChannels({row(QStringLiteral("arch-1"))}), 1s);
    EXPECT_EQ(api->channelCalls.count(), 50);
    answerFavorites();
}

// A 403 in the second batch stops the third; its recipients may be asked again later.
TEST_F(StoreTest, RefusedLookupStopsThePass) {
    signIn(std::nullopt);
    auto store = startStore();
    auto fetch = store->fetchConversation(kProjectA, kMember);
    QList<ContactsModelPtr> rows;
    for (int i = 0; i < 9; ++i)
        rows.append(row(QStringLiteral("r%1").arg(i)));
    api->conversationCalls.last()->resolve(rows);
    runTask(std::move(fetch), 1s);
    ASSERT_EQ(api->channelCalls.count(), 3);
    for (const auto& c : api->channelCalls.pending())
        c->resolve({QStringLiteral("line"), std::nullopt});
    ASSERT_EQ(api->channelCalls.count(), 6);
    api->channelCalls.calls[3]->fail(ForbiddenException());
    api->channelCalls.calls[4]->resolve({QStringLiteral("site"), std::nullopt});
    api->channelCalls.calls[5]->fail(std::runtime_error("timeout"));
    ASSERT_TRUE(waitUntil([&] { return store->activeLookupCount() == 9; }, 1s));
    EXPECT_EQ(api->channelCalls.count(), 6);
    EXPECT_EQ(rows[0]->channelType, L1("line"));

    // Ten unknown active rows leave the archive pass a budget of 41: it asks for the free ones.
    QList<ContactsModelPtr> archived{row(QStringLiteral("r3")), row(QStringLiteral("r4")),
                                     row(QStringLiteral("r6"))};
    api->channelCalls.answer = [](const QStringList&) {
        return ConversationChannelInfo{QStringLiteral("line"), {}};
    };
    runTask(store->fillArchivedUnknownChannels(archived), 1s);
    QStringList asked;
    for (int i = 6; i < api->channelCalls.count(); ++i)
        asked.append(api->channelCalls.calls[i]->args.first());
    EXPECT_EQ(asked, (QStringList{QStringLiteral("r3"), QStringLiteral("r6")}));
    answerFavorites();
}

// The pulse: project filter, new and moved rows, failed sends, labels and stored counts.
TEST_F(StoreTest, PulseMovesRowsAndCountsTheStoredMap) {
    auto hub = startHub();
    auto store = startListeningStore();
    ASSERT_TRUE(store->isListeningToPulse());
    const auto send = [&](const char* payload, const QString& conversation) {
        broker->deliver(MqttCallbackType::messageAdded, json(payload), conversation);
    };
    // The counts held back are written before the store is read.
    const auto stored = [&](const QString& id) {
        QCoreApplication::processEvents();
        return StorageService::loadUnreadMap(kProjectA).value(id);
    };

    send(R"({"message_id":"1","sender":"c2","recipient":"c2","text":"x",
              "attributes":{"projectId":"5f0c0ffee0000000000000b0"}})",
         QStringLiteral("c2"));
    send(R"({"message_id":"2","sender":"t","recipient":"support-group-5f0c0ffee0000000000000b0-1"})",
         QStringLiteral("t"));
    EXPECT_EQ(recipients(store->activeConversations().items()),
              (QStringList{QStringLiteral("c1"), QStringLiteral("c2")}));
    EXPECT_EQ(hub->unreadCounts()->total(), 0);

    send(
        R"({"message_id":"3","sender":"c2","recipient":"c2","type":"text","metadata":{"type":"image"},"timestamp":9})",
        QStringLiteral("c2"));
    EXPECT_EQ(recipients(store->activeConversations().items()),
              (QStringList{QStringLiteral("c2"), QStringLiteral("c1")}));
    EXPECT_EQ(store->activeConversations().at(0)->text,
              AppTranslations::tr(QStringLiteral("media_image_label")));
    EXPECT_EQ(stored(QStringLiteral("c2")), 1);

    send(R"({"message_id":"4","sender":"agent-im-1","recipient":"c1","status":-100})", QStringLiteral("c1"));
    EXPECT_EQ(store->activeConversations().at(1)->localSendStatus, -100);
    EXPECT_EQ(store->activeConversations().at(1)->recipient, L1("c1"));
    EXPECT_EQ(stored(QStringLiteral("c1")), 0);

    send(R"({"message_id":"5","sender":"n","recipient":"n","sender_fullname":"New","status":-100})",
         QStringLiteral("n"));
    EXPECT_EQ(store->activeConversations().at(0)->recipient, L1("n"));
    EXPECT_EQ(store->activeConversations().at(0)->recipientFullname, L1("New"));
    EXPECT_EQ(store->activeConversations().at(0)->localSendStatus, -100);

    hub->setOpenConversationKey(QStringLiteral("c1"));
    send(R"({"message_id":"6","sender":"c1","recipient":"c1","text":"hi"})", QStringLiteral("c1"));
    EXPECT_EQ(store->activeConversations().at(0)->recipient, L1("c1"));
    EXPECT_EQ(stored(QStringLiteral("c1")), 0);
    broker->deliver(MqttCallbackType::messageUpdated,
                    json(R"({"message_id":"3","recipient":"c2","status":250})"), QStringLiteral("c2"));
    // Status updates and the agent's own messages count in neither map.
    send(R"({"message_id":"3b","sender":"agent-user-1","recipient":"c2","text":"reply"})",
         QStringLiteral("c2"));
    EXPECT_EQ(stored(QStringLiteral("c2")), 1);
    EXPECT_EQ(hub->unreadCounts()->value(QStringLiteral("c2")), 1);

    // Several pulses of one turn are written together, over what the map already held.
    StorageService::saveUnreadMap(kProjectA, {{QStringLiteral("kept"), 4}, {QStringLiteral("c2"), 2}});
    send(R"({"message_id":"7","sender":"c2","recipient":"c2","text":"a"})", QStringLiteral("c2"));
    send(R"({"message_id":"8","sender":"c2","recipient":"c2","text":"b"})", QStringLiteral("c2"));
    send(R"({"message_id":"9","sender":"z","recipient":"z","text":"c"})", QStringLiteral("z"));
    EXPECT_EQ(stored(QStringLiteral("c2")), 4);
    EXPECT_EQ(stored(QStringLiteral("z")), 1);
    EXPECT_EQ(stored(QStringLiteral("kept")), 4);
}

// A failed send the chat engine reports marks its conversation's row as a failed pulse does:
// the row stays in place and nothing is counted, without a hub as with one; the engine's own
// message is not touched; another project's conversation is left alone.
TEST_F(StoreTest, AFailedSendMarksItsRowInPlace) {
    for (const bool withHub : {false, true}) {
        SCOPED_TRACE(withHub ? "with the hub" : "without a hub");
        DependencyRegistry::instance().remove<ContactsController>();
        DependencyRegistry::instance().remove<MainController>();
        StorageService::saveUnreadMap(kProjectA, {});
        std::shared_ptr<ContactsController> store;
        if (withHub) {
            startHub();
            store = startListeningStore();
        } else {
            store = startStore();
            api->conversationCalls.last()->resolve(
                {row(QStringLiteral("c1"), 1), row(QStringLiteral("c2"), 2)});
            QCoreApplication::processEvents();
            answerFavorites();
            answerChannels();
        }
        const auto failed = [](const char* recipient, std::optional<QString> project = std::nullopt) {
            auto m = std::make_shared<MessageModel>();
            m->id = QStringLiteral("temp_1");
            m->recipient = QString::fromLatin1(recipient);
            m->sender = kAgentImId;
            m->text = QStringLiteral("not sent");
            m->timestamp = 99;
            m->status = -100;
            if (project) {
                m->attributes = std::make_shared<msg::Attributes>();
                m->attributes->projectId = project;
            }
            return m;
        };
        int notified = 0;
        QObject::connect(&store->activeConversations(), &ObservableListBase::changed, store.get(),
                         [&] { ++notified; });
        const auto sent = failed("c2");
        store->markSendFailed(sent);
        ASSERT_EQ(recipients(store->activeConversations().items()),
                  (QStringList{QStringLiteral("c1"), QStringLiteral("c2")}));
        EXPECT_EQ(store->activeConversations().at(1)->localSendStatus, -100);
        EXPECT_NE(store->activeConversations().at(1)->text, L1("not sent")) << "its last message stays";
        EXPECT_FALSE(store->activeConversations().at(0)->localSendStatus.has_value());
        EXPECT_GE(notified, 1);
        EXPECT_EQ(sent->status, -100);

        store->markSendFailed(failed("c1", kProjectB));
        EXPECT_FALSE(store->activeConversations().at(0)->localSendStatus.has_value());

        QCoreApplication::processEvents();
        EXPECT_TRUE(StorageService::loadUnreadMap(kProjectA).isEmpty());
    }
}

// The pulse's stored counts are held back rather than written each turn: a read or a change of
// the store sees them first, and the store's own rewrite takes them to the disk with no other
// change and no event-loop turn of the list store's, so a crash loses no more than before.
TEST_F(StoreTest, HeldBackCountsAreSeenByEveryReadAndReachTheDisk) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    auto disk = std::make_shared<KeyValueStore>(dir.path());
    disk->setWriteDelay(20ms);
    signIn(kProjectA, true, disk);
    auto hub = startHub();
    auto store = startListeningStore();
    const auto send = [&](const char* id, const QString& conversation) {
        broker->deliver(
            MqttCallbackType::messageAdded,
            json(QStringLiteral(R"({"message_id":"%1","sender":"%2","recipient":"%2","text":"x"})")
                     .arg(QLatin1String(id), conversation)
                     .toUtf8()
                     .constData()),
            conversation);
    };
    const auto onDisk = [&](const QString& conversation) {
        return KeyValueStore(dir.path())
            .read(StorageService::_unreadKey(kProjectA))
            .value_or(QJsonValue())
            .toObject()
            .value(conversation)
            .toInt();
    };

    // Read back in the same turn, a key of another kind read in between.
    send("1", QStringLiteral("c1"));
    send("2", QStringLiteral("c1"));
    EXPECT_TRUE(StorageService::box().contains(QStringLiteral("user_info")));
    send("3", QStringLiteral("c2"));
    EXPECT_EQ(StorageService::loadUnreadMap(kProjectA),
              (QMap<QString, int>{{QStringLiteral("c1"), 2}, {QStringLiteral("c2"), 1}}));

    // Cleared right after a pulse: the held count does not come back.
    send("4", QStringLiteral("c2"));
    hub->reopenConversation(QStringLiteral("c2"), kProjectA);
    EXPECT_FALSE(StorageService::loadUnreadMap(kProjectA).contains(QStringLiteral("c2")));
    hub->setOpenConversationKey(std::nullopt);

    // Nothing but the pulse: the store's rewrite after its write delay takes the counts to disk.
    ASSERT_TRUE(disk->flush());
    const int rewrites = disk->rewriteCount();
    send("5", QStringLiteral("c1"));
    ASSERT_TRUE(waitUntil([&] { return disk->rewriteCount() > rewrites; }, 3s));
    ASSERT_TRUE(disk->flush());
    EXPECT_EQ(onDisk(QStringLiteral("c1")), 3);
    EXPECT_EQ(onDisk(QStringLiteral("c2")), 0);

    DependencyRegistry::instance().remove<ContactsController>();
    DependencyRegistry::instance().remove<MainController>();
    resetStore();
}

// A moved row takes the sender of the message that moved it, so the list's "Me: " follows who
// wrote last, both ways; a message naming no sender leaves it.
TEST_F(StoreTest, MovedRowTakesTheSenderOfItsLastMessage) {
    auto hub = startHub();
    auto store = startListeningStore();
    ASSERT_TRUE(store->isListeningToPulse());
    const auto senderOf = [&](const char* payload) {
        broker->deliver(MqttCallbackType::messageAdded, json(payload), QStringLiteral("c2"));
        const auto& rows = store->activeConversations().items();
        EXPECT_EQ(rows.first()->recipient, L1("c2"));
        return rows.first()->sender;
    };
    EXPECT_EQ(senderOf(R"({"message_id":"1","sender":"agent-user-1","recipient":"c2","text":"mine"})"),
              L1("agent-user-1"));
    EXPECT_EQ(senderOf(R"({"message_id":"2","sender":"c2","recipient":"c2","text":"theirs"})"), L1("c2"));
    EXPECT_EQ(senderOf(R"({"message_id":"3","recipient":"c2","text":"no sender"})"), L1("c2"));
    EXPECT_EQ(store->activeConversations().at(0)->text, L1("no sender"));
}

// A message that comes while the list's answer is on its way is newer than the answer: its row
// keeps that message and stays on top when the answer replaces the list; the other rows are
// the answer's.
TEST_F(StoreTest, AMessageDuringTheListFetchOutlivesTheAnswer) {
    auto hub = startHub();
    auto store = startListeningStore();
    ASSERT_TRUE(store->isListeningToPulse());
    auto fetch = store->fetchConversation(kProjectA, kMember);
    broker->deliver(
        MqttCallbackType::messageAdded,
        json(R"({"message_id":"live","sender":"c1","recipient":"c1","text":"live","timestamp":500})"),
        QStringLiteral("c1"));
    auto answered = row(QStringLiteral("c2"), 3);
    answered->text = QStringLiteral("answer");
    auto older = row(QStringLiteral("c1"), 1);
    older->text = QStringLiteral("before");
    api->conversationCalls.last()->resolve({answered, older, row(QStringLiteral("c3"), 0)});
    runTask(std::move(fetch), 1s);
    const auto& rows = store->activeConversations().items();
    ASSERT_EQ(recipients(rows),
              (QStringList{QStringLiteral("c1"), QStringLiteral("c2"), QStringLiteral("c3")}));
    EXPECT_EQ(rows.at(0)->text, L1("live"));
    EXPECT_EQ(rows.at(0)->timestamp, 500);
    EXPECT_EQ(rows.at(0)->sender, L1("c1"));
    EXPECT_EQ(rows.at(1)->text, L1("answer"));
    answerFavorites();
    answerChannels();
}

// A customer who first writes after the list was fetched: the row the pulse adds knows only
// the message, so its lead, name and phone come from the conversation's detail, asked once;
// the row then carries its lead and the confirmed AI-hosting state, and the list is notified.
// A failed question is asked again with the conversation's next message; an answer that comes
// after a project switch changes nothing.
TEST_F(StoreTest, ARowThePulseAddsIsCompletedFromTheConversationsDetail) {
    auto hub = startHub();
    auto store = startListeningStore();
    ASSERT_TRUE(store->isListeningToPulse());
    api->detailCalls.answer = nullptr;
    const auto send = [&](const QString& id, const QString& conversation) {
        broker->deliver(MqttCallbackType::messageAdded,
                        QJsonObject{{QStringLiteral("message_id"), id},
                                    {QStringLiteral("sender"), conversation},
                                    {QStringLiteral("recipient"), conversation},
                                    {QStringLiteral("sender_fullname"), QStringLiteral("Nia")},
                                    {QStringLiteral("channel_type"), QStringLiteral("whatsapp")},
                                    {QStringLiteral("text"), QStringLiteral("first")}},
                        conversation);
    };
    const auto detail = [](const QString& lead) {
        auto d = std::make_shared<ContactsModel>();
        d->leadId = lead;
        d->recipientFullname = QStringLiteral("Nia Okafor");
        d->contactPhone = QStringLiteral("+15550001111");
        return d;
    };
    int notified = 0;
    QObject::connect(&store->activeConversations(), &ObservableListBase::changed, store.get(),
                     [&notified] { ++notified; });

    send(QStringLiteral("m1"), QStringLiteral("wab-new-1"));
    send(QStringLiteral("m2"), QStringLiteral("wab-new-1"));
    ASSERT_EQ(recipients(store->activeConversations().items()).value(0), QStringLiteral("wab-new-1"));
    const ContactsModelPtr added = store->activeConversations().at(0);
    EXPECT_FALSE(added->leadId);
    ASSERT_EQ(api->detailCalls.count(), 1) << "the new row was not completed from the server";
    EXPECT_EQ(api->detailCalls.last()->args, (QStringList{kProjectA, QStringLiteral("wab-new-1")}));
    const int before = notified;
    api->detailCalls.last()->resolve(detail(QStringLiteral("lead-new-1")));
    EXPECT_EQ(added->leadId, L1("lead-new-1"));
    EXPECT_EQ(added->recipientFullname, L1("Nia Okafor"));
    EXPECT_EQ(added->contactPhone, L1("+15550001111"));
    EXPECT_EQ(added->autoEnableAiChatbot, false) << "no confirmed AI-hosting state for its lead";
    EXPECT_GT(notified, before) << "the list was not told";
    send(QStringLiteral("m3"), QStringLiteral("wab-new-1"));
    EXPECT_EQ(api->detailCalls.count(), 1) << "asked again for a completed row";

    // A failure: the next message of that conversation asks again.
    send(QStringLiteral("m4"), QStringLiteral("wab-new-2"));
    ASSERT_EQ(api->detailCalls.count(), 2);
    api->detailCalls.last()->fail(std::runtime_error("offline"));
    EXPECT_FALSE(store->activeConversations().at(0)->leadId);
    send(QStringLiteral("m5"), QStringLiteral("wab-new-2"));
    ASSERT_EQ(api->detailCalls.count(), 3);
    api->detailCalls.last()->resolve(detail(QStringLiteral("lead-new-2")));
    EXPECT_EQ(store->activeConversations().at(0)->leadId, L1("lead-new-2"));

    // Answered after the project changed: dropped.
    send(QStringLiteral("m6"), QStringLiteral("wab-new-3"));
    ASSERT_EQ(api->detailCalls.count(), 4);
    const ContactsModelPtr third = store->activeConversations().at(0);
    store->setProjectId(QStringLiteral("5f0c0ffee0000000000000b0"));
    api->detailCalls.last()->resolve(detail(QStringLiteral("lead-new-3")));
    EXPECT_FALSE(third->leadId);
    for (const auto& c : api->conversationCalls.pending())
        c->resolve({});
    answerFavorites();
}

// A status update carries its whole message, often an older one than the row's newest (the
// customer answered before the agent's text was read): the row keeps the newest message, its
// place and its ticks; an update of the newest message still moves its ticks.
TEST_F(StoreTest, AnOlderMessagesUpdateLeavesTheRowOnItsNewest) {
    auto hub = startHub();
    auto store = startListeningStore();
    ASSERT_TRUE(store->isListeningToPulse());
    const auto added = [&](const char* payload, const QString& conversation) {
        broker->deliver(MqttCallbackType::messageAdded, json(payload), conversation);
    };
    const auto updated = [&](const char* payload, const QString& conversation) {
        broker->deliver(MqttCallbackType::messageUpdated, json(payload), conversation);
    };
    added(R"({"message_id":"a1","sender":"agent-user-1","recipient":"c2","text":"mine","timestamp":100,
              "status":1})",
          QStringLiteral("c2"));
    added(
        R"({"message_id":"m2","sender":"c2","recipient":"c2","text":"theirs","timestamp":200,"status":150})",
        QStringLiteral("c2"));
    added(R"({"message_id":"m3","sender":"c1","recipient":"c1","text":"other","timestamp":300})",
          QStringLiteral("c1"));
    updated(R"({"message_id":"a1","sender":"agent-user-1","recipient":"c2","text":"mine","timestamp":100,
                "status":250})",
            QStringLiteral("c2"));
    const auto& rows = store->activeConversations().items();
    ASSERT_EQ(recipients(rows), (QStringList{QStringLiteral("c1"), QStringLiteral("c2")}));
    EXPECT_EQ(rows.at(1)->text, L1("theirs"));
    EXPECT_EQ(rows.at(1)->timestamp, 200);
    EXPECT_EQ(rows.at(1)->sender, L1("c2"));
    EXPECT_EQ(rows.at(1)->localSendStatus, 150);

    added(R"({"message_id":"a4","sender":"agent-user-1","recipient":"c2","text":"later","timestamp":400,
              "status":1})",
          QStringLiteral("c2"));
    updated(R"({"message_id":"a4","sender":"agent-user-1","recipient":"c2","text":"later","timestamp":400,
                "status":250})",
            QStringLiteral("c2"));
    // Read again: rows put on top since the last read are placed by the read.
    const auto& after = store->activeConversations().items();
    ASSERT_EQ(recipients(after), (QStringList{QStringLiteral("c2"), QStringLiteral("c1")}));
    EXPECT_EQ(after.at(0)->text, L1("later"));
    EXPECT_EQ(after.at(0)->localSendStatus, 250);
}

// The pulse finds its row however the list changed since the last pulse: moved, inserted or
// removed by others, a recipient changed in place, the whole list replaced. Each step's order
// is checked against a plain list that follows the same changes.
TEST_F(StoreTest, PulseFindsItsRowAfterOthersChangedTheList) {
    auto hub = startHub();
    auto store = startListeningStore();
    ASSERT_TRUE(store->isListeningToPulse());
    auto& list = store->activeConversations();
    QList<ContactsModelPtr> rows;
    for (int i = 0; i < 40; ++i)
        rows.append(row(QStringLiteral("r%1").arg(i), i));
    list.replace(rows);
    QStringList expected = recipients(list.items());
    int id = 0;
    const auto pulse = [&](const QString& recipient) {
        broker->deliver(MqttCallbackType::messageAdded,
                        QJsonObject{{"message_id", QString::number(++id)},
                                    {"sender", recipient},
                                    {"recipient", recipient},
                                    {"text", QStringLiteral("t")}},
                        recipient);
        const qsizetype at = expected.indexOf(recipient);
        if (at >= 0)
            expected.move(at, 0);
        else
            expected.prepend(recipient);
    };
    struct Step {
        const char* name;
        std::function<void()> change;
        QString pulsed;
    };
    const QList<Step> steps{
        {"nothing", [] {}, QStringLiteral("r30")},
        {"moved by others",
         [&] {
             list.move(35, 2);
             expected.move(35, 2);
         },
         QStringLiteral("r10")},
        {"the row itself moved",
         [&] {
             const qsizetype at = expected.indexOf(QStringLiteral("r20"));
             list.move(at, 39);
             expected.move(at, 39);
         },
         QStringLiteral("r20")},
        {"inserted above",
         [&] {
             list.insert(0, row(QStringLiteral("x1"), 1));
             expected.prepend(QStringLiteral("x1"));
         },
         QStringLiteral("r5")},
        {"removed above",
         [&] {
             list.removeAt(0);
             expected.removeAt(0);
         },
         QStringLiteral("r6")},
        {"a new conversation", [] {}, QStringLiteral("n1")},
        {"right after the new one", [] {}, QStringLiteral("r7")},
        {"recipient changed in place",
         [&] {
             const qsizetype at = expected.indexOf(QStringLiteral("r8"));
             list.at(at)->recipient = QStringLiteral("r8b");
             expected[at] = QStringLiteral("r8b");
         },
         QStringLiteral("r8b")},
        {"the old recipient again", [] {}, QStringLiteral("r8")},
        {"the list replaced",
         [&] {
             QList<ContactsModelPtr> reversed(list.items().crbegin(), list.items().crend());
             list.replace(reversed);
             std::reverse(expected.begin(), expected.end());
         },
         QStringLiteral("r9")},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        step.change();
        pulse(step.pulsed);
        ASSERT_EQ(recipients(list.items()), expected);
        // Pulses in a row, each over what the last left.
        for (const char* again : {"r0", "r39", "r0"}) {
            pulse(QString::fromLatin1(again));
            ASSERT_EQ(recipients(list.items()), expected) << again;
        }
    }
}

// A store deleted with its route while a fetch waits: the answer finds it closed and drops.
TEST_F(StoreTest, AnswerAfterTheStoreWentChangesNothing) {
    signIn(std::nullopt);
    std::weak_ptr<ContactsController> weak;
    {
        auto store = startStore();
        weak = store;
        spawn(store->fetchConversation(kProjectA, kMember));
        DependencyRegistry::instance().remove<ContactsController>();
    }
    EXPECT_FALSE(weak.expired()); // the waiting fetch keeps it alive
    api->conversationCalls.last()->resolve({row(QStringLiteral("late"))});
    answerFavorites();
    QCoreApplication::processEvents();
    EXPECT_TRUE(weak.expired());
    EXPECT_TRUE(StorageService::loadCachedConversations(kProjectA, kMember).isEmpty());
    EXPECT_EQ(api->channelCalls.count(), 0);
}

// ---- a long answer, made ready on a worker before it is shown ----

// Rows l0..l(n-1) of the project, their channels known, and a row of another project.
QList<ContactsModelPtr> longAnswer(int n = ContactsController::kPrepareOffThreadRows + 50) {
    QList<ContactsModelPtr> rows;
    for (int i = 0; i < n; ++i) {
        rows.append(row(QStringLiteral("l%1").arg(i), 100000 - i));
        rows.last()->channelType = QStringLiteral("whatsapp");
    }
    rows.insert(3, row(QStringLiteral("foreign"), 1, kProjectB));
    return rows;
}

QStringList longAnswerRecipients(int n = ContactsController::kPrepareOffThreadRows + 50) {
    QStringList out;
    for (int i = 0; i < n; ++i)
        out.append(QStringLiteral("l%1").arg(i));
    return out;
}

// Pulses that come while the answer is on the worker reach the list on screen at once and the
// new list once it is shown, counted once; the save holds the answer as it came.
TEST_F(StoreTest, PulseWhileALongAnswerIsMadeReadyReachesTheNewList) {
    auto hub = startHub();
    auto store = startListeningStore();
    auto fetching = store->fetchConversation(kProjectA, kMember);
    api->conversationCalls.last()->resolve(longAnswer());
    broker->deliver(MqttCallbackType::messageAdded,
                    json(R"({"message_id":"p1","sender":"l5","recipient":"l5","text":"newer"})"),
                    QStringLiteral("l5"));
    broker->deliver(MqttCallbackType::messageAdded,
                    json(R"({"message_id":"p2","sender":"fresh","recipient":"fresh","text":"hello"})"),
                    QStringLiteral("fresh"));
    // Still the list of before: the answer was not shown yet when the pulses came.
    EXPECT_EQ(recipients(store->activeConversations().items()),
              (QStringList{QStringLiteral("fresh"), QStringLiteral("l5"), QStringLiteral("c1"),
                           QStringLiteral("c2")}));
    runTask(std::move(fetching), 20s);

    QStringList expected = longAnswerRecipients();
    expected.removeOne(QStringLiteral("l5"));
    expected.prepend(QStringLiteral("l5"));
    expected.prepend(QStringLiteral("fresh"));
    EXPECT_EQ(recipients(store->activeConversations().items()), expected);
    EXPECT_EQ(store->activeConversations().at(1)->text, L1("newer"));
    EXPECT_EQ(store->activeConversations().at(0)->text, L1("hello"));
    // The pulse's index follows the new list.
    broker->deliver(MqttCallbackType::messageAdded,
                    json(R"({"message_id":"p3","sender":"l9","recipient":"l9","text":"later"})"),
                    QStringLiteral("l9"));
    EXPECT_EQ(store->activeConversations().at(0)->recipient, L1("l9"));
    EXPECT_EQ(store->activeConversations().count(), expected.size());
    QCoreApplication::processEvents();
    EXPECT_EQ(hub->unreadCounts()->value(QStringLiteral("l5")), 1);
    EXPECT_EQ(StorageService::loadUnreadMap(kProjectA).value(QStringLiteral("l5")), 1);
    EXPECT_EQ(StorageService::loadUnreadMap(kProjectA).value(QStringLiteral("fresh")), 1);
    EXPECT_EQ(recipients(StorageService::loadCachedConversations(kProjectA, kMember)),
              longAnswerRecipients());
    answerFavorites();
}

// An older answer still on the worker when a newer one is shown is dropped, list and save.
TEST_F(StoreTest, NewerAnswerStandsOverALongOneMadeReadyMeanwhile) {
    startHub();
    auto store = startListeningStore();
    for (const bool newerLong : {false, true}) {
        SCOPED_TRACE(newerLong ? "newer answer long" : "newer answer short");
        auto olderFetch = store->fetchConversation(kProjectA, kMember);
        QList<ContactsModelPtr> older = longAnswer().first(ContactsController::kPrepareOffThreadRows);
        older.prepend(row(QStringLiteral("old"), 1));
        api->conversationCalls.last()->resolve(older);
        auto newer = store->fetchConversation(kProjectA, kMember);
        QList<ContactsModelPtr> answer =
            newerLong ? longAnswer() : QList<ContactsModelPtr>{row(QStringLiteral("new"))};
        const QStringList shown = newerLong ? longAnswerRecipients() : QStringList{QStringLiteral("new")};
        api->conversationCalls.last()->resolve(answer);
        runTask(std::move(olderFetch), 20s);
        runTask(std::move(newer), 20s);
        EXPECT_EQ(recipients(store->activeConversations().items()), shown);
        EXPECT_EQ(recipients(StorageService::loadCachedConversations(kProjectA, kMember)), shown);
        answerFavorites();
    }
}

// The requests' details reach a long answer, shown and saved alike, whether they were known
// when it went to the worker or came while it was there.
TEST_F(StoreTest, RequestDetailsReachALongAnswerShownAndSaved) {
    startHub();
    auto store = startListeningStore();
    const auto request = [](const QString& id, const QString& name) {
        auto r = row(id);
        r->recipientFullname = name;
        r->requestStatus = ContactsModel::kRequestWaiting;
        return r;
    };
    ASSERT_TRUE(bool(feed->callbacks.onSnapshot));
    feed->callbacks.onSnapshot({request(QStringLiteral("l1"), QStringLiteral("Known before"))});
    for (const bool during : {false, true}) {
        SCOPED_TRACE(during ? "requests while on the worker" : "requests known before");
        auto fetching = store->fetchConversation(kProjectA, kMember);
        api->conversationCalls.last()->resolve(longAnswer());
        if (during)
            feed->callbacks.onSnapshot({request(QStringLiteral("l1"), QStringLiteral("Known before")),
                                        request(QStringLiteral("l2"), QStringLiteral("Came meanwhile"))});
        runTask(std::move(fetching), 20s);
        const QList<ContactsModelPtr> saved = StorageService::loadCachedConversations(kProjectA, kMember);
        for (const auto* rows : {&store->activeConversations().items(), &saved}) {
            ASSERT_EQ(recipients(*rows), longAnswerRecipients());
            EXPECT_EQ(rows->at(1)->recipientFullname, L1("Known before"));
            EXPECT_EQ(rows->at(1)->requestStatus, ContactsModel::kRequestWaiting);
            EXPECT_EQ(rows->at(2)->recipientFullname,
                      during ? std::optional<QString>(QStringLiteral("Came meanwhile")) : std::nullopt);
        }
        answerFavorites();
    }
}

// A long cached list is decoded on a worker: shown before the answer, after the call that
// started the fetch has returned; the answer replaces it, and a switch made while it was being
// decoded leaves it unshown.
TEST_F(StoreTest, LongCachedListIsDecodedElsewhereAndShownBeforeTheAnswer) {
    startHub();
    auto store = startListeningStore();
    store->activeConversations().clear();
    QList<ContactsModelPtr> cachedRows = longAnswer();
    cachedRows.removeAt(3); // the other project's row
    StorageService::saveCachedConversations(kProjectA, kMember, cachedRows);
    const int callsBefore = api->conversationCalls.count();
    auto fetching = store->fetchConversation(kProjectA, kMember);
    // Not decoded on this turn, so not asked for yet either: the answer still follows the cache.
    EXPECT_TRUE(store->activeConversations().isEmpty());
    EXPECT_EQ(api->conversationCalls.count(), callsBefore);
    ASSERT_TRUE(waitUntil([&] { return api->conversationCalls.count() > callsBefore; }, 20s));
    EXPECT_EQ(recipients(store->activeConversations().items()), longAnswerRecipients());
    api->conversationCalls.last()->resolve({row(QStringLiteral("s1"))});
    runTask(std::move(fetching), 20s);
    EXPECT_EQ(recipients(store->activeConversations().items()), QStringList{QStringLiteral("s1")});
    answerFavorites();

    // The same cache again, but a newer fetch of the other project starts while it is decoded.
    store->activeConversations().clear();
    StorageService::saveCachedConversations(kProjectA, kMember, cachedRows);
    auto stale = store->fetchConversation(kProjectA, kMember);
    auto other = store->fetchConversation(kProjectB, kMember);
    ASSERT_TRUE(waitUntil(
        [&] {
            return api->conversationCalls.count() > 0 &&
                   api->conversationCalls.last()->args.value(0) == kProjectB;
        },
        20s));
    runTask(std::move(stale), 20s);
    EXPECT_TRUE(store->activeConversations().isEmpty());
    api->conversationCalls.last()->resolve({row(QStringLiteral("b1"), 1, kProjectB)});
    runTask(std::move(other), 20s);
    EXPECT_EQ(recipients(store->activeConversations().items()), QStringList{QStringLiteral("b1")});
    answerFavorites();
}

// A conversation whose first message came while the list's request was on its way is not in
// the answer, which the server made before: its row stays, on top, with its count, whether the
// answer is shown at once or made ready elsewhere. A shown row no message changed meanwhile
// follows the answer (it goes).
TEST_F(StoreTest, AConversationWhoseFirstMessageCameDuringTheFetchStays) {
    auto hub = startHub();
    auto store = startListeningStore();
    for (const bool longList : {false, true}) {
        SCOPED_TRACE(longList ? "long answer" : "short answer");
        store->activeConversations().replace({row(QStringLiteral("c1"), 1), row(QStringLiteral("c2"), 2)});
        hub->unreadCounts()->clear();
        auto fetching = store->fetchConversation(kProjectA, kMember);
        broker->deliver(MqttCallbackType::messageAdded,
                        json(R"({"message_id":"f1","sender":"fresh","recipient":"fresh","text":"first",
                                 "timestamp":900})"),
                        QStringLiteral("fresh"));
        QList<ContactsModelPtr> answer =
            longList ? longAnswer() : QList<ContactsModelPtr>{row(QStringLiteral("c1"), 1)};
        api->conversationCalls.last()->resolve(answer);
        runTask(std::move(fetching), 20s);
        QStringList expected = longList ? longAnswerRecipients() : QStringList{QStringLiteral("c1")};
        expected.prepend(QStringLiteral("fresh"));
        EXPECT_EQ(recipients(store->activeConversations().items()), expected);
        EXPECT_EQ(store->activeConversations().at(0)->text, L1("first"));
        EXPECT_EQ(hub->unreadCounts()->value(QStringLiteral("fresh")), 1);
        EXPECT_EQ(hub->unreadCounts()->total(), 1);
        EXPECT_EQ(recipients(StorageService::loadCachedConversations(kProjectA, kMember)), expected);
        // The pulse still finds it.
        broker->deliver(MqttCallbackType::messageAdded,
                        json(R"({"message_id":"f2","sender":"fresh","recipient":"fresh","text":"second",
                                 "timestamp":901})"),
                        QStringLiteral("fresh"));
        EXPECT_EQ(store->activeConversations().count(), expected.size());
        EXPECT_EQ(store->activeConversations().at(0)->text, L1("second"));
        answerFavorites();
        answerChannels();
    }
}

// The worker that makes a long answer ready fails: the loading ends with the failure page, the
// rows shown stay.
TEST_F(StoreTest, ALongAnswerThatCannotBeMadeReadyEndsWithTheFailurePage) {
    startHub();
    auto store = startListeningStore();
    for (const bool rowsShown : {false, true}) {
        SCOPED_TRACE(rowsShown ? "rows shown" : "nothing shown");
        if (!rowsShown) {
            store->activeConversations().clear();
            StorageService::saveCachedConversations(kProjectA, kMember, {});
        }
        const QStringList before = recipients(store->activeConversations().items());
        auto fetching = store->fetchConversation(kProjectA, kMember);
        EXPECT_EQ(store->activeLoading(), !rowsShown);
        ContactsController::failLongListPreparationsForTesting(true);
        api->conversationCalls.last()->resolve(longAnswer());
        runTask(std::move(fetching), 20s);
        ContactsController::failLongListPreparationsForTesting(false);
        EXPECT_FALSE(store->activeLoading());
        EXPECT_TRUE(store->activeError());
        EXPECT_EQ(recipients(store->activeConversations().items()), before);
        answerFavorites();
        store->activeConversations().replace({row(QStringLiteral("c1"), 1)});
    }
}

// A fetch that drops a conversation (the server lists it no more) drops its count too: the
// badge, the rail and the stored counts never count a conversation no list shows. One shown
// among the requests keeps its count.
TEST_F(StoreTest, ACountOfAConversationNoListShowsIsDropped) {
    auto hub = startHub();
    auto store = startListeningStore();
    auto request = row(QStringLiteral("r1"));
    request->requestStatus = ContactsModel::kRequestWaiting;
    feed->callbacks.onSnapshot({request});
    for (const QString& key : {QStringLiteral("c1"), QStringLiteral("c2"), QStringLiteral("c2"),
                               QStringLiteral("r1"), QStringLiteral("gone")})
        hub->unreadCounts()->increment(key);
    StorageService::addUnreadCounts(kProjectA, {{QStringLiteral("c2"), 2}, {QStringLiteral("c1"), 1}});
    shell->badges.clear();

    auto fetching = store->fetchConversation(kProjectA, kMember);
    api->conversationCalls.last()->resolve({row(QStringLiteral("c1"), 1)});
    runTask(std::move(fetching), 1s);
    EXPECT_EQ(hub->unreadCounts()->value(QStringLiteral("c1")), 1);
    EXPECT_EQ(hub->unreadCounts()->value(QStringLiteral("r1")), 1);
    EXPECT_FALSE(hub->unreadCounts()->contains(QStringLiteral("c2")));
    EXPECT_FALSE(hub->unreadCounts()->contains(QStringLiteral("gone")));
    EXPECT_EQ(hub->unreadCounts()->total(), 2);
    ASSERT_FALSE(shell->badges.isEmpty());
    EXPECT_EQ(shell->badges.last(), 2);
    const auto stored = StorageService::loadUnreadMap(kProjectA);
    EXPECT_FALSE(stored.contains(QStringLiteral("c2")));
    EXPECT_EQ(stored.value(QStringLiteral("c1")), 1);
    answerFavorites();
    answerChannels();
}

} // namespace
} // namespace korva
