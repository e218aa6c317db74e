#ifdef _WIN32

#include "views/login/caps_lock_win32.h"

#include <windows.h>

namespace korva::caps_lock_win32 {

bool isOn() {
    // The low bit is the toggle; the high bit only says the key is held down.
    return (GetKeyState(VK_CAPITAL) & 1) != 0;
}

} // namespace korva::caps_lock_win32

#endif
