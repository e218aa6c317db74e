/*
 * Makes a throwaway certificate authority with the openssl command line tool and turns its files
 * into TLS configurations for tests. The first instance() call runs the constructor, which writes
 * a CA, a server certificate signed by it and a self-signed one outside it into a temporary
 * folder. The configuration methods read those files again on each call. A failure while making
 * the files aborts the whole test program, as no TLS test could go on without them.
 */
#include "support/test_ca.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace korva::test {

namespace {

// The arguments name files without a folder, so they resolve against dir. Merging the channels
// puts openssl's own error text into the message below.
void run(const QString& dir, const QStringList& args) {
    QProcess p;
    p.setWorkingDirectory(dir);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral("openssl"), args);
    // A missing openssl program also ends here, because waitForFinished() returns false when the
    // process never started.
    if (!p.waitForFinished(30000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        std::fprintf(stderr, "test CA: openssl %s failed: %s\n", qPrintable(args.join(QLatin1Char(' '))),
                     p.readAll().constData());
        std::abort();
    }
}

void writeFile(const QString& path, const QByteArray& text) {
    QFile f(path);
    // The file is closed, and so flushed, when f goes out of scope; the openssl run that follows
    // reads it from disk.
    if (!f.open(QIODevice::WriteOnly) || f.write(text) != text.size()) {
        std::fprintf(stderr, "test CA: cannot write %s\n", qPrintable(path));
        std::abort();
    }
}

// An unreadable file gives empty bytes, which become a null certificate or key rather than an
// abort.
QByteArray readFile(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

QSslConfiguration serverConfig(const QString& cert, const QString& key) {
    QSslConfiguration conf = QSslConfiguration::defaultConfiguration();
    conf.setLocalCertificate(QSslCertificate(readFile(cert), QSsl::Pem));
    // The algorithm named here must match the keys made in the constructor, which are elliptic
    // curve ones; QSslKey does not detect it.
    conf.setPrivateKey(QSslKey(readFile(key), QSsl::Ec, QSsl::Pem));
    conf.setPeerVerifyMode(QSslSocket::VerifyNone); // servers do not ask clients for certificates
    return conf;
}

} // namespace

TestCa::TestCa() {
    // Static, so the folder outlasts the constructor and the stored paths stay valid until the
    // program exits, when QTemporaryDir removes it.
    static std::unique_ptr<QTemporaryDir> folder =
        std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/korva-test-ca-XXXXXX"));
    if (!folder->isValid()) {
        std::fprintf(stderr, "test CA: no temporary folder\n");
        std::abort();
    }
    _dir = folder->path();
    // -nodes leaves the keys without a passphrase, so neither openssl nor QSslKey has to ask for
    // one.
    const QStringList ec = {QStringLiteral("-newkey"), QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
                            QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes")};
    run(_dir,
        QStringList{QStringLiteral("req"), QStringLiteral("-x509")} + ec +
            QStringList{QStringLiteral("-keyout"), QStringLiteral("ca.key"), QStringLiteral("-out"),
                        QStringLiteral("ca.crt"), QStringLiteral("-days"), QStringLiteral("3"),
                        QStringLiteral("-subj"), QStringLiteral("/CN=Korva Test CA"),
                        QStringLiteral("-addext"), QStringLiteral("basicConstraints=critical,CA:TRUE"),
                        QStringLiteral("-addext"), QStringLiteral("keyUsage=critical,keyCertSign,cRLSign")});
    // Without -x509 this yields only a key and a signing request; the certificate comes from the
    // CA step below.
    run(_dir, QStringList{QStringLiteral("req")} + ec +
                  QStringList{QStringLiteral("-keyout"), QStringLiteral("server.key"), QStringLiteral("-out"),
                              QStringLiteral("server.csr"), QStringLiteral("-subj"),
                              QStringLiteral("/CN=localhost")});
    // Clients check the host against subjectAltName, so both the address and the name are listed.
    // They go in a file because the signing command takes its extensions from -extfile.
    writeFile(_dir + QStringLiteral("/server.ext"),
              "subjectAltName=IP:127.0.0.1,DNS:localhost\nbasicConstraints=CA:FALSE\n"
              "keyUsage=critical,digitalSignature,keyEncipherment\nextendedKeyUsage=serverAuth\n");
    // Needs the CA pair, the request and the extension file, so it has to follow the three steps
    // above.
    run(_dir, {QStringLiteral("x509"), QStringLiteral("-req"), QStringLiteral("-in"),
               QStringLiteral("server.csr"), QStringLiteral("-CA"), QStringLiteral("ca.crt"),
               QStringLiteral("-CAkey"), QStringLiteral("ca.key"), QStringLiteral("-CAcreateserial"),
               QStringLiteral("-out"), QStringLiteral("server.crt"), QStringLiteral("-days"),
               QStringLiteral("3"), QStringLiteral("-extfile"), QStringLiteral("server.ext")});
    // Carries the same host names as the real server certificate but is signed by its own key. A
    // client that trusts only the test CA thus refuses it for its issuer, not for a wrong host.
    run(_dir,
        QStringList{QStringLiteral("req"), QStringLiteral("-x509")} + ec +
            QStringList{QStringLiteral("-keyout"), QStringLiteral("untrusted.key"), QStringLiteral("-out"),
                        QStringLiteral("untrusted.crt"), QStringLiteral("-days"), QStringLiteral("3"),
                        QStringLiteral("-subj"), QStringLiteral("/CN=localhost"), QStringLiteral("-addext"),
                        QStringLiteral("subjectAltName=IP:127.0.0.1,DNS:localhost")});
}

const TestCa& TestCa::instance() {
    // A local static is built once even when several threads call at the same time; the first
    // caller waits for the openssl runs.
    static const TestCa ca;
    return ca;
}

QSslCertificate TestCa::caCertificate() const {
    return QSslCertificate(readFile(caCertPath()), QSsl::Pem);
}

QSslConfiguration TestCa::serverConfiguration() const {
    return serverConfig(serverCertPath(), serverKeyPath());
}

QSslConfiguration TestCa::untrustedServerConfiguration() const {
    return serverConfig(untrustedCertPath(), untrustedKeyPath());
}

QSslConfiguration TestCa::clientConfiguration() const {
    // Works on a copy, so only connections given this configuration gain the CA;
    // trustInThisProcess() changes the default instead.
    QSslConfiguration conf = QSslConfiguration::defaultConfiguration();
    conf.addCaCertificate(caCertificate());
    return conf;
}

void TestCa::trustInThisProcess() {
    // The static's initialiser runs the lambda on the first call only, so repeated calls do not
    // add the CA again.
    static const bool done = [] {
        QSslConfiguration conf = QSslConfiguration::defaultConfiguration();
        conf.addCaCertificate(instance().caCertificate());
        QSslConfiguration::setDefaultConfiguration(conf);
        return true;
    }();
    (void)done;
}

} // namespace korva::test
