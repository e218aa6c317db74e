#pragma once

// A throw-away CA and a server certificate for localhost and 127.0.0.1, made once per test
// process with the openssl tool, for TLS servers inside the tests.

#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QString>

namespace korva::test {

struct TestTls {
    QSslCertificate ca;
    QSslCertificate serverCertificate;
    QSslKey serverKey;
    QString caFile;

    static const TestTls& instance(); // fails the calling test when openssl is missing
    bool valid() const { return !ca.isNull() && !serverKey.isNull(); }

    // What a server presents.
    QSslConfiguration serverConfiguration() const;
    // The default client configuration that also trusts the test CA; checks stay on.
    QSslConfiguration clientConfiguration() const;
};

} // namespace korva::test
