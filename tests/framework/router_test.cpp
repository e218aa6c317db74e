/*
 * Drives a Router and a DependencyRegistry through push, pop, replaceAll and destruction, and
 * checks the resulting stack, the order of the router's signals and the moment registered
 * instances are closed. The fixture builds three routes whose bindings log their name and then
 * call an optional hook, through which a test can look at the router, or navigate again, in the
 * middle of a navigation. Both signals write to one list of short strings, so pushes and removals
 * can be compared as one sequence. A test calls make() first, since there is no router before
 * that.
 */
#include "framework/router.h"

#include <QCoreApplication>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

namespace korva {
namespace {

// Counts closings in an int that belongs to the test, so the number can still be read once the
// registry has released the object. The int has to outlive the instance.
class Held : public Lifecycle {
public:
    explicit Held(int& closes)
        : _closes(closes) {}

protected:
    void onClose() override { ++_closes; }

private:
    int& _closes;
};

QStringList names(const Router& router) {
    QStringList list;
    for (const auto& entry : router.stack())
        list.append(entry.name);
    return list;
}

class RouterTest : public ::testing::Test {
protected:
    RouterTest() {
        for (const char* name : {"/a", "/b", "/c"}) {
            RouteDefinition route;
            route.name = QString::fromLatin1(name);
            // The name is captured by value because route ends with the loop pass. The hook is
            // looked up when the binding runs, so a test may set it after make().
            route.binding = [this, n = route.name](DependencyRegistry&) {
                bindings.append(n);
                if (onBinding)
                    onBinding(n);
            };
            routes.append(route);
        }
    }
    void TearDown() override {
        // Ending the router releases instances held in the registry, so it comes before the clear.
        // It also ends the signal connections while the lists they write to, declared after
        // router, still exist.
        router.reset();
        registry.clear();
        // A null receiver and type 0 filter nothing out, so posted events are delivered now and
        // not during a later test.
        QCoreApplication::sendPostedEvents(nullptr, 0);
    }
    Router& make() {
        router = std::make_unique<Router>(routes, registry);
        QObject::connect(router.get(), &Router::entryPushed,
                         [this](const RouteEntry& e) { events.append(QStringLiteral("+") + e.name); });
        QObject::connect(router.get(), &Router::entryRemoved, [this](const RouteEntry& e, bool popped) {
            // Popping /b logs "pop/b"; removing it in any other way logs "-/b".
            events.append((popped ? QStringLiteral("pop") : QStringLiteral("-")) + e.name);
        });
        return *router;
    }

    QList<RouteDefinition> routes;
    DependencyRegistry registry;
    std::unique_ptr<Router> router;
    QStringList bindings;
    QStringList events;
    std::function<void(const QString&)> onBinding;
};

// Push adds entries with their arguments and fresh ids; pop removes the top but never the last.
TEST_F(RouterTest, PushAndPop) {
    Router& r = make();
    r.replaceAll(QStringLiteral("/a"));
    r.push(QStringLiteral("/b"), {{QStringLiteral("projectId"), QStringLiteral("p1")}});
    // The same name again makes a second entry with an id of its own, not a return to the first.
    r.push(QStringLiteral("/b"));
    EXPECT_EQ(names(r), (QStringList{"/a", "/b", "/b"}));
    EXPECT_EQ(r.stack()[1].arguments.value(QStringLiteral("projectId")).toString(), QStringLiteral("p1"));
    EXPECT_LT(r.stack()[0].id, r.stack()[1].id);
    EXPECT_LT(r.stack()[1].id, r.stack()[2].id);
    EXPECT_EQ(registry.currentRoute(), r.current().id);
    EXPECT_EQ(bindings, (QStringList{"/a", "/b", "/b"})); // every push runs the binding

    EXPECT_TRUE(r.pop());
    EXPECT_TRUE(r.pop());
    EXPECT_FALSE(r.pop());
    EXPECT_EQ(names(r), QStringList{"/a"});
    EXPECT_EQ(registry.currentRoute(), r.current().id);
    EXPECT_THROW(r.push(QStringLiteral("/nowhere")), RouteNotFoundError);
    // The failed push left the stack as it was.
    EXPECT_EQ(names(r), QStringList{"/a"});
}

// Replacing the stack removes every entry, releases what they own, then enters the new route.
TEST_F(RouterTest, ReplaceAllReleasesEveryOldEntryFirst) {
    Router& r = make();
    int closes = 0;
    r.replaceAll(QStringLiteral("/a"));
    // The instance belongs to the route that is current at this point: "a" to /a, and "b" below to
    // /b.
    registry.put<Held>(std::make_unique<Held>(closes), QStringLiteral("a"));
    r.push(QStringLiteral("/b"));
    registry.put<Held>(std::make_unique<Held>(closes), QStringLiteral("b"));

    bool oldGoneWhenBindingRan = false;
    onBinding = [&](const QString& name) {
        if (name == QStringLiteral("/c"))
            oldGoneWhenBindingRan = closes == 2;
    };
    r.replaceAll(QStringLiteral("/c"));
    EXPECT_EQ(names(r), QStringList{"/c"});
    EXPECT_TRUE(oldGoneWhenBindingRan);
    EXPECT_FALSE(registry.isRegistered<Held>(QStringLiteral("a")));
    // Old entries go from the top down, and as removals, not pops.
    EXPECT_EQ(events, (QStringList{"+/a", "+/b", "-/b", "-/a", "+/c"}));
}

// Navigation asked for while one runs waits for it to finish, in the order asked.
TEST_F(RouterTest, NestedNavigationIsQueued) {
    Router& r = make();
    onBinding = [&](const QString& name) {
        if (name == QStringLiteral("/b")) {
            r.push(QStringLiteral("/c"));
            // The push from inside has not happened yet.
            EXPECT_EQ(names(r), (QStringList{"/a", "/b"}));
        }
    };
    r.replaceAll(QStringLiteral("/a"));
    r.push(QStringLiteral("/b"));
    // The queued push has run by the time the outer one returns, without the test turning an event
    // loop.
    EXPECT_EQ(names(r), (QStringList{"/a", "/b", "/c"}));
    EXPECT_EQ(events, (QStringList{"+/a", "+/b", "+/c"}));
}

// What is created under a popped entry goes with it; the router's end releases the rest.
TEST_F(RouterTest, PopAndDestructionReleaseTheirInstances) {
    Router& r = make();
    int closes = 0;
    r.replaceAll(QStringLiteral("/a"));
    registry.put<Held>(std::make_unique<Held>(closes), QStringLiteral("a"));
    r.push(QStringLiteral("/b"));
    registry.put<Held>(std::make_unique<Held>(closes), QStringLiteral("b"));
    r.pop();
    EXPECT_EQ(closes, 1);
    EXPECT_FALSE(registry.isRegistered<Held>(QStringLiteral("b")));
    EXPECT_TRUE(registry.isRegistered<Held>(QStringLiteral("a")));
    // Pop would refuse to remove /a, the last entry, so its instance is closed by the router's
    // end: the count goes from 1 to 2.
    router.reset();
    EXPECT_EQ(closes, 2);
}

} // namespace
} // namespace korva
