#pragma once

// The start-up sequence, as replaceable steps so that tests can make any one of them fail.

#include <QCoroTask>

#include <chrono>
#include <functional>
#include <memory>

namespace korva {

class RootWindow;

struct BootstrapSteps {
    std::function<void()> initAudio;
    std::function<void()> loadSqlite;
    std::function<QCoro::Task<void>()> openStore;
    std::function<void()> setupDependencies;
    std::function<void()> configureOverlay;
    std::function<std::unique_ptr<RootWindow>()> startRoot;
};

// The product's steps.
BootstrapSteps defaultBootstrapSteps();

// Opening the store longer than this puts up a window saying what start-up waits for.
inline constexpr std::chrono::milliseconds kStoreWaitNoticeDelay{300};

// Runs the steps in order. A failure of the store is logged ("StorageService init failed")
// and start-up goes on; a failure starting the root window is logged ("App start failed")
// and gives no window. Any other failure ends the sequence by throwing.
QCoro::Task<std::unique_ptr<RootWindow>> bootstrap(BootstrapSteps steps);

// Opens and closes an in-memory SQLite database; throws when SQLite is unusable.
void loadSqlite();

} // namespace korva
