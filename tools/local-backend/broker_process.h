#pragma once

#include <QProcess>
#include <QString>

#include <functional>

namespace korva::local {

// A real mosquitto for the local back end: one plain MQTT listener on 127.0.0.1 (the TLS
// WebSocket side is the gateway's), no anonymous clients, user "JWT" with the IM token as its
// password. Its files live in the folder given; its log goes to mosquitto.log there.
class BrokerProcess {
public:
    BrokerProcess(QString dir, QString token);
    ~BrokerProcess();
    BrokerProcess(const BrokerProcess&) = delete;
    BrokerProcess& operator=(const BrokerProcess&) = delete;

    // The first time writes the password file and the configuration; then starts it (again, on
    // the same port, after stop()). Empty on success, else why not.
    QString start();
    void stop();
    bool isRunning() const { return _process.state() == QProcess::Running; }
    quint16 port() const { return _port; }
    qint64 pid() const { return _process.processId(); }
    // Called when it ends without stop() (killed, crashed), with how it ended.
    std::function<void(const QString& how)> onUnexpectedEnd;

private:
    QString _configure();
    QString _launch();

    QString _dir;
    QString _token;
    quint16 _port = 0;
    bool _stopping = false;
    QProcess _process;
};

} // namespace korva::local
