/*
 * Makes an RSA test CA and a server certificate signed by it in a temporary folder, then loads
 * them into one shared TestTls. instance() runs the three openssl steps on first use and leaves
 * the members empty when one of them fails, so callers ask valid() before they build a
 * configuration.
 */
#include "kit/test_tls.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

namespace korva::test {

namespace {
// Reports failure as false instead of ending the program, so the && chain in instance() stops at
// the first step that fails.
bool runTool(const QString& dir, const QStringList& args) {
    QProcess p;
    p.setWorkingDirectory(dir);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral("openssl"), args);
    // A hang guard only: an RSA key's prime search on a loaded machine took over 20 s.
    return p.waitForFinished(120000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}
QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
} // namespace

const TestTls& TestTls::instance() {
    static const TestTls tls = [] {
        TestTls t;
        // Static, so the folder outlives this lambda and is removed at program exit: caFile names
        // a path inside it.
        static QTemporaryDir dir;
        const QString d = dir.path();
        QFile ext(d + QStringLiteral("/san.ext"));
        if (ext.open(QIODevice::WriteOnly))
            ext.write("subjectAltName=IP:127.0.0.1,DNS:localhost\nextendedKeyUsage=serverAuth\n");
        ext.close();
        const bool ok =
            runTool(d, {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", "ca.key", "-out",
                        "ca.crt", "-days", "2", "-subj", "/CN=Korva Test CA", "-addext",
                        "basicConstraints=critical,CA:TRUE", "-addext",
                        "keyUsage=critical,keyCertSign,cRLSign"}) &&
            runTool(d, {"req", "-newkey", "rsa:2048", "-nodes", "-keyout", "server.key", "-out", "server.csr",
                        "-subj", "/CN=localhost"}) &&
            runTool(d, {"x509", "-req", "-in", "server.csr", "-CA", "ca.crt", "-CAkey", "ca.key",
                        "-CAcreateserial", "-out", "server.crt", "-days", "2", "-extfile", "san.ext"});
        // The members are still null here, which valid() reports as false.
        if (!ok)
            return t;
        t.ca = QSslCertificate(readAll(d + QStringLiteral("/ca.crt")));
        t.serverCertificate = QSslCertificate(readAll(d + QStringLiteral("/server.crt")));
        // Must match the "rsa:2048" used above; Qt needs the algorithm to parse the key.
        t.serverKey = QSslKey(readAll(d + QStringLiteral("/server.key")), QSsl::Rsa);
        t.caFile = d + QStringLiteral("/ca.crt");
        return t;
    }();
    return tls;
}

QSslConfiguration TestTls::serverConfiguration() const {
    QSslConfiguration c = QSslConfiguration::defaultConfiguration();
    c.setLocalCertificate(serverCertificate);
    c.setPrivateKey(serverKey);
    c.setPeerVerifyMode(QSslSocket::VerifyNone); // clients present no certificate
    return c;
}

QSslConfiguration TestTls::clientConfiguration() const {
    // A changed copy: the process's default settings stay as they were, so connections made
    // without it do not trust this CA.
    QSslConfiguration c = QSslConfiguration::defaultConfiguration();
    c.addCaCertificate(ca);
    return c;
}

} // namespace korva::test
