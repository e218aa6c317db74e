#include "utils/wait_guard.h"

#include <atomic>

namespace korva {

namespace {
// Raised by whichever thread writes the session; read by any.
std::atomic<Generation::Ticket> gSessionGenerationValue{0};
} // namespace

Generation::Ticket SessionGeneration::current() {
    return gSessionGenerationValue.load();
}

void SessionGeneration::raise() {
    ++gSessionGenerationValue;
}

} // namespace korva
