/*
 * Runs the back end as a child process and learns its base URL from the line it prints on standard
 * output. start() records the state folder, which caFile() builds on, and spins the event loop
 * until that line arrives; trustInThisProcess() therefore belongs after a successful start().
 * stop() ends the child, by force if need be.
 */
#include "support/local_backend_process.h"

#include "support/task_runner.h"

#include <QSslCertificate>
#include <QSslConfiguration>

namespace korva::test {

bool LocalBackendProcess::start(const QString& program, const QString& stateDir,
                                const QStringList& extraArguments) {
    _stateDir = stateDir;
    _process.setProcessChannelMode(_logFile.isEmpty() ? QProcess::ForwardedErrorChannel
                                                      : QProcess::SeparateChannels);
    if (!_logFile.isEmpty())
        _process.setStandardErrorFile(_logFile);
    _process.start(program, QStringList{QStringLiteral("--dir"), stateDir} + extraArguments);
    QByteArray line;
    waitUntil(
        [&] {
            // Output may come in pieces, so it is gathered until a newline shows the line is
            // whole. The state check ends the wait early when the child exits.
            line += _process.readAllStandardOutput();
            return line.contains('\n') || _process.state() == QProcess::NotRunning;
        },
        std::chrono::seconds(60));
    if (!line.startsWith("ready "))
        return false;
    _baseUrl = QString::fromUtf8(line.mid(6).trimmed());
    return true;
}

void LocalBackendProcess::stop() {
    // The destructor calls this too, so a second call after an explicit stop() has to do nothing.
    if (_process.state() == QProcess::NotRunning)
        return;
    _process.terminate();
    // The child gets 5 seconds to end by itself; the wait after kill() lets QProcess see the exit.
    if (!_process.waitForFinished(5000))
        _process.kill();
    _process.waitForFinished(2000);
}

void LocalBackendProcess::trustInThisProcess() const {
    QSslConfiguration conf = QSslConfiguration::defaultConfiguration();
    conf.addCaCertificates(QSslCertificate::fromPath(caFile()));
    QSslConfiguration::setDefaultConfiguration(conf);
}

} // namespace korva::test
