/*
 * Exercises WaitGuard::holds() against three conditions: the owner's end, a newer round of a
 * Generation, and a change of the stored session. The first four tests act only on an owner or a
 * counter in memory, while the last two change what StorageService holds. Its state is static, so
 * the fixture installs stores and one known session before a guard is taken, and swaps the stores
 * out afterwards.
 */
#include "utils/wait_guard.h"

#include "models/project_info_model.h"
#include "models/user_info_model.h"
#include "storage/key_value_store.h"
#include "storage/secret_store.h"
#include "storage/storage_service.h"

#include "support/task_runner.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

using namespace korva;

namespace {

// The guard against a real store kept in a temporary folder.
class WaitGuardTest : public ::testing::Test {
protected:
    // The stores are set before init() runs, and the saves follow it. These values are the
    // baseline of the session cases, so the case that writes the same sign-in again has to repeat
    // them exactly.
    void SetUp() override {
        ASSERT_TRUE(root.isValid());
        StorageService::setSecretStore(std::make_shared<MemorySecretStore>());
        // A fresh folder each time: the cases of one test start from the same stored session.
        StorageService::setBoxForTesting(
            std::make_shared<KeyValueStore>(root.path() + QStringLiteral("/data%1").arg(++opened)));
        test::runTask(StorageService::init());
        StorageService::saveToken(QStringLiteral("JWT one"));
        StorageService::saveImUserId(QStringLiteral("im-1"));
        StorageService::saveUserInfo(user(QStringLiteral("u1")));
        StorageService::saveSelectedProject(project(QStringLiteral("p1")));
    }
    // Runs twice in a row at the end of the session test, by hand for the last case and then by
    // gtest, so its steps have to bear repeating.
    void TearDown() override {
        StorageService::setBoxForTesting(nullptr);
        StorageService::setSecretStore(std::make_shared<MemorySecretStore>());
    }
    static UserInfoModel user(const QString& id) {
        UserInfoModel u;
        u.id = id;
        u.firstname = QStringLiteral("Ana");
        return u;
    }
    // Gives the project two different ids: for "p1", id is "m-p1" and idProject->id is "p1".
    // idProject gets a value first because the next line writes through it.
    static ProjectInfoModel project(const QString& id) {
        ProjectInfoModel p;
        p.id = QStringLiteral("m-") + id;
        p.idProject = IdProject{};
        p.idProject->id = id;
        return p;
    }

    QTemporaryDir root;
    // Raised before use: in the session test gtest's own SetUp opens data1 and the eleven cases
    // open data2 to data12.
    int opened = 0;
};

} // namespace

TEST_F(WaitGuardTest, QObjectOwnerGoneStopsTheWork) {
    auto* owner = new QObject;
    const WaitGuard guard = WaitGuard::of(owner);
    EXPECT_TRUE(guard.holds());
    delete owner;
    EXPECT_FALSE(guard.holds());
    EXPECT_FALSE(guard.ownerAlive());
}

TEST_F(WaitGuardTest, SharedOwnerGoneStopsTheWorkAndTheGuardKeepsNothingAlive) {
    auto owner = std::make_shared<int>(7);
    const std::weak_ptr<int> watch = owner;
    const WaitGuard guard = WaitGuard::of(owner);
    const WaitGuard fromWeak = WaitGuard::of(watch);
    EXPECT_TRUE(guard.holds());
    EXPECT_TRUE(fromWeak.holds());
    owner.reset();
    // Both guards are still in scope here, so a strong reference in either would keep the int
    // alive and expired() false.
    EXPECT_TRUE(watch.expired());
    EXPECT_FALSE(guard.holds());
    EXPECT_FALSE(fromWeak.holds());
}

TEST_F(WaitGuardTest, ANewRoundMakesTheOlderGuardStaleOnly) {
    QObject owner;
    Generation rounds;
    const WaitGuard first = WaitGuard::of(&owner).round(rounds);
    EXPECT_TRUE(first.holds());
    rounds.advance();
    const WaitGuard second = WaitGuard::of(&owner).round(rounds);
    EXPECT_FALSE(first.holds());
    EXPECT_TRUE(second.holds());
}

TEST_F(WaitGuardTest, GoneOwnerIsCheckedBeforeItsRound) {
    // The round lives in the owner: once the owner is gone it must not be read.
    auto owner = std::make_shared<Generation>();
    // One object is both owner and round, so the reset() below takes the counter away along with
    // the owner.
    const WaitGuard guard = WaitGuard::of(owner).round(*owner);
    owner.reset();
    EXPECT_FALSE(guard.holds());
}

// Every change of sign-in, project or session made through the store ends the older session's
// work; writing the same values again does not.
TEST_F(WaitGuardTest, SessionChangesThroughTheStoreEndTheWork) {
    struct Case {
        const char* name;
        std::function<void()> change;
        bool ends;
    };
    const Case cases[] = {
        {"same sign-in written again",
         [] {
             StorageService::saveToken(QStringLiteral("JWT one"));
             StorageService::saveImUserId(QStringLiteral("im-1"));
             StorageService::saveUserInfo(user(QStringLiteral("u1")));
             StorageService::saveSelectedProject(project(QStringLiteral("p1")));
         },
         false},
        {"unrelated setting", [] { StorageService::saveTranslateTarget(QStringLiteral("en")); }, false},
        {"login token", [] { StorageService::saveToken(QStringLiteral("JWT two")); }, true},
        {"login token removed", [] { StorageService::removeToken(); }, true},
        {"user", [] { StorageService::saveUserInfo(user(QStringLiteral("u2"))); }, true},
        {"user removed", [] { StorageService::removeUserInfo(); }, true},
        {"IM id", [] { StorageService::saveImUserId(QStringLiteral("im-2")); }, true},
        {"IM id as raw text",
         [] {
             // Writes under the key itself, past saveImUserId(), and still has to count as a
             // session change.
             StorageService::writeString(QString::fromLatin1(StorageService::kImUserId),
                                         QStringLiteral("im-3"));
         },
         true},
        {"project switch", [] { StorageService::saveSelectedProject(project(QStringLiteral("p2"))); }, true},
        {"project removed", [] { StorageService::removeSelectedProject(); }, true},
        {"logout", [] { test::runTask(StorageService::clearAll()); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        QObject owner;
        // Taken after SetUp(), whose own saves would otherwise count as changes to the session.
        const WaitGuard guard = WaitGuard::of(&owner).session();
        // The control: without session() the same change must leave a guard on the same owner
        // holding.
        const WaitGuard ownerOnly = WaitGuard::of(&owner);
        c.change();
        EXPECT_EQ(guard.holds(), !c.ends);
        EXPECT_TRUE(ownerOnly.holds());
        TearDown();
    }
}

// The first clearAll() empties what SetUp() stored, so the second finds no session value to
// change. A guard that merely compared stored values would still hold here.
TEST_F(WaitGuardTest, LogoutEndsTheWorkEvenWithNothingStored) {
    test::runTask(StorageService::clearAll());
    QObject owner;
    const WaitGuard guard = WaitGuard::of(&owner).session();
    test::runTask(StorageService::clearAll());
    EXPECT_FALSE(guard.holds());
}
