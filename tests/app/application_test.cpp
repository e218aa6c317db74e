// The real start-up step list run through the application's own start: a root window that
// fails to start ends the program with exit code 1 after telling the agent.
#include "app/application.h"
#include "app/root_window.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>

using namespace korva;

namespace {

[[noreturn]] void startWithFailingRoot() {
    BootstrapSteps steps = defaultBootstrapSteps();
    steps.startRoot = []() -> std::unique_ptr<RootWindow> { throw std::runtime_error("root window broke"); };
    const int code = runStartUp(std::move(steps), [](const QString& text) {
        std::fprintf(stderr, "told the agent: %s\n", qPrintable(text));
    });
    std::fflush(stderr);
    std::_Exit(code);
}

} // namespace

// Runs in a child process of its own: the start-up ends that process's event loop.
TEST(ApplicationDeathTest, FailingRootWindowExitsWithOneAndAMessage) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(startWithFailingRoot(), ::testing::ExitedWithCode(1),
                "App start failed.*root window broke.*told the agent: Korva could not start");
}
