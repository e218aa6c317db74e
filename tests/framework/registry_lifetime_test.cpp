// Lifetimes around deletion by the registry. The test build runs under AddressSanitizer,
// where touching freed memory fails the test.
#include "app/page_host.h"
#include "framework/dependency_registry.h"
#include "framework/router.h"
#include "support/task_runner.h"
#include "utils/async.h"
#include "utils/wait_guard.h"

#include <QCoreApplication>
#include <QObject>
#include <QPointer>
#include <QPushButton>
#include <QtTest/QTest>

#include <QCoroTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>

namespace korva {
namespace {

using namespace std::chrono_literals;

int& destroyedWorkers() {
    static int count = 0;
    return count;
}

class Worker : public QObject, public Lifecycle, public std::enable_shared_from_this<Worker> {
public:
    ~Worker() override { ++destroyedWorkers(); }

    // Waits like a network call would; whoever resumes it finds out whether it still counts.
    QCoro::Task<void> load() {
        auto self = shared_from_this(); // keeps the object alive across the wait
        co_await QCoro::sleepFor(30ms);
        if (isClosed()) {
            droppedStaleResult = true;
            co_return;
        }
        loaded = true;
    }
    // Navigates away from its own route and carries on in the same call.
    void signOut(Router& router) {
        router.replaceAll(QStringLiteral("/b"));
        stepsAfterLeaving += 1;
        setObjectName(QStringLiteral("signed-out"));
    }

    bool droppedStaleResult = false;
    bool loaded = false;
    int stepsAfterLeaving = 0;
    int readies = 0;

protected:
    void onReady() override { ++readies; }
};

void flush() {
    QCoreApplication::sendPostedEvents(nullptr, 0);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

class RegistryLifetimeTest : public ::testing::Test {
protected:
    void SetUp() override {
        destroyedWorkers() = 0;
        QList<RouteDefinition> routes;
        for (const char* name : {"/a", "/b"}) {
            RouteDefinition route;
            route.name = QString::fromLatin1(name);
            route.page = [this](const RouteEntry& entry) { return makePage(entry); };
            routes.append(route);
        }
        router = std::make_unique<Router>(routes, registry);
        host = std::make_unique<PageHost>(*router);
        host->resize(400, 300);
        host->show();
        router->replaceAll(QStringLiteral("/a"));
        registry.lazyPut<Worker>([] { return std::make_unique<Worker>(); });
    }
    void TearDown() override {
        host.reset();
        router.reset();
        registry.clear();
        flush();
    }
    std::unique_ptr<QWidget> makePage(const RouteEntry& entry) {
        auto page = std::make_unique<QWidget>();
        auto* button = new QPushButton(entry.name, page.get());
        button->resize(100, 30);
        if (entry.name == QStringLiteral("/a")) {
            pageButton = button;
            QObject::connect(button, &QPushButton::clicked, [this, button] {
                router->replaceAll(QStringLiteral("/b"));
                button->setText(QStringLiteral("left")); // the page is still ours to touch
            });
        }
        return page;
    }

    DependencyRegistry registry;
    std::unique_ptr<Router> router;
    std::unique_ptr<PageHost> host;
    QPointer<QPushButton> pageButton;
};

// A coroutine of a controller whose route has gone resumes on a live object, sees it closed
// and drops its result; the object is freed after the coroutine lets go of it.
TEST_F(RegistryLifetimeTest, SuspendedCoroutineOfADeletedControllerResumesSafely) {
    std::weak_ptr<Worker> weak = registry.find<Worker>();
    spawn(weak.lock()->load());
    router->replaceAll(QStringLiteral("/b"));
    EXPECT_FALSE(registry.isRegistered<Worker>());

    auto* raw = weak.lock().get();
    ASSERT_NE(raw, nullptr); // the waiting coroutine holds it
    ASSERT_TRUE(test::waitUntil([&] { return weak.expired(); }, 2s));
    flush();
    EXPECT_EQ(destroyedWorkers(), 1);
}

// The same, observed from inside: the resumed coroutine took the stale path.
TEST_F(RegistryLifetimeTest, ResumedCoroutineSeesTheCloseFlag) {
    auto worker = registry.find<Worker>();
    spawn(worker->load());
    router->replaceAll(QStringLiteral("/b"));
    ASSERT_TRUE(test::waitUntil([&] { return worker->droppedStaleResult || worker->loaded; }, 2s));
    EXPECT_TRUE(worker->droppedStaleResult);
    EXPECT_FALSE(worker->loaded);
}

// The guard a coroutine takes before its wait: the owner still held, but the registry's
// deletion (here by leaving the route) ends its open round, and with it the work.
TEST_F(RegistryLifetimeTest, OpenRoundEndsWhenTheRegistryDeletesTheInstance) {
    auto worker = registry.find<Worker>();
    const WaitGuard open = WaitGuard::of(worker.get()).round(worker->openRound());
    const WaitGuard ownerOnly = WaitGuard::of(worker.get());
    EXPECT_TRUE(open.holds());
    router->replaceAll(QStringLiteral("/b"));
    EXPECT_TRUE(worker->isClosed());
    EXPECT_FALSE(open.holds());
    EXPECT_TRUE(ownerOnly.holds());
}

// A controller that replaces the route stack from its own method, with nobody but the
// registry holding it, finishes that method on a live object and is freed afterwards.
TEST_F(RegistryLifetimeTest, RouteReplacementFromTheControllersOwnCallChain) {
    Worker* raw = registry.find<Worker>().get();
    raw->signOut(*router);
    EXPECT_EQ(raw->stepsAfterLeaving, 1);
    EXPECT_EQ(destroyedWorkers(), 0);
    EXPECT_EQ(raw->readies, 0); // closed before its ready hook could run
    flush();
    EXPECT_EQ(destroyedWorkers(), 1);
}

// A page whose own button replaces the stack is torn down only after the click is handled.
TEST_F(RegistryLifetimeTest, RouteReplacementFromThePagesOwnClick) {
    ASSERT_FALSE(pageButton.isNull());
    QTest::mouseClick(pageButton, Qt::LeftButton);
    EXPECT_EQ(router->current().name, QStringLiteral("/b"));
    ASSERT_FALSE(pageButton.isNull());
    EXPECT_EQ(pageButton->text(), QStringLiteral("left"));
    flush();
    EXPECT_TRUE(pageButton.isNull());
}

} // namespace
} // namespace korva
