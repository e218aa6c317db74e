#pragma once

#include "support/fault_form.h"

#include <QtGlobal>

#include <chrono>
#include <cmath>

namespace korva::test {

// How many times a fault test kills or starves a writer: the short form by default (CI runs
// it), the full count in the long form (KORVA_FAULTS_LONG=1: ./scripts/faults).
inline int faultRounds(int shortForm, int longForm = 100) {
    return longFaultForm() ? longForm : shortForm;
}

// The pause before the kill of round n: spread evenly over [0, span) whatever the number of
// rounds (golden-ratio steps), so a short run hits early, middle and late moments too.
inline std::chrono::microseconds faultDelay(int round, std::chrono::microseconds span) {
    const double step = std::fmod(round * 0.6180339887498949, 1.0);
    return std::chrono::microseconds(static_cast<qint64>(step * double(span.count())));
}

} // namespace korva::test
