/*
 * Adds the certificates of a PEM file named at build time to the process-wide default TLS
 * configuration, so it has to run before the connections that need them are made.
 */
#include "app/build_trust.h"

#include "utils/logger.h"

#include <QSslCertificate>
#include <QSslConfiguration>
#include <QString>

namespace korva {

namespace {
const LogTag kBuildTrustLog{QStringLiteral("Bootstrap"), &lcApp};
} // namespace

void trustBuildCertificateAuthority() {
    const QString file = QStringLiteral(KORVA_EXTRA_CA_FILE);
    if (file.isEmpty())
        return;
    const QList<QSslCertificate> certificates = QSslCertificate::fromPath(file);
    if (certificates.isEmpty()) {
        Logger::e(kBuildTrustLog, QStringLiteral("the local back end's CA is missing: ") + file);
        return;
    }
    QSslConfiguration conf = QSslConfiguration::defaultConfiguration();
    conf.addCaCertificates(certificates);
    // Until this call only a local copy has changed.
    QSslConfiguration::setDefaultConfiguration(conf);
}

} // namespace korva
