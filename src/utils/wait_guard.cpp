#include "utils/wait_guard.h"

#include <atomic>

namespace korva {

namespace {
// Raised by whichever thread writes the session; read by any.
std::atomic<Generation::Ticket> gSessionGenerationValue{0};
std::atomic<Generation::Ticket> gSignInGenerationValue{0};
} // namespace

Generation::Ticket SessionGeneration::current() {
    return gSessionGenerationValue.load();
}

void SessionGeneration::raise() {
    ++gSessionGenerationValue;
}

Generation::Ticket SessionGeneration::signIn() {
    return gSignInGenerationValue.load();
}

void SessionGeneration::raiseSignIn() {
    ++gSignInGenerationValue;
    ++gSessionGenerationValue;
}

} // namespace korva
