#include "app/bootstrap.h"
#include "app/root_window.h"

#include "support/log_capture.h"
#include "support/task_runner.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace korva;

namespace {

// Steps that record their order; `failing` names the one that throws.
struct Recorder {
    QStringList order;
    QString failing;

    void step(const QString& name) {
        order << name;
        if (name == failing)
            throw std::runtime_error(name.toStdString() + " broke");
    }

    BootstrapSteps steps() {
        BootstrapSteps s;
        s.initAudio = [this] { step(QStringLiteral("audio")); };
        s.loadSqlite = [this] { step(QStringLiteral("sqlite")); };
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
        EXPECT_EQ(rec.order, kAllSteps.mid(0, kAllSteps.indexOf(failing) + 1));
    }
}

TEST(Bootstrap, SqliteLoadsInMemory) {
    EXPECT_NO_THROW(loadSqlite());
}
