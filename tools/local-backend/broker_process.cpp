/*
 * Runs a mosquitto process for the local back end. The first start() writes the password file and
 * the configuration and picks a port; later ones reuse them and only launch. _launch() reports
 * success when the port takes a connection, so a caller may connect right after an empty result.
 * An end that stop() did not ask for reaches onUnexpectedEnd through the finished handler.
 */
#include "broker_process.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

#include <csignal>
#include <pwd.h>
#include <sys/prctl.h>
#include <unistd.h>

namespace korva::local {

namespace {

// Port 0 lets the system choose. The probe releases the port on return so that mosquitto can
// listen on it; a result of 0 means none was found.
quint16 freeLoopbackPort() {
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0))
        return 0;
    return probe.serverPort();
}

QString userName() {
    const passwd* pw = getpwuid(getuid());
    return pw ? QString::fromLocal8Bit(pw->pw_name) : QString();
}

} // namespace

BrokerProcess::BrokerProcess(QString dir, QString token)
    : _dir(std::move(dir))
    , _token(std::move(token)) {
    // stop() raises _stopping around its waits, so an end it caused is not reported. No context
    // object is needed, as _process is a member and the connection dies with it.
    QObject::connect(&_process, &QProcess::finished, [this](int code, QProcess::ExitStatus status) {
        if (_stopping || !onUnexpectedEnd)
            return;
        onUnexpectedEnd(status == QProcess::CrashExit ? QStringLiteral("it crashed or was killed")
                                                      : QStringLiteral("it exited with code %1").arg(code));
    });
}

BrokerProcess::~BrokerProcess() {
    // Cleared before stopping, so no callback runs during destruction.
    onUnexpectedEnd = nullptr;
    stop();
}

QString BrokerProcess::start() {
    if (_port == 0) {
        if (const QString error = _configure(); !error.isEmpty())
            return error;
    }
    return _launch();
}

QString BrokerProcess::_configure() {
    const QString passwd = _dir + QStringLiteral("/passwd");
    QFile::remove(passwd);
    QProcess tool;
    tool.start(QStringLiteral("mosquitto_passwd"),
               {QStringLiteral("-c"), QStringLiteral("-b"), passwd, QStringLiteral("JWT"), _token});
    if (!tool.waitForFinished(10000) || tool.exitCode() != 0)
        return QStringLiteral("mosquitto_passwd failed: ") +
               QString::fromLocal8Bit(tool.readAllStandardError());
    QFile::setPermissions(passwd, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    _port = freeLoopbackPort();
    if (_port == 0)
        return QStringLiteral("no free loopback port");
    const QString conf = _dir + QStringLiteral("/mosquitto.conf");
    QFile f(conf);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return QStringLiteral("cannot write ") + conf;
    // Started as root, mosquitto would by default switch to another account; naming the current
    // user keeps the owner-only password file readable to it.
    f.write(QStringLiteral("user %1\nallow_anonymous false\npassword_file %2\npersistence false\n"
                           "log_dest stderr\nlog_type error\nlog_type warning\nlog_type notice\n"
                           "log_type information\nlistener %3 127.0.0.1\n")
                .arg(userName(), passwd)
                .arg(_port)
                .toUtf8());
    f.close();
    return {};
}

QString BrokerProcess::_launch() {
    if (_process.state() != QProcess::NotRunning)
        return {};
    const QString conf = _dir + QStringLiteral("/mosquitto.conf");
    _process.setStandardErrorFile(_dir + QStringLiteral("/mosquitto.log"), QIODevice::Append);
    _process.setStandardOutputFile(QProcess::nullDevice());
    // The broker goes when the back end goes, however it ends.
    _process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
    _process.start(QStringLiteral("mosquitto"), {QStringLiteral("-c"), conf});
    if (!_process.waitForStarted(5000))
        return QStringLiteral("mosquitto did not start: ") + _process.errorString();
    // Up when its port takes a connection.
    const QDeadlineTimer deadline(10000);
    while (!deadline.hasExpired()) {
        if (_process.state() != QProcess::Running)
            return QStringLiteral("mosquitto exited; see ") + _dir + QStringLiteral("/mosquitto.log");
        QTcpSocket probe;
        probe.connectToHost(QHostAddress::LocalHost, _port);
        if (probe.waitForConnected(200))
            return {};
        // A refused loopback connection fails at once, so this pause keeps the loop from spinning.
        QThread::msleep(50);
    }
    return QStringLiteral("mosquitto did not come up");
}

void BrokerProcess::stop() {
    if (_process.state() == QProcess::NotRunning)
        return;
    _stopping = true;
    _process.terminate();
    // Waits about five seconds at worst: three for an exit after SIGTERM, two more after SIGKILL.
    if (!_process.waitForFinished(3000)) {
        _process.kill();
        _process.waitForFinished(2000);
    }
    _stopping = false;
}

} // namespace korva::local
