/*
 * Sets the flag before emitting, so a nested fire() returns.
 */
#include "utils/signal_within.h"

namespace korva {

void SignalWithin::fire() {
    if (_fired)
        return;
    _fired = true;
    Q_EMIT fired();
}

} // namespace korva
