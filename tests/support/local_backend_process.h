#pragma once

// The local back end program (tools/local-backend/) started for a test, and stopped with it.

#include <QProcess>
#include <QString>
#include <QStringList>

namespace korva::test {

class LocalBackendProcess {
public:
    LocalBackendProcess() = default;
    ~LocalBackendProcess() { stop(); }
    LocalBackendProcess(const LocalBackendProcess&) = delete;
    LocalBackendProcess& operator=(const LocalBackendProcess&) = delete;

    // Its standard error (its log) goes to this file rather than to the test's own.
    void setLogFile(const QString& path) { _logFile = path; }
    // Waits (up to a minute) for its "ready" line; false when it ends first.
    bool start(const QString& program, const QString& stateDir, const QStringList& extraArguments = {});
    void stop();

    QString baseUrl() const { return _baseUrl; } // https://127.0.0.1:PORT
    QString caFile() const { return _stateDir + QStringLiteral("/ca/ca.crt"); }
    qint64 pid() const { return _process.processId(); }
    // Every TLS client made from now on in this process trusts the back end's CA.
    void trustInThisProcess() const;

private:
    QProcess _process;
    QString _stateDir;
    QString _baseUrl;
    QString _logFile;
};

} // namespace korva::test
