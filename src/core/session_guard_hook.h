#pragma once

#include <QCoroTask>

#include <memory>

namespace korva {

// Where the codes that end the agent's session go (the session guard implements it).
class SessionGuardHook {
public:
    virtual ~SessionGuardHook() = default;
    // Starts or joins the forced logout; completes when it has finished.
    virtual QCoro::Task<void> invalidate(int code, bool notify = true) = 0;

    // The process-wide guard the safe call uses; none until one is set.
    static std::shared_ptr<SessionGuardHook> instance();
    static void setInstance(std::shared_ptr<SessionGuardHook> hook);
};

} // namespace korva
