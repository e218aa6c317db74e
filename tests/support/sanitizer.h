#pragma once

namespace korva::test {

// The test build runs the product's code under AddressSanitizer at -O0 (KORVA_SANITIZED, set
// for the whole tree, tests included, though the tests themselves are not instrumented): our
// own code is several times slower there, Qt's is not. Timing bounds scale by this so they still hold, and
// still fail on the seconds that a blocked UI thread or a quadratic step costs.
#if defined(KORVA_SANITIZED)
inline constexpr int kSanitizerSlowdown = 4;
#else
inline constexpr int kSanitizerSlowdown = 1;
#endif

} // namespace korva::test
