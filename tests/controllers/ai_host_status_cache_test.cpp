// The confirmed AI-hosting state on its own: a fake server, rows of the test's own and the
// real stored session, no hub.
#include "controllers/ai_host_status_cache.h"

#include "support/task_runner.h"
#include "workspace_fakes.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace korva {
// Named, not anonymous: the test program is built in batches of files.
namespace ai_host_status_cache_test {

using test::DeferredApi;
using test::kProjectA;
using test::kProjectB;
using test::membership;
using test::row;
using test::runTask;
using test::signIn;
using test::signInAgain;
using namespace std::chrono_literals;

ContactsModelPtr leadRow(const QString& recipient, const QString& leadId) {
    auto r = row(recipient);
    r->leadId = leadId;
    return r;
}

class AiHostCacheTest : public ::testing::Test {
protected:
    void SetUp() override { fresh(); }
    // A signed-in session and a new cache over two rows.
    void fresh() {
        signIn();
        api = std::make_shared<DeferredApi>();
        shown = {leadRow(QStringLiteral("c1"), QStringLiteral("lead-1")),
                 leadRow(QStringLiteral("c2"), QStringLiteral("lead-2"))};
        cache = std::make_shared<AiHostStatusCache>(api,
                                                    [this] { return QList<QList<ContactsModelPtr>>{shown}; });
    }

