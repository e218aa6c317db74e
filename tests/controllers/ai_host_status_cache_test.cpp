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
        cache = std::make_shared<AiHostStatusCache>(api, [this] { return shown; });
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
