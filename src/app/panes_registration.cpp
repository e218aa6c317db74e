#include "app/panes_registration.h"

#include "views/panes_mount.h"

namespace korva {

void registerPanes() {
    mountPanes();
}

} // namespace korva
