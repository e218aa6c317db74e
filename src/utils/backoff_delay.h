#pragma once

#include <algorithm>
#include <chrono>

namespace korva {

// The wait before retry number `attempt` (from 1): `first`, then twice the one before, less up
// to `jitter` of it (`unit` in [0, 1) picks how much), never more than `cap`. The first wait
// has no jitter.
inline std::chrono::milliseconds backoffDelay(std::chrono::milliseconds first, std::chrono::milliseconds cap,
                                              double jitter, int attempt, double unit) {
    using Rep = std::chrono::milliseconds::rep;
    const Rep start = std::max<Rep>(0, first.count());
    const Rep most = std::max<Rep>(start, cap.count());
    if (attempt <= 1)
        return std::chrono::milliseconds(std::min(start, most));
    Rep base = start;
    for (int i = 1; i < attempt && base < most; ++i)
        base *= 2;
    base = std::min(base, most);
    const double cut = std::clamp(jitter, 0.0, 1.0) * std::clamp(unit, 0.0, 1.0);
    return std::chrono::milliseconds(base - Rep(double(base) * cut));
}

} // namespace korva
