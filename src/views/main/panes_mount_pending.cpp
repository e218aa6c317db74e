#include "views/main/panes_mount.h"

namespace korva {

// Built while the main window's parts table or the chat controller is not in the tree yet.
void mountPanes() {}

} // namespace korva
