/*
 * Hands an uncaught failure to the installed handler, or logs it when none is set.
 */
#include "utils/async.h"

#include "utils/logger.h"

namespace korva {

namespace {
const LogTag kUncaughtAsyncLog{QStringLiteral("Bootstrap"), &lcApp};
} // namespace

namespace {
UncaughtErrorHandler& handlerSlot() {
    static UncaughtErrorHandler handler;
    return handler;
}
} // namespace

void setUncaughtErrorHandler(UncaughtErrorHandler handler) {
    handlerSlot() = std::move(handler);
}

void reportUncaught(std::exception_ptr error) {
    // An empty std::function tests false, so installing an empty handler brings back the logging
    // default.
    if (const auto& handler = handlerSlot()) {
        handler(error);
        return;
    }
    Logger::e(kUncaughtAsyncLog, QStringLiteral("uncaught async error"), error);
}

} // namespace korva
