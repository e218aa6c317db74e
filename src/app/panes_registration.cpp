/*
 * Forwards the start-up call to mountPanes(), which does the actual supplying.
 */
#include "app/panes_registration.h"

#include "views/main/panes_mount.h"

namespace korva {

void registerPanes() {
    mountPanes();
}

} // namespace korva
