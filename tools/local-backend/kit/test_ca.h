#pragma once

// A throw-away certificate authority for TLS tests and the local back end, made with the openssl
// command in the build tree ("test-ca", or the folder given to useDirectory()) and reused until it
// nears its expiry. Nothing of it reaches the product build: tests that talk TLS call
// trustInThisProcess(), which adds the CA to the process's default TLS settings.

#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QString>

namespace korva::test {

class TestCa {
public:
    // Generated on first use; a failure aborts the program with the openssl output.
    static const TestCa& instance();
    // Where the CA lives; only before the first instance(). With fresh, an existing CA there
    // is thrown away and a new one made.
    static void useDirectory(const QString& dir, bool fresh = false);

    // PEM files, for servers started as separate programs (a broker, for instance).
    QString caCertPath() const { return _dir + QStringLiteral("/ca.crt"); }
    QString serverCertPath() const {
        return _dir + QStringLiteral("/server.crt");
    } // SAN 127.0.0.1, localhost
    QString serverKeyPath() const { return _dir + QStringLiteral("/server.key"); }
    // A self-signed server certificate no client trusts (same names).
    QString untrustedCertPath() const { return _dir + QStringLiteral("/untrusted.crt"); }
    QString untrustedKeyPath() const { return _dir + QStringLiteral("/untrusted.key"); }

    QSslCertificate caCertificate() const;
    // For an in-process TLS server: the server certificate and key signed by the CA.
    QSslConfiguration serverConfiguration() const;
    QSslConfiguration untrustedServerConfiguration() const;
    // The default client settings plus the CA.
    QSslConfiguration clientConfiguration() const;

    // Every TLS client made from now on in this process trusts the CA.
    static void trustInThisProcess();

private:
    TestCa();
    void generate();
    QString _dir;
};

} // namespace korva::test
