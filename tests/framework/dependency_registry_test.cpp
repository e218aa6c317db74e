#include "framework/dependency_registry.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <vector>

namespace korva {
namespace {

struct Journal {
    int built = 0;
    int inits = 0;
    int readies = 0;
    int closes = 0;
    int destroyed = 0;
    std::vector<QString> closeOrder;
};

template <int N> class Probe : public Lifecycle {
public:
    explicit Probe(Journal& journal, QString name = {})
        : _journal(journal)
        , _name(std::move(name)) {
        ++_journal.built;
    }
    ~Probe() override { ++_journal.destroyed; }
    std::function<void()> onCloseDoes;

protected:
    void onInit() override { ++_journal.inits; }
    void onReady() override { ++_journal.readies; }
    void onClose() override {
        ++_journal.closes;
        _journal.closeOrder.push_back(_name);
        if (onCloseDoes)
            onCloseDoes();
    }

private:
    Journal& _journal;
    QString _name;
};
using A = Probe<1>;
using B = Probe<2>;

// A plain object without hooks, to show the registry needs none.
struct Plain {
    int value = 7;
};

void runPostedEvents() {
    QCoreApplication::sendPostedEvents(nullptr, 0);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

class DependencyRegistryTest : public ::testing::Test {
protected:
    void TearDown() override {
        registry.clear();
        runPostedEvents();
    }
    DependencyRegistry registry;
    Journal journal;
    Journal other; // outlives the test body: a refused instance is deleted on a later turn
};

// A lazy registration builds nothing until the first look-up, then always returns that one
// instance; the start hook runs at creation and the ready hook only on the next turn.
TEST_F(DependencyRegistryTest, LazyInstanceIsBuiltOnceAtFirstLookUp) {
    registry.lazyPut<A>([&] { return std::make_unique<A>(journal); });
    EXPECT_TRUE(registry.isRegistered<A>());
    EXPECT_FALSE(registry.hasInstance<A>());
    EXPECT_EQ(journal.built, 0);

    auto first = registry.find<A>();
    auto second = registry.find<A>();
    EXPECT_EQ(first, second);
    EXPECT_EQ(journal.built, 1);
    EXPECT_EQ(journal.inits, 1);
    EXPECT_EQ(journal.readies, 0);
    runPostedEvents();
    EXPECT_EQ(journal.readies, 1);
}

// Looking up what was never registered fails with an error that names the type.
TEST_F(DependencyRegistryTest, UnknownTypeIsATypedError) {
    try {
        registry.find<Plain>();
        FAIL() << "no error";
    } catch (const DependencyNotFoundError& error) {
        EXPECT_TRUE(error.typeName().contains(QStringLiteral("Plain"))) << error.typeName().toStdString();
    }
    registry.lazyPut<Plain>([] { return std::make_unique<Plain>(); });
    EXPECT_EQ(registry.find<Plain>()->value, 7);
    EXPECT_THROW(registry.find<Plain>(QStringLiteral("other")), DependencyNotFoundError);
}

// Registering a type that is still registered keeps the first registration and its instance.
TEST_F(DependencyRegistryTest, SecondRegistrationLeavesTheFirstInPlace) {
    ASSERT_TRUE(registry.lazyPut<A>([&] { return std::make_unique<A>(journal, QStringLiteral("first")); }));
    auto instance = registry.find<A>();
    Journal other;
    EXPECT_FALSE(registry.lazyPut<A>([&] { return std::make_unique<A>(other); }, true));
    EXPECT_EQ(registry.find<A>(), instance);
    EXPECT_EQ(other.built, 0);

    // The first one was not re-creatable, and it stays so.
    registry.remove<A>();
    EXPECT_FALSE(registry.isRegistered<A>());
}

// An instance belongs to the route entry current when it was built, not to the one current
// when it was registered.
TEST_F(DependencyRegistryTest, InstanceFollowsTheRouteCurrentAtCreation) {
    registry.setCurrentRoute(1);
    registry.lazyPut<A>([&] { return std::make_unique<A>(journal); }, true);
    registry.setCurrentRoute(2);
    auto weak = std::weak_ptr<A>(registry.find<A>());

    registry.releaseRoute(1);
    EXPECT_TRUE(registry.hasInstance<A>());
    EXPECT_EQ(journal.closes, 0);

    registry.releaseRoute(2);
    EXPECT_FALSE(registry.hasInstance<A>());
    EXPECT_EQ(journal.closes, 1);
    runPostedEvents();
    EXPECT_TRUE(weak.expired());
}

// After its route goes, a re-creatable registration builds a new instance with fresh hooks;
// any other registration goes with its instance.
TEST_F(DependencyRegistryTest, RouteReleaseKeepsOnlyRecreatableRegistrations) {
    registry.setCurrentRoute(5);
    registry.lazyPut<A>([&] { return std::make_unique<A>(journal); }, true);
    registry.lazyPut<B>([&] { return std::make_unique<B>(journal); }, false);
    auto oldA = registry.find<A>();
    registry.find<B>();

    registry.releaseRoute(5);
    EXPECT_TRUE(oldA->isClosed());
    EXPECT_TRUE(registry.isRegistered<A>());
    EXPECT_FALSE(registry.isRegistered<B>());
    EXPECT_THROW(registry.find<B>(), DependencyNotFoundError);

    auto newA = registry.find<A>();
    EXPECT_NE(newA, oldA);
    EXPECT_FALSE(newA->isClosed());
    EXPECT_EQ(journal.inits, 3);
}

// Deleting runs the close hook at once, but memory goes only after the last owner lets go
// and the event loop has turned; a pending ready hook of a deleted instance never runs.
TEST_F(DependencyRegistryTest, DeletionClosesNowAndFreesLater) {
    registry.lazyPut<A>([&] { return std::make_unique<A>(journal); });
    auto held = registry.find<A>();
    EXPECT_TRUE(registry.remove<A>());
    EXPECT_TRUE(held->isClosed());
    EXPECT_EQ(journal.closes, 1);

    runPostedEvents();
    EXPECT_EQ(journal.readies, 0);
    EXPECT_EQ(journal.destroyed, 0); // still held here

    held.reset();
    EXPECT_EQ(journal.destroyed, 0); // released on the next turn, not inside this call
    runPostedEvents();
    EXPECT_EQ(journal.destroyed, 1);
    EXPECT_FALSE(registry.remove<A>());
}

// An instance put under a key of its own is separate from the type's own registration:
// deleting by type does not reach it; it still goes with its route.
TEST_F(DependencyRegistryTest, TaggedInstanceIsSeparateFromTheTypeRegistration) {
    const QString key = QStringLiteral("pane");
    registry.setCurrentRoute(3);
    registry.lazyPut<A>([&] { return std::make_unique<A>(journal, QStringLiteral("typed")); }, true);
    auto own = registry.put<A>(std::make_unique<A>(journal, QStringLiteral("own")), key);
    EXPECT_EQ(journal.inits, 1); // the start hook runs on put too
    EXPECT_EQ(registry.find<A>(key), own);
    EXPECT_NE(registry.find<A>(), own);

    EXPECT_TRUE(registry.remove<A>());
    EXPECT_FALSE(own->isClosed());
    EXPECT_TRUE(registry.hasInstance<A>(key));

    // A second put under the same key keeps the first instance.
    EXPECT_EQ(registry.put<A>(std::make_unique<A>(other), key), own);

    registry.releaseRoute(3);
    EXPECT_TRUE(own->isClosed());
    EXPECT_FALSE(registry.isRegistered<A>(key));
}

// Instances of a route close newest first, so a close hook may still use what it was built on.
TEST_F(DependencyRegistryTest, RouteClosesNewestFirst) {
    registry.setCurrentRoute(9);
    registry.lazyPut<A>([&] { return std::make_unique<A>(journal, QStringLiteral("base")); });
    registry.lazyPut<B>([&] {
        registry.find<A>(); // B is built on A
        return std::make_unique<B>(journal, QStringLiteral("dependent"));
    });
    auto b = registry.find<B>();
    bool baseOpenWhileDependentCloses = false;
    b->onCloseDoes = [&] { baseOpenWhileDependentCloses = !registry.find<A>()->isClosed(); };
    b.reset();

    registry.releaseRoute(9);
    EXPECT_EQ(journal.closeOrder,
              (std::vector<QString>{QStringLiteral("dependent"), QStringLiteral("base")}));
    EXPECT_TRUE(baseOpenWhileDependentCloses);
}

// Failures while building: a factory that needs itself, and a start hook that throws. Neither
// leaves a half-built instance behind.
TEST_F(DependencyRegistryTest, FailedCreationLeavesNoInstance) {
    registry.lazyPut<Plain>([&]() -> std::unique_ptr<Plain> {
        registry.find<Plain>();
        return std::make_unique<Plain>();
    });
    EXPECT_THROW(registry.find<Plain>(), DependencyCycleError);
    EXPECT_FALSE(registry.hasInstance<Plain>());

    class Fragile : public Lifecycle {
    public:
        explicit Fragile(bool& fail)
            : _fail(fail) {}

    protected:
        void onInit() override {
            if (_fail)
                throw std::runtime_error("cannot start");
        }

    private:
        bool& _fail;
    };
    bool fail = true;
    registry.lazyPut<Fragile>([&] { return std::make_unique<Fragile>(fail); }, true);
    EXPECT_THROW(registry.find<Fragile>(), std::runtime_error);
    EXPECT_FALSE(registry.hasInstance<Fragile>());
    fail = false;
    EXPECT_NE(registry.find<Fragile>(), nullptr);
}

} // namespace
} // namespace korva
