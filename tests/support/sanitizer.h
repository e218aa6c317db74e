#pragma once

namespace korva::test {

// The test build runs the whole tree under AddressSanitizer at -O0: our own code is several
// times slower there, Qt's is not. Timing bounds scale by this so they still hold, and still
// fail on the seconds that a blocked UI thread or a quadratic step costs.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr int kSanitizerSlowdown = 4;
#else
inline constexpr int kSanitizerSlowdown = 1;
#endif

} // namespace korva::test
