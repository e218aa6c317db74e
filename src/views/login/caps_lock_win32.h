#pragma once

// The password field's call into Windows, kept out of its Qt code so that the Windows host
// check (tests/host/win32/) compiles and runs it with mingw-w64. Only built on Windows.

namespace korva::caps_lock_win32 {

// Whether Caps Lock is toggled on in the calling thread's keyboard state.
bool isOn();

} // namespace korva::caps_lock_win32
