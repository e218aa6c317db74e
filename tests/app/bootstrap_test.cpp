/*
 * Feeds the bootstrap coroutine fake start-up steps and checks the order they run in, which
 * failures it absorbs and what it hands back. A Recorder builds the steps and notes each name
 * before that step may throw, so the recorded order ends with or passes through the failing one.
 * Store and root failures show up as log records, while the other failures come out of the awaited
 * task as exceptions. The waiting test swaps in a store step that suspends until released and
 * looks for the notice among the top-level windows.
 */
#include "app/bootstrap.h"
#include "app/root_window.h"

#include "support/log_capture.h"
#include "support/task_runner.h"

#include "l10n/app_translations.h"

#include <QApplication>
#include <QCoroSignal>
#include <QElapsedTimer>
#include <QLabel>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <stdexcept>

using namespace korva;
using namespace std::chrono_literals;

namespace {

// Steps that record their order; `failing` names the one that throws.
struct Recorder {
    QStringList order;
    // Left unset it matches no step name, so every step succeeds.
    QString failing;

    void step(const QString& name) {
        order << name;
        if (name == failing)
            throw std::runtime_error(name.toStdString() + " broke");
    }

    // The lambdas keep a pointer to this Recorder, so it must outlive the task that runs them.
    BootstrapSteps steps() {
        BootstrapSteps s;
        s.initAudio = [this] { step(QStringLiteral("audio")); };
        s.loadSqlite = [this] { step(QStringLiteral("sqlite")); };
        // Being a coroutine, this step keeps its exception in the task; it surfaces where the task
        // is awaited, not at the call.
        s.openStore = [this]() -> QCoro::Task<void> {
            step(QStringLiteral("store"));
            co_return;
        };
        s.setupDependencies = [this] { step(QStringLiteral("dependencies")); };
        s.configureOverlay = [this] { step(QStringLiteral("overlay")); };
        s.startRoot = [this]() -> std::unique_ptr<RootWindow> {
            step(QStringLiteral("root"));
            return std::make_unique<RootWindow>(QList<RouteDefinition>{});
        };
        return s;
    }
};

const QStringList kAllSteps{QStringLiteral("audio"),   QStringLiteral("sqlite"),
                            QStringLiteral("store"),   QStringLiteral("dependencies"),
                            QStringLiteral("overlay"), QStringLiteral("root")};

} // namespace

// Gives null when no notice is showing; a notice that exists but is hidden counts as gone.
QWidget* visibleStoreNotice() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == QLatin1String("storeWaitNotice") && w->isVisible())
            return w;
    return nullptr;
}

// While the store waits (the credential store asking the agent for a password), a window says
// so; it goes when the store is open. A quick store shows none.
TEST(Bootstrap, WaitingStoreIsShownOnScreen) {
    Recorder rec;
    auto steps = rec.steps();
    bool released = false;
    // Each pass suspends on a 20 ms timer, which lets the event loop run so the notice can appear.
    // The flag is read through the closure after every resume, so the function object has to live
    // until the wait ends.
    steps.openStore = [&released]() -> QCoro::Task<void> {
        while (!released) {
            QTimer pause;
            pause.setSingleShot(true);
            pause.start(20);
            co_await qCoro(&pause, &QTimer::timeout);
        }
    };
    std::unique_ptr<RootWindow> window;
    bool done = false;
    auto run = [&]() -> QCoro::Task<void> {
        window = co_await bootstrap(steps);
        done = true;
    };
    QElapsedTimer clock;
    clock.start();
    auto task = run();
    ASSERT_TRUE(test::waitUntil([] { return visibleStoreNotice() != nullptr; }, 3s));
    // The 20 ms of slack tolerates a timer that fires slightly early.
    EXPECT_GE(clock.elapsed(), kStoreWaitNoticeDelay.count() - 20);
    const auto* text = visibleStoreNotice()->findChild<QLabel*>();
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->text(), AppTranslations::tr(QStringLiteral("credential_store_waiting")));
    // Rules out a missing translation that would merely give the key back and still satisfy the
    // comparison above.
    EXPECT_NE(text->text(), QStringLiteral("credential_store_waiting"));
    EXPECT_FALSE(done);

    released = true;
    ASSERT_TRUE(test::waitUntil([&] { return done; }, 3s));
    EXPECT_NE(window, nullptr);
    EXPECT_EQ(visibleStoreNotice(), nullptr);

    Recorder quick;
    window = test::runTask(bootstrap(quick.steps()));
    // Waits past the notice delay, so a notice timer still pending after a quick start would have
    // fired by now.
    QTest::qWait(static_cast<int>(kStoreWaitNoticeDelay.count()) + 100);
    EXPECT_EQ(visibleStoreNotice(), nullptr);
}

TEST(Bootstrap, RunsEveryStepInOrderAndGivesTheWindow) {
    Recorder rec;
    test::LogCapture logs;
    auto window = test::runTask(bootstrap(rec.steps()));
    EXPECT_NE(window, nullptr);
    EXPECT_EQ(rec.order, kAllSteps);
    EXPECT_TRUE(logs.records().isEmpty());
}

// A store that cannot be opened is logged and start-up still reaches the window.
TEST(Bootstrap, StoreFailureIsLoggedAndStartUpGoesOn) {
    Recorder rec;
    rec.failing = QStringLiteral("store");
    test::LogCapture logs;
    auto window = test::runTask(bootstrap(rec.steps()));
    EXPECT_NE(window, nullptr);
    // The failed step is in the list too, because its name is recorded before it throws.
    EXPECT_EQ(rec.order, kAllSteps);
    ASSERT_EQ(logs.records().size(), 1);
    EXPECT_EQ(logs.records()[0].text, QStringLiteral("❌ Bootstrap: StorageService init failed"));
    EXPECT_EQ(logs.records()[0].error.value_or(QString()), QStringLiteral("store broke"));
}

TEST(Bootstrap, RootFailureIsLoggedAndGivesNoWindow) {
    Recorder rec;
    rec.failing = QStringLiteral("root");
    test::LogCapture logs;
    auto window = test::runTask(bootstrap(rec.steps()));
    EXPECT_EQ(window, nullptr);
    EXPECT_TRUE(logs.contains(QStringLiteral("❌ Bootstrap: App start failed")));
}

// Any other failing step ends the sequence there: nothing after it runs.
TEST(Bootstrap, OtherFailuresEndTheSequence) {
    for (const QString& failing : {QStringLiteral("audio"), QStringLiteral("sqlite"),
                                   QStringLiteral("dependencies"), QStringLiteral("overlay")}) {
        SCOPED_TRACE(failing.toStdString());
        Recorder rec;
        rec.failing = failing;
        EXPECT_THROW(test::runTask(bootstrap(rec.steps())), std::runtime_error);
        // The expected order is the prefix up to and including the failing step: "dependencies"
        // has index 3, so the first four names remain.
        EXPECT_EQ(rec.order, kAllSteps.mid(0, kAllSteps.indexOf(failing) + 1));
    }
}

TEST(Bootstrap, SqliteLoadsInMemory) {
    EXPECT_NO_THROW(loadSqlite());
}
