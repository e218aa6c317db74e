#pragma once

// Under CI every dependency a test needs is installed (scripts/packages.txt) and the run has
// root: a test that cannot run there has found a fault (the product's own loader failing, a
// fixture gone), so it fails with the reason. Elsewhere it skips and says why.

#include <QtGlobal>

#include <gtest/gtest.h>

#include <string>

namespace korva::test {

// CI=true (as CI services set it) or KORVA_CI=1 (what scripts/test sets under CI).
inline bool underCi() {
    const QString ci = qEnvironmentVariable("CI").toLower();
    return ci == QLatin1String("true") || ci == QLatin1String("1") ||
           qEnvironmentVariable("KORVA_CI") == QLatin1String("1");
}

} // namespace korva::test

// Returns from the test (or its SetUp): a skip naming why outside CI, a failure under CI.
#define KORVA_CANNOT_RUN(why)                                                                                \
    do {                                                                                                     \
        const std::string korvaWhy_ = (why);                                                                 \
        if (::korva::test::underCi())                                                                        \
            GTEST_FAIL() << korvaWhy_ << " (under CI this is a fault, not a reason to skip)";                \
        GTEST_SKIP() << korvaWhy_;                                                                           \
    } while (false)
