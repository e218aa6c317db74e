/*
 * Builds a small certificate tree with the openssl command and turns its PEM files into Qt TLS
 * settings. The directory and the fresh flag sit in function-local statics that useDirectory()
 * changes and the constructor reads, so they count only until instance() first runs. The
 * constructor decides under a lock file whether the files on disk are still good or generate() has
 * to make them again. Later calls read the files from disk again and keep no parsed copy.
 */
#include "kit/test_ca.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QLockFile>
#include <QProcess>

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace korva::test {

namespace {

// Runs openssl inside dir, so the arguments can name files without a path. There is no result to
// check: a failure ends the program, which lets generate() rely on the files of each earlier step.
void run(const QString& dir, const QStringList& args) {
    QProcess p;
    p.setWorkingDirectory(dir);
    // openssl reports its errors on standard error; merged channels put them into the readAll() of
    // the message below.
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral("openssl"), args);
    // A hang guard only: an RSA key's prime search on a loaded machine can take many seconds.
    if (!p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        std::fprintf(stderr, "test CA: openssl %s failed: %s\n", qPrintable(args.join(QLatin1Char(' '))),
                     p.readAll().constData());
        std::abort();
    }
}

void writeFile(const QString& path, const QByteArray& text) {
    QFile f(path);
    // A short write counts as a failure too, so openssl does not go on to read half an extension
    // file.
    if (!f.open(QIODevice::WriteOnly) || f.write(text) != text.size()) {
        std::fprintf(stderr, "test CA: cannot write %s\n", qPrintable(path));
        std::abort();
    }
}

// Gives empty bytes when the file cannot be opened. A certificate parsed from them is null, which
// is how usable() notices a missing file.
QByteArray readFile(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

QSslConfiguration serverConfig(const QString& cert, const QString& key) {
    QSslConfiguration conf = QSslConfiguration::defaultConfiguration();
    conf.setLocalCertificate(QSslCertificate(readFile(cert), QSsl::Pem));
    // The key type has to match the "ec" that generate() passes to openssl; read as another type
    // the key would be null.
    conf.setPrivateKey(QSslKey(readFile(key), QSsl::Ec, QSsl::Pem));
    conf.setPeerVerifyMode(QSslSocket::VerifyNone); // servers do not ask clients for certificates
    return conf;
}

bool usable(const QString& dir) {
    // One day of margin, so that a certificate does not run out during a test run. Made for 30
    // days, a set is reused for about 29.
    const QDateTime soon = QDateTime::currentDateTimeUtc().addDays(1);
    for (const char* name : {"ca.crt", "server.crt", "untrusted.crt"}) {
        const QSslCertificate cert(readFile(dir + QLatin1Char('/') + QLatin1String(name)), QSsl::Pem);
        if (cert.isNull() || cert.expiryDate() < soon)
            return false;
    }
    return QFile::exists(dir + QStringLiteral("/server.key")) &&
           QFile::exists(dir + QStringLiteral("/untrusted.key"));
}

QString& chosenDirectory() {
    // Function-local statics are set up on first use, so useDirectory() works even when called
    // early in the program's start.
    static QString dir = QStringLiteral(KORVA_KIT_CA_DIR);
    return dir;
}
bool& freshWanted() {
    static bool fresh = false;
    return fresh;
}

} // namespace

void TestCa::useDirectory(const QString& dir, bool fresh) {
    chosenDirectory() = dir;
    freshWanted() = fresh;
}

// Made once per build tree and shared by the test programs (they run in parallel, hence the lock).
TestCa::TestCa() {
    _dir = chosenDirectory();
    if (!QDir().mkpath(_dir)) {
        std::fprintf(stderr, "test CA: cannot create %s\n", qPrintable(_dir));
        std::abort();
    }
    // The lock file lies beside the folder, "test-ca.lock" for "test-ca". It is held to the end of
    // the constructor, so the check and the generation happen as one step.
    QLockFile lock(_dir + QStringLiteral(".lock"));
    lock.setStaleLockTime(60000);
    if (!lock.tryLock(60000)) {
        std::fprintf(stderr, "test CA: %s stays locked\n", qPrintable(_dir));
        std::abort();
    }
    // Checked with the lock held: a program that had to wait finds the set its predecessor made
    // and keeps it, unless fresh was asked for.
    if (freshWanted() || !usable(_dir))
        generate();
}

void TestCa::generate() {
    // Shared by the three key-making calls. "-nodes" leaves the keys without a passphrase, so
    // servers can load them unattended.
    const QStringList ec = {QStringLiteral("-newkey"), QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
                            QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes")};
    run(_dir,
        QStringList{QStringLiteral("req"), QStringLiteral("-x509")} + ec +
            QStringList{QStringLiteral("-keyout"), QStringLiteral("ca.key"), QStringLiteral("-out"),
                        QStringLiteral("ca.crt"), QStringLiteral("-days"), QStringLiteral("30"),
                        QStringLiteral("-subj"), QStringLiteral("/CN=Korva Test CA"),
                        QStringLiteral("-addext"), QStringLiteral("basicConstraints=critical,CA:TRUE"),
                        QStringLiteral("-addext"), QStringLiteral("keyUsage=critical,keyCertSign,cRLSign")});
    // Without "-x509" this makes a signing request rather than a certificate; the x509 call below
    // signs it with the CA made above.
    run(_dir, QStringList{QStringLiteral("req")} + ec +
                  QStringList{QStringLiteral("-keyout"), QStringLiteral("server.key"), QStringLiteral("-out"),
                              QStringLiteral("server.csr"), QStringLiteral("-subj"),
                              QStringLiteral("/CN=localhost")});
    writeFile(_dir + QStringLiteral("/server.ext"),
              "subjectAltName=IP:127.0.0.1,DNS:localhost\nbasicConstraints=CA:FALSE\n"
              "keyUsage=critical,digitalSignature,keyEncipherment\nextendedKeyUsage=serverAuth\n");
    run(_dir, {QStringLiteral("x509"), QStringLiteral("-req"), QStringLiteral("-in"),
               QStringLiteral("server.csr"), QStringLiteral("-CA"), QStringLiteral("ca.crt"),
               QStringLiteral("-CAkey"), QStringLiteral("ca.key"), QStringLiteral("-CAcreateserial"),
               QStringLiteral("-out"), QStringLiteral("server.crt"), QStringLiteral("-days"),
               QStringLiteral("30"), QStringLiteral("-extfile"), QStringLiteral("server.ext")});
    // Carries the same names as the real server certificate, so a client that refuses it does so
    // for lack of trust and not for a wrong host.
    run(_dir,
        QStringList{QStringLiteral("req"), QStringLiteral("-x509")} + ec +
            QStringList{QStringLiteral("-keyout"), QStringLiteral("untrusted.key"), QStringLiteral("-out"),
                        QStringLiteral("untrusted.crt"), QStringLiteral("-days"), QStringLiteral("30"),
                        QStringLiteral("-subj"), QStringLiteral("/CN=localhost"), QStringLiteral("-addext"),
                        QStringLiteral("subjectAltName=IP:127.0.0.1,DNS:localhost")});
}

const TestCa& TestCa::instance() {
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
    QSslConfiguration conf = QSslConfiguration::defaultConfiguration();
    conf.addCaCertificate(caCertificate());
    return conf;
}

void TestCa::trustInThisProcess() {
    // The static's initialiser runs once per process, so repeated calls do not add the CA again.
    // Configurations copied from the default before this point do not change.
    static const bool done = [] {
        QSslConfiguration conf = QSslConfiguration::defaultConfiguration();
        conf.addCaCertificate(instance().caCertificate());
        QSslConfiguration::setDefaultConfiguration(conf);
        return true;
    }();
    (void)done;
}

} // namespace korva::test
