#include "app/build_trust.h"

#include <QSslConfiguration>

#include <gtest/gtest.h>

namespace korva {
namespace {

// The product build names no extra CA: the trusted list stays the system's.
TEST(BuildTrust, ProductBuildAddsNoCertificateAuthority) {
    const auto before = QSslConfiguration::defaultConfiguration().caCertificates();
    trustBuildCertificateAuthority();
    EXPECT_EQ(QSslConfiguration::defaultConfiguration().caCertificates(), before);
}

} // namespace
} // namespace korva
