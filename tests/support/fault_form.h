#pragma once

// The fault tests run short by default (short time limits, a small message cap) and, with
// KORVA_FAULTS_LONG=1 in the environment, with the product's own limits and cap.

#include <QtGlobal>

namespace korva::test {

inline bool longFaultForm() {
    return qEnvironmentVariable("KORVA_FAULTS_LONG") == QLatin1String("1");
}

} // namespace korva::test
