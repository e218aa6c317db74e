#pragma once

// The workspace controllers against the fakes: a signed-in session, the back end, broker,
// shell and request feed the test drives, and the hub started as the route binding starts it.

#include "controllers/contacts_controller.h"
#include "controllers/main_controller.h"
#include "support/task_runner.h"
#include "workspace_fakes.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>

namespace korva::test {

// The fakes and their context, for a fixture of any base.
struct WorkspaceFakes {
    void setUpWorkspace() {
        signIn();
        MainController::setFreshLoginFlag(false);
        api = std::make_shared<DeferredApi>();
        api->ensureImTokenCalls.answer = [](const QStringList&) { return true; };
        broker = std::make_shared<FakeBroker>();
        shell = std::make_shared<RecordingShell>();
        feed = std::make_shared<FakeRequestFeed::State>();
        auto state = feed;
        context = WorkspaceContext{api, broker, shell,
                                   [state] { return std::make_unique<FakeRequestFeed>(state); }};
    }
    void tearDownWorkspace() {
        auto& registry = DependencyRegistry::instance();
        registry.remove<ContactsController>();
        registry.remove<MainController>();
        QCoreApplication::processEvents();
    }

    // A started hub, registered as the route binding would, connected once unless told not
    // to; the ready hook's refreshes answered empty, so each test starts from a quiet hub.
    std::shared_ptr<MainController> startHub(bool connect = true) {
        auto hub =
            DependencyRegistry::instance().put<MainController>(std::make_shared<MainController>(context));
        EXPECT_TRUE(waitUntil([&] { return hub->isStarted(); }, std::chrono::seconds(2)));
        if (connect)
            broker->fireConnected();
        QCoreApplication::processEvents();
        answerHubRefreshes();
        return hub;
    }
    void answerHubRefreshes() {
        for (const auto& c : api->aiHostCalls.pending())
            c->resolve({});
        for (const auto& c : api->archivedCalls.pending())
            c->resolve({});
    }

    std::shared_ptr<DeferredApi> api;
    std::shared_ptr<FakeBroker> broker;
    std::shared_ptr<RecordingShell> shell;
    std::shared_ptr<FakeRequestFeed::State> feed;
    WorkspaceContext context;
};

class WorkspaceTest : public ::testing::Test, public WorkspaceFakes {
protected:
    void SetUp() override { setUpWorkspace(); }
    void TearDown() override { tearDownWorkspace(); }
};

} // namespace korva::test
