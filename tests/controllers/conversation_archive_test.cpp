// The archive on its own: a fake server, the real AI-hosting state and stored session, no hub.
#include "controllers/conversation_archive.h"

#include "controllers/ai_host_status_cache.h"
#include "support/task_runner.h"
#include "workspace_fakes.h"

#include <gtest/gtest.h>

namespace korva {
// Named, not anonymous: the test program is built in batches of files.
namespace conversation_archive_test {

using test::DeferredApi;
using test::json;
using test::kProjectA;
using test::kProjectB;
using test::membership;
using test::row;
using test::runTask;
using test::signIn;
using namespace std::chrono_literals;

QStringList ids(const QList<ContactsModelPtr>& rows) {
    QStringList out;
    for (const auto& r : rows)
        out.append(r->conversWith.value_or(QStringLiteral("?")));
    return out;
}

class ArchiveTest : public ::testing::Test {
public:
    void SetUp() override { fresh(); }
    // A signed-in session, a new archive and its own AI-hosting state.
    void fresh() {
        signIn();
        api = std::make_shared<DeferredApi>();
        aiHost = std::make_shared<AiHostStatusCache>(
            api, [this] { return QList<QList<ContactsModelPtr>>{archive->rows().items()}; });
        archive = std::make_shared<ConversationArchive>(api, aiHost);
    }

    std::shared_ptr<DeferredApi> api;
    std::shared_ptr<AiHostStatusCache> aiHost;
    std::shared_ptr<ConversationArchive> archive;
};

// A refresh asks for the stored selection's archive and shows its rows of the project, newest
// first; what the broker adds or deletes while it runs wins over the answer; the rows take the
// confirmed AI-hosting state, asked for when none is confirmed yet.
TEST_F(ArchiveTest, RefreshMergesTheEventsThatCameMeanwhileAndTakesTheHostingState) {
    auto refreshing = archive->refresh(std::nullopt, std::nullopt);
    ASSERT_EQ(api->archivedCalls.count(), 1);
    EXPECT_EQ(api->archivedCalls.last()->args, (QStringList{kProjectA, QStringLiteral("member-1")}));
    EXPECT_TRUE(archive->isFetchRunning());
    archive->onAdded(json(R"({"sender":"K","recipient":"x","timestamp":1})"), QStringLiteral("K"));
    archive->onDeleted(QJsonValue(), QStringLiteral("J"));

    auto hosted = row(QStringLiteral("L"), 3);
    hosted->leadId = QStringLiteral("lead-L");
    api->archivedCalls.last()->resolve(
        {row(QStringLiteral("J"), 4), hosted, row(QStringLiteral("P"), 8, kProjectB)});
    EXPECT_TRUE(runTask(std::move(refreshing), 1s));
    EXPECT_FALSE(archive->isFetchRunning());
    EXPECT_EQ(ids(archive->rows().items()), (QStringList{QStringLiteral("L"), QStringLiteral("K")}));

    ASSERT_EQ(api->aiHostCalls.count(), 1);
    EXPECT_EQ(api->aiHostCalls.last()->args, QStringList{kProjectA});
    api->aiHostCalls.last()->resolve({QStringLiteral("lead-L")});
    EXPECT_EQ(archive->rows().at(0)->autoEnableAiChatbot, true);
}

// An answer that comes after the owner closed, a project switch or a newer refresh changes nothing.
TEST_F(ArchiveTest, ALateAnswerChangesNothing) {
    const struct {
        const char* name;
        std::function<void(ArchiveTest&)> meanwhile;
    } cases[] = {
        {"closed", [](ArchiveTest& t) { t.archive->close(); }},
        {"project switch", [](ArchiveTest&) { StorageService::saveSelectedProject(membership(kProjectB)); }},
        {"cleared", [](ArchiveTest& t) { t.archive->clear(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fresh();
        auto refreshing = archive->refresh(std::nullopt, std::nullopt);
        ASSERT_EQ(api->archivedCalls.count(), 1);
        c.meanwhile(*this);
        api->archivedCalls.last()->resolve({row(QStringLiteral("late"), 1)});
        EXPECT_FALSE(runTask(std::move(refreshing), 1s));
        EXPECT_TRUE(archive->rows().isEmpty());
        EXPECT_FALSE(archive->isFetchRunning());
        EXPECT_EQ(api->aiHostCalls.count(), 0);
    }
    // Once closed, a refresh asks for nothing.
    fresh();
    archive->close();
    EXPECT_FALSE(runTask(archive->refresh(std::nullopt, std::nullopt), 1s));
    EXPECT_EQ(api->archivedCalls.count(), 0);
}

} // namespace conversation_archive_test
} // namespace korva