    std::shared_ptr<DeferredApi> api;
    QList<ContactsModelPtr> shown;
    std::shared_ptr<AiHostStatusCache> cache;
};

// An answer for the selected project goes on the rows it is shown on and is announced; the
// agent's own switch goes on them too, over the server's answer.
TEST_F(AiHostCacheTest, AnswerAndSwitchReachTheRowsShownAndAreAnnounced) {
    QSignalSpy revisions(cache.get(), &AiHostStatusCache::revisionChanged);
    auto refreshing = cache->refresh(std::nullopt, true);
    ASSERT_EQ(api->aiHostCalls.count(), 1);
    EXPECT_EQ(api->aiHostCalls.last()->args, QStringList{kProjectA});
    EXPECT_TRUE(cache->isLoading(kProjectA));
    EXPECT_EQ(revisions.count(), 1);
    api->aiHostCalls.last()->resolve({QStringLiteral("lead-2")});
    runTask(std::move(refreshing), 1s);
    EXPECT_FALSE(cache->isLoading(kProjectA));
    EXPECT_EQ(revisions.count(), 2);
    EXPECT_EQ(revisions.last().at(0).toLongLong(), cache->revision());
    EXPECT_EQ(shown[0]->autoEnableAiChatbot, false);
    EXPECT_EQ(shown[1]->autoEnableAiChatbot, true);

    cache->syncFlag(std::nullopt, true, QStringLiteral("lead-1"), kProjectA, cache->sessionVersion());
    EXPECT_EQ(shown[0]->autoEnableAiChatbot, true);
    EXPECT_EQ(cache->confirmedStatus(QStringLiteral("lead-1"), kProjectA), true);
    EXPECT_EQ(revisions.count(), 3);
}

// The pass over a whole list gives each row what the one-row check gives it: lead ids as they
// stand, ones with a space in front (resolved, and so not found), a WhatsApp row whose lead id
// is its number, a LINE row with none, and rows of this project and of another.
TEST_F(AiHostCacheTest, TheListPassGivesEachRowWhatTheOneRowCheckGives) {
    const auto make = [](const QString& recipient, std::optional<QString> lead,
                         std::optional<QString> project, std::optional<QString> channel) {
        auto r = row(recipient, std::nullopt, std::move(project));
        r->leadId = std::move(lead);
        r->channelType = std::move(channel);
        return r;
    };
    const QString wa = QStringLiteral("whatsapp");
    struct Case {
        ContactsModelPtr row;
        std::optional<bool> expected;
    };
    const QList<Case> cases = {
        {make(QStringLiteral("c1"), QStringLiteral("lead-1"), std::nullopt, std::nullopt), true},
        {make(QStringLiteral("c2"), QStringLiteral("lead-2"), std::nullopt, std::nullopt),
         true}, // the switch
        {make(QStringLiteral("c3"), QStringLiteral("lead-3"), std::nullopt, std::nullopt), false},
        {make(QStringLiteral("c4"), QStringLiteral(" lead-1"), std::nullopt, std::nullopt), false},
        {make(QStringLiteral("c5"), QString::fromUtf8("\u3000lead-1"), std::nullopt, std::nullopt), false},
        {make(QStringLiteral("8613800000001"), QStringLiteral("  "), std::nullopt, wa), true},
        {make(QStringLiteral("8613800000002"), std::nullopt, std::nullopt, wa), false},
        {make(QStringLiteral("c8"), std::nullopt, std::nullopt, QStringLiteral("line")), std::nullopt},
        {make(QStringLiteral("c9"), QStringLiteral("lead-1"), kProjectA, std::nullopt), true},
        {make(QStringLiteral("c10"), QStringLiteral("lead-1"), kProjectB, std::nullopt), std::nullopt},
        {make(QStringLiteral("c11"), QStringLiteral("lead-1"), QString(), std::nullopt), true},
    };
    shown.clear();
    for (const Case& c : cases)
        shown.append(c.row);
    auto refreshing = cache->refresh(std::nullopt, true);
    ASSERT_EQ(api->aiHostCalls.count(), 1);
    api->aiHostCalls.last()->resolve({QStringLiteral("lead-1"), QStringLiteral("wab-8613800000001")});
    runTask(std::move(refreshing), 1s);
    cache->syncFlag(std::nullopt, true, QStringLiteral("lead-2"), kProjectA, cache->sessionVersion());
    cache->applyConfirmedStatuses(shown, kProjectA);
    for (const Case& c : cases) {
        const QString name = *c.row->recipient;
        EXPECT_EQ(c.row->autoEnableAiChatbot, c.expected) << name.toStdString();
        auto alone = std::make_shared<ContactsModel>(*c.row);
        alone->autoEnableAiChatbot.reset();
        cache->applyConfirmedStatus(alone, kProjectA);
        EXPECT_EQ(alone->autoEnableAiChatbot, c.row->autoEnableAiChatbot) << name.toStdString();
    }
}

// A large account's rows get an answer a slice per turn of the event loop: the first slice at
// once, the others on the next turns with the state as it then stands (a switch the agent made
// meanwhile is kept), announced again once the last is done. A clear stops the rest.
TEST_F(AiHostCacheTest, ALargeAccountsRowsGetTheAnswerASlicePerTurn) {
    const qsizetype total = 2 * AiHostStatusCache::kRowsPerTurn + 5;
    const QString last = QStringLiteral("lead-%1").arg(total - 1);
    const auto fill = [&] {
        shown.clear();
        for (qsizetype i = 0; i < total; ++i)
            shown.append(leadRow(QStringLiteral("c%1").arg(i), QStringLiteral("lead-%1").arg(i)));
    };
    const auto given = [&] {
        return std::count_if(shown.begin(), shown.end(),
                             [](const ContactsModelPtr& r) { return r->autoEnableAiChatbot.has_value(); });
    };
    fill();
    QSignalSpy revisions(cache.get(), &AiHostStatusCache::revisionChanged);
    auto refreshing = cache->refresh(std::nullopt, true);
    ASSERT_EQ(api->aiHostCalls.count(), 1);
    // Answered with one turn of the event loop, not the several resolve() lets run.
    const auto answer = [&](QStringList leads) {
        api->aiHostCalls.last()->value = std::move(leads);
        api->aiHostCalls.last()->done->finish();
        QCoreApplication::processEvents();
    };
    answer({QStringLiteral("lead-0"), last});
    ASSERT_EQ(given(), AiHostStatusCache::kRowsPerTurn);
    cache->syncFlag(std::nullopt, false, last, kProjectA, cache->sessionVersion());
    const qsizetype announced = revisions.count();
    runTask(std::move(refreshing), 1s);
    ASSERT_TRUE(test::waitUntil([&] { return given() == total; }, 2s)) << given();
    EXPECT_EQ(shown.first()->autoEnableAiChatbot, true);
    EXPECT_EQ(shown.at(1)->autoEnableAiChatbot, false);
    EXPECT_EQ(shown.last()->autoEnableAiChatbot, false) << "the agent's switch was undone";
    EXPECT_EQ(revisions.count(), announced + 1);

    fresh();
    fill();
    auto again = cache->refresh(std::nullopt, true);
    ASSERT_EQ(api->aiHostCalls.count(), 1);
    answer({QStringLiteral("lead-0")});
    ASSERT_EQ(given(), AiHostStatusCache::kRowsPerTurn);
    cache->clear();
    runTask(std::move(again), 1s);
    test::waitUntil([] { return false; }, 50ms);
    EXPECT_EQ(given(), AiHostStatusCache::kRowsPerTurn);
}

// Whether an answer still counts is the one session check: one that comes after a sign-out
// and a sign-in again (the same login token and user) is dropped, as is one after the owner
// closed; one that comes after a project switch is kept for its project.
TEST_F(AiHostCacheTest, AnswersAfterAnotherSignInOrCloseAreDroppedAfterAProjectSwitchKept) {
    const struct {
        const char* name;
        std::function<void(AiHostStatusCache&)> meanwhile;
        bool kept;
    } cases[] = {
        {"sign-out and the same sign-in again", [](AiHostStatusCache&) { runTask(signInAgain()); }, false},
        {"another login token",
         [](AiHostStatusCache&) { StorageService::saveToken(QStringLiteral("JWT login-2")); }, false},
        {"another IM user id",
         [](AiHostStatusCache&) { StorageService::saveImUserId(QStringLiteral("im-2")); }, false},
        {"the owner closed", [](AiHostStatusCache& c) { c.close(); }, false},
        {"a project switch",
         [](AiHostStatusCache&) { StorageService::saveSelectedProject(membership(kProjectB)); }, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fresh();
        auto refreshing = cache->refresh(kProjectA, true);
        ASSERT_EQ(api->aiHostCalls.count(), 1);
        c.meanwhile(*cache);
        api->aiHostCalls.last()->resolve({QStringLiteral("lead-1")});
        runTask(std::move(refreshing), 1s);
        EXPECT_EQ(cache->hasConfirmedStatus(kProjectA), c.kept);
        EXPECT_EQ(cache->confirmedStatus(QStringLiteral("lead-1"), kProjectA),
                  c.kept ? std::optional<bool>(true) : std::nullopt);
        // The rows shown belong to the selected project: only an answer for it reaches them.
        EXPECT_FALSE(shown[0]->autoEnableAiChatbot.has_value());
    }
}

// A refresh keeps the cache it runs for: the owner may let go of it meanwhile.
TEST_F(AiHostCacheTest, ARunningRefreshKeepsTheCache) {
    auto refreshing = cache->refresh(std::nullopt, true);
    std::weak_ptr<AiHostStatusCache> weak = cache;
    cache.reset();
    EXPECT_FALSE(weak.expired());
    api->aiHostCalls.last()->resolve({QStringLiteral("lead-1")});
    runTask(std::move(refreshing), 1s);
    EXPECT_EQ(shown[0]->autoEnableAiChatbot, true);
}

} // namespace ai_host_status_cache_test
} // namespace korva
