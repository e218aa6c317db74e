/*
 * Holds the process-wide hook in a function-local static that starts empty, so callers of
 * instance() must check for null.
 */
#include "core/session_guard_hook.h"

namespace korva {

namespace {
std::shared_ptr<SessionGuardHook>& slot() {
    static std::shared_ptr<SessionGuardHook> hook;
    return hook;
}
} // namespace

std::shared_ptr<SessionGuardHook> SessionGuardHook::instance() {
    return slot();
}

void SessionGuardHook::setInstance(std::shared_ptr<SessionGuardHook> hook) {
    slot() = std::move(hook);
}

} // namespace korva
