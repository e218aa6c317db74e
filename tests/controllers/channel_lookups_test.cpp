// The channel look-ups on their own: a fake server and lists of the test's own, no list store.
#include "controllers/channel_lookups.h"

#include "support/task_runner.h"
#include "workspace_fakes.h"

#include <gtest/gtest.h>

namespace korva {
// Named, not anonymous: the test program is built in batches of files.
namespace channel_lookups_test {

using test::DeferredApi;
using test::row;
using test::runTask;
using test::waitUntil;
using namespace std::chrono_literals;

class LookupsTest : public ::testing::Test {
protected:
    void SetUp() override { fresh(); }
    // New look-ups over an empty active list and archive.
    void fresh() {
        learnt = 0;
        active.clear();
        api = std::make_shared<DeferredApi>();
        archived = std::make_shared<ObservableList<ContactsModel>>();
        owner = std::make_unique<QObject>();
        ChannelLookups::Lists lists;
        lists.scopeGuard = [this] { return WaitGuard::of(owner.get()).round(scope); };
        lists.active = &active;
        lists.archived = [this] { return archived; };
        lists.activeLearnt = [this] { ++learnt; };
        lookups = std::make_unique<ChannelLookups>(api, std::move(lists));
    }
    QStringList askedFor() const {
        QStringList out;
        for (const auto& c : api->channelCalls.pending())
            out.append(c->args.at(0));
        return out;
    }

    std::shared_ptr<DeferredApi> api;
    ObservableList<ContactsModel> active;
    std::shared_ptr<ObservableList<ContactsModel>> archived;
    std::unique_ptr<QObject> owner;
    Generation scope;
    int learnt = 0;
    std::unique_ptr<ChannelLookups> lookups;
};

// The active rows whose channel is unknown are asked for a batch at a time; an answer goes on
// every row of its recipient, in the archive too, and is remembered; a row already known is
// not asked for, nor one asked once in the scope.
TEST_F(LookupsTest, UnknownChannelsAreAskedInBatchesAndShared) {
    auto known = row(QStringLiteral("k"));
    known->channelType = QStringLiteral("line");
    QList<ContactsModelPtr> rows{known};
    for (int i = 1; i <= ChannelLookups::kBatch + 1; ++i)
        rows.append(row(QStringLiteral("r%1").arg(i)));
    active.replace(rows);
    auto alsoArchived = row(QStringLiteral(" r1 "));
    archived->replace({alsoArchived});

    auto filling = lookups->fillActiveUnknown();
    EXPECT_EQ(askedFor(), (QStringList{QStringLiteral("r1"), QStringLiteral("r2"), QStringLiteral("r3")}));
    api->channelCalls.calls[0]->resolve({QStringLiteral("whatsapp"), std::nullopt});
    api->channelCalls.calls[1]->resolve({QStringLiteral("site"), std::nullopt});
    EXPECT_EQ(api->channelCalls.count(), ChannelLookups::kBatch) << "the next batch waits for this one";
    api->channelCalls.calls[2]->resolve({QStringLiteral("line"), std::nullopt});
    ASSERT_TRUE(waitUntil([&] { return api->channelCalls.count() == ChannelLookups::kBatch + 1; }, 1s));
    EXPECT_EQ(askedFor(), QStringList{QStringLiteral("r4")});
    api->channelCalls.last()->resolve({QStringLiteral("site"), std::nullopt});
    runTask(std::move(filling), 1s);

    EXPECT_EQ(rows[1]->channelType, QStringLiteral("whatsapp"));
    EXPECT_EQ(alsoArchived->channelType, QStringLiteral("whatsapp"));
    EXPECT_EQ(rows[3]->channelType, QStringLiteral("line"));
    EXPECT_FALSE(rows[2]->channelType.has_value());
    EXPECT_EQ(lookups->resolved().value(QStringLiteral("r2")), QStringLiteral("unknown"));
    EXPECT_EQ(lookups->activeCount(), ChannelLookups::kBatch + 1);
    EXPECT_EQ(learnt, 1);

    runTask(lookups->fillActiveUnknown(), 1s);
    EXPECT_EQ(api->channelCalls.count(), ChannelLookups::kBatch + 1) << "each recipient once per scope";
}

// Answers that come after the scope changed, or after the lists' owner went, change nothing.
TEST_F(LookupsTest, AnswersAfterTheScopeEndedChangeNothing) {
    for (const bool ownerGone : {false, true}) {
        SCOPED_TRACE(ownerGone ? "owner gone" : "new scope");
        fresh();
        auto r1 = row(QStringLiteral("r1"));
        active.replace({r1});
        auto filling = lookups->fillActiveUnknown();
        ASSERT_EQ(api->channelCalls.count(), 1);
        if (ownerGone)
            owner.reset();
        else
            scope.advance();
        api->channelCalls.last()->resolve({QStringLiteral("whatsapp"), std::nullopt});
        runTask(std::move(filling), 1s);
        EXPECT_FALSE(r1->channelType.has_value());
        EXPECT_TRUE(lookups->resolved().isEmpty());
        EXPECT_EQ(learnt, 0);
    }
}

} // namespace channel_lookups_test
} // namespace korva
